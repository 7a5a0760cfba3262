/*
 * Exercises TSelCol, a single import column, against an in-memory MemoryCursor and a shared
 * TestDatabase. The readValue data table fixes a column's type, role, trim, pattern, divisor and
 * conversion setting for one cell, and gives the exact SQL literal ReadValue must return.
 * hostileCellsThroughABatch then sends such literals through a real multi-row INSERT and compares
 * what the database stored. Other slots cover constant choices and names read from reference
 * tables, producer detection, and the fixed mode texts and colours. ReadValue reads the global
 * Config, so init resets it before every slot and cleanupTestCase resets it after the run.
 */
#include "base/config.h"
#include "columns/listrecord.h"
#include "columns/selcol.h"
#include "columns/selcolclrest.h"
#include "columns/stringprocessor.h"
#include "db/dbconnection.h"
#include "sources/sourcereader.h"
#include "memorycursor.h"
#include "testdatabase.h"

#include <QScopeGuard>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::MemoryCursor;
using velmar::test::TestDatabase;

namespace {

// The settings ReadValue depends on, at the values a test names.
void UseSettings(bool autoConvert, bool deleteUnprintable)
{
    // Config() hands back the shared settings by reference; assigning a fresh TConfig first drops
    // any value an earlier slot left, so only the two named settings differ from the defaults.
    TConfig& c = Config();
    c = TConfig();
    c.AutoConvertNationalSymbols = autoConvert;
    c.DeleteUnprintableSymbols = deleteUnprintable;
}

// QString::fromLatin1 on a C string stops at the first NUL, so the NUL is spliced in as a QChar
// between the two halves.
QString Nul(const char* before, const char* after)
{
    return QString::fromLatin1(before) + QChar(0) + QString::fromLatin1(after);
}

// A cell that would close a quoted SQL string and add a second statement; every test that uses it
// expects the text to arrive as plain data or to be reduced to NULL or '1'.
const QString kInjection = QStringLiteral("'); DROP TABLE detail; --");
// The pattern the code-role rows apply; in those rows the hyphen, dot and space are gone from the
// result.
const QString kCodePattern = QStringLiteral("[^a-zA-Z0-9а-яА-Я]");

}  // namespace

// db_ and conn_ live for the whole run, so rows one slot inserts stay in the tables for later
// slots; nothing here deletes them in between.
class TestSelCol : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db_;
    TDbConnection conn_;

private Q_SLOTS:
    // The database is created before any slot runs, and conn_ stays open on it until
    // cleanupTestCase.
    void initTestCase()
    {
        db_ = std::make_unique<TestDatabase>();
        conn_.Open(db_->connectionString());
    }
    void cleanupTestCase()
    {
        // The connection is closed before the database object it points at is destroyed.
        conn_.Close();
        db_.reset();
        // Leaves default settings behind for anything that runs after this test object.
        Config() = TConfig();
    }
    // Every slot starts with national-symbol conversion and unprintable-symbol deletion both on;
    // readValue overrides the first of these per row.
    void init() { UseSettings(true, true); }

    // The other slots set only the fields they vary, so they rely on these defaults, for example
    // role 1 and a divisor of 1 in every readValue row that leaves them alone.
    void defaults()
    {
        const TSelCol col;
        QCOMPARE(col.DataType, TSelCol::TextType);
        QCOMPARE(int(col.Role), 1);
        QCOMPARE(col.DefaultValue, QStringLiteral("NULL"));
        QCOMPARE(col.Divisor, 1.0);
        QVERIFY(col.Mappable);
        QVERIFY(!col.CanBeConstant && !col.UseConstant && !col.Mandatory && !col.Hidden && !col.TrimValue);
        QVERIFY(!col.SkipRowIfEmpty && !col.UseDefaultIfEmpty);
        QVERIFY(!col.SpravInfo);
    }

    // Text literals come back single-quoted, with each apostrophe turned into a double quote, each
    // colon into a space and each backslash doubled. An empty result is NULL, except for role 2,
    // which gets the quoted placeholder text. Numbers keep their digits, one leading minus and the
    // first separator, written as a dot. Flags are '0' only when nothing is left. The one row with
    // an unhandled type expects an empty string.
    void readValue_data()
    {
        QTest::addColumn<int>("dataType");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<double>("divisor");
        QTest::addColumn<bool>("autoConvert");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("literal");
        const int text = TSelCol::TextType;
        const int number = TSelCol::NumberType;
        const int flag = TSelCol::FlagType;
        // A null pattern means no regular-expression cleanup is applied.
        const QString none;

        QTest::newRow("text") << text << 1 << false << none << 1.0 << true << u"OC 90"_s << u"'OC 90'"_s;
        QTest::newRow("apostrophe") << text << 1 << false << none << 1.0 << true << u"O'Reilly"_s << u"'O\"Reilly'"_s;
        // Each colon becomes a space, so ':name' can no longer form a named placeholder in the
        // statement built around the literal.
        QTest::newRow("colon") << text << 1 << false << none << 1.0 << true << u"a:b :name"_s << u"'a b  name'"_s;
        QTest::newRow("backslash doubled") << text << 1 << false << none << 1.0 << true << u"a\\b\\"_s << u"'a\\\\b\\\\'"_s;
        QTest::newRow("slash kept") << text << 1 << false << none << 1.0 << true << u"1/2"_s << u"'1/2'"_s;
        QTest::newRow("injection") << text << 1 << false << none << 1.0 << true << kInjection
                                   << u"'\"); DROP TABLE detail; --'"_s;
        // The same empty cell gives a bare NULL for role 1 but the quoted placeholder text for
        // role 2, with or without trimming.
        QTest::newRow("empty") << text << 1 << false << none << 1.0 << true << u""_s << u"NULL"_s;
        QTest::newRow("empty discount group") << text << 2 << false << none << 1.0 << true << u""_s << u"'<пусто>'"_s;
        // With TrimValue set, a whitespace-only cell counts as empty; without it, as in the row at
        // 101, the spaces stay inside the quotes.
        QTest::newRow("blank trimmed") << text << 1 << true << none << 1.0 << true << u"   "_s << u"NULL"_s;
        QTest::newRow("blank trimmed, discount group") << text << 2 << true << none << 1.0 << true << u" \t "_s
                                                       << u"'<пусто>'"_s;
        QTest::newRow("blank kept without trim") << text << 1 << false << none << 1.0 << true << u"  "_s << u"'  '"_s;
        // DeleteUnprintableSymbols is on, so both control characters are removed; the cell is then
        // empty and gives NULL.
        QTest::newRow("control characters only") << text << 1 << false << none << 1.0 << true << u"\x01\x02"_s
                                                  << u"NULL"_s;
        QTest::newRow("NUL deleted") << text << 1 << false << none << 1.0 << true << Nul("a", "b") << u"'ab'"_s;
        // Role 3 with kCodePattern strips the hyphen, dot and space, and the Cyrillic letters that
        // look Latin come out as Latin. The next row shows the same result with
        // AutoConvertNationalSymbols off.
        QTest::newRow("code pattern and look-alikes") << text << 3 << false << kCodePattern << 1.0 << true
                                                      << u"АВ-12.3 Ж"_s << u"'AB123'"_s;
        QTest::newRow("code on the wide path") << text << 3 << false << kCodePattern << 1.0 << false
                                               << u"АВ-12.3 Ж"_s << u"'AB123'"_s;
        QTest::newRow("name keeps Cyrillic") << text << 1 << false << none << 1.0 << true << u"Фильтр Ё"_s
                                             << u"'Фильтр Ё'"_s;
        // With conversion on, each character outside the single-byte set becomes '?' while
        // Cyrillic survives; with conversion off, in the next row, the characters pass through
        // unchanged.
        QTest::newRow("single-byte path") << text << 1 << false << none << 1.0 << true << u"漢字 Ё"_s << u"'?? Ё'"_s;
        QTest::newRow("wide path") << text << 1 << false << none << 1.0 << false << u"漢字 Ё"_s << u"'漢字 Ё'"_s;

        // The spaces, the currency word and its dot are dropped, and the comma becomes the point,
        // so 1 234,50 руб. gives 1234.50.
        QTest::newRow("number with spaces and currency") << number << 1 << false << none << 1.0 << true
                                                         << u"1 234,50 руб."_s << u"1234.50"_s;
        QTest::newRow("negative") << number << 1 << false << none << 1.0 << true << u" -7 "_s << u"-7"_s;
        // Only the first separator is kept, so 1.2.3 gives 1.23. In the same way, a minus counts
        // only before the first digit: 5-3 gives 53, and --5 gives -5.
        QTest::newRow("second separator dropped") << number << 1 << false << none << 1.0 << true << u"1.2.3"_s
                                                  << u"1.23"_s;
        // When nothing numeric is left, or only a minus or only a separator, the result is NULL
        // rather than a malformed number.
        QTest::newRow("no digits") << number << 1 << false << none << 1.0 << true << u"abc"_s << u"NULL"_s;
        QTest::newRow("minus only") << number << 1 << false << none << 1.0 << true << u"-"_s << u"NULL"_s;
        QTest::newRow("separator only") << number << 1 << false << none << 1.0 << true << u","_s << u"NULL"_s;
        QTest::newRow("empty number") << number << 1 << false << none << 1.0 << true << u""_s << u"NULL"_s;
        QTest::newRow("minus after a digit dropped") << number << 1 << false << none << 1.0 << true << u"5-3"_s
                                                     << u"53"_s;
        QTest::newRow("second minus dropped") << number << 1 << false << none << 1.0 << true << u"--5"_s << u"-5"_s;
        QTest::newRow("leading separator") << number << 1 << false << none << 1.0 << true << u",5"_s << u".5"_s;
        // The exponent letter is simply dropped, so 1e3 reads as the digits 13, not as 1000.
        QTest::newRow("exponent dropped") << number << 1 << false << none << 1.0 << true << u"1e3"_s << u"13"_s;
        QTest::newRow("injection as number") << number << 1 << false << none << 1.0 << true << kInjection
                                             << u"NULL"_s;
        // Only ASCII digits count: the two digits of another script are dropped, leaving 3.
        QTest::newRow("digits of other scripts dropped") << number << 1 << false << none << 1.0 << true
                                                         << u"١٢3"_s << u"3"_s;
        // A divisor other than 1 wraps the value in ROUND(value / divisor, 3) for the server to
        // evaluate. With 1,5 and 2.5 the operands appear in point form, and 0.00001 is written out
        // without an exponent.
        QTest::newRow("divided") << number << 1 << false << none << 1000.0 << true << u"1500"_s
                                 << u" ROUND( 1500 / 1000, 3 ) "_s;
        QTest::newRow("fractional divisor") << number << 1 << false << none << 2.5 << true << u"1,5"_s
                                            << u" ROUND( 1.5 / 2.5, 3 ) "_s;
        QTest::newRow("tiny divisor") << number << 1 << false << none << 0.00001 << true << u"1"_s
                                      << u" ROUND( 1 / 0.00001, 3 ) "_s;
        // A zero divisor is not applied at all. A value that turns out NULL stays NULL instead of
        // being wrapped in ROUND.
        QTest::newRow("divisor 0") << number << 1 << false << none << 0.0 << true << u"1500"_s << u"1500"_s;
        QTest::newRow("divided NULL") << number << 1 << false << none << 1000.0 << true << u"n/a"_s << u"NULL"_s;

        // An empty flag gives '0', and any text left gives '1', even a word meaning no. TrimValue
        // decides whether blanks count as empty: trimmed blanks give '0', untrimmed blanks give
        // '1'.
        QTest::newRow("flag empty") << flag << 1 << false << none << 1.0 << true << u""_s << u"'0'"_s;
        QTest::newRow("flag word meaning no") << flag << 1 << false << none << 1.0 << true << u"нет"_s << u"'1'"_s;
        QTest::newRow("flag blank trimmed") << flag << 1 << true << none << 1.0 << true << u"  "_s << u"'0'"_s;
        QTest::newRow("flag blank untrimmed") << flag << 1 << false << none << 1.0 << true << u"  "_s << u"'1'"_s;
        // The pattern runs before the flag is decided: [^1] strips 0 to nothing, giving '0', and
        // strips x1 to 1, giving '1'.
        QTest::newRow("flag pattern leaves nothing") << flag << 1 << false << QStringLiteral("[^1]") << 1.0 << true
                                                     << u"0"_s << u"'0'"_s;
        QTest::newRow("flag pattern leaves something") << flag << 1 << false << QStringLiteral("[^1]") << 1.0
                                                       << true << u"x1"_s << u"'1'"_s;
        QTest::newRow("flag injection") << flag << 1 << false << none << 1.0 << true << kInjection << u"'1'"_s;

        // Per this row, type 2 lies outside the handled types, and ReadValue returns an empty
        // string for it.
        QTest::newRow("other type") << 2 << 1 << false << none << 1.0 << true << u"x"_s << u""_s;
    }
    // The cell under test sits in the second cursor column, so a lookup that landed on the first
    // column would return "other" and fail every row.
    void readValue()
    {
        QFETCH(int, dataType);
        QFETCH(int, role);
        QFETCH(bool, trim);
        QFETCH(QString, pattern);
        QFETCH(double, divisor);
        QFETCH(bool, autoConvert);
        QFETCH(QString, cell);
        QFETCH(QString, literal);
        // DeleteUnprintableSymbols stays on in every row; only the conversion setting comes from
        // the data table.
        UseSettings(autoConvert, true);
        TSelCol col;
        col.DataType = quint8(dataType);
        col.Role = quint8(role);
        col.TrimValue = trim;
        col.RegExprPattern = pattern;
        col.Divisor = divisor;
        col.FileColumn = QStringLiteral("f2");  // file columns are found without regard to case
        MemoryCursor row({QStringLiteral("F1"), QStringLiteral("F2")}, {{QStringLiteral("other"), cell}});
        // Next must be called before ReadValue, so that the cursor stands on its only row.
        QVERIFY(row.Next());
        QCOMPARE(col.ReadValue(row), literal);
    }

    // A FileColumn the cursor lacks raises TSourceError instead of yielding NULL.
    void missingFileColumnIsAnError()
    {
        TSelCol col;
        col.FileColumn = QStringLiteral("F9");
        MemoryCursor row({QStringLiteral("F1")}, {{QStringLiteral("x")}});
        QVERIFY(row.Next());
        QVERIFY_THROWS_EXCEPTION(TSourceError, col.ReadValue(row));
    }

    // The cleanup is prepared once per column, but a changed setting or property between
    // loads still counts.
    void changesBetweenReadsAreSeen()
    {
        TSelCol col;
        col.FileColumn = QStringLiteral("F1");
        MemoryCursor first({QStringLiteral("F1")}, {{QStringLiteral(" 漢 ")}, {QStringLiteral(" 漢 ")}});
        QVERIFY(first.Next());
        // With conversion on, the wide character reads as '?'. Turning conversion off makes the
        // very next call return it unchanged.
        QCOMPARE(col.ReadValue(first), QStringLiteral("' ? '"));
        Config().AutoConvertNationalSymbols = false;
        QCOMPARE(col.ReadValue(first), QStringLiteral("' 漢 '"));
        col.TrimValue = true;
        // TrimValue now strips the spaces around the character.
        QCOMPARE(col.ReadValue(first), QStringLiteral("'漢'"));
        col.RegExprPattern = QStringLiteral("漢");
        col.RegExprReplace = QStringLiteral("\\1");  // taken literally
        // The pattern match is replaced by \1 as plain text, not as a group reference, and its
        // backslash is then doubled like any text backslash, giving '\\1'.
        QCOMPARE(col.ReadValue(first), QStringLiteral("'\\\\1'"));

        // Another table, with the column elsewhere.
        MemoryCursor second({QStringLiteral("F0"), QStringLiteral("F1")}, {{QStringLiteral("x"), QStringLiteral("y")}});
        QVERIFY(second.Next());
        // The same column object finds F1 at position 1 in a cursor where it used to be at 0, and
        // then follows FileColumn once it is renamed.
        QCOMPARE(col.ReadValue(second), QStringLiteral("'y'"));
        col.FileColumn = QStringLiteral("F0");
        QCOMPARE(col.ReadValue(second), QStringLiteral("'x'"));
    }

    // Hostile cells go through a real batch of rows into a real table: each arrives as the
    // rules say, and the statement around it is not changed.
    void hostileCellsThroughABatch_data()
    {
        // With stored false, the middle row must hold NULL. Otherwise, text is compared as UTF-8
        // hex, and numbers and flags as CAST text, so numbers show the three decimals of
        // decimal(20,3). The 64 KB row repeats a four-character piece (apostrophe, backslash,
        // colon, x) 16384 times to check that escaping holds at that length.
        QTest::addColumn<int>("dataType");
        QTest::addColumn<bool>("deleteUnprintable");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("stored");  // false: NULL
        QTest::addColumn<QString>("expected");
        const int text = TSelCol::TextType;
        const int number = TSelCol::NumberType;
        const int flag = TSelCol::FlagType;

        QTest::newRow("apostrophes") << text << true << u"O'Reilly ''"_s << true << u"O\"Reilly \"\""_s;
        QTest::newRow("double quotes") << text << true << u"\"x\""_s << true << u"\"x\""_s;
        QTest::newRow("backslashes") << text << true << u"a\\'b\\"_s << true << u"a\\\"b\\"_s;
        QTest::newRow("injection") << text << true << kInjection << true << u"\"); DROP TABLE detail; --"_s;
        QTest::newRow("placeholders") << text << true << u"a :name ? :1"_s << true << u"a  name ?  1"_s;
        QTest::newRow("NUL deleted") << text << true << Nul("a", "b") << true << u"ab"_s;
        // With DeleteUnprintableSymbols off, the NUL, CR, LF and 0x1A characters all reach the
        // table, while the apostrophe still becomes a double quote.
        QTest::newRow("NUL kept") << text << false << Nul("a'", "b") << true << Nul("a\"", "b");
        QTest::newRow("line breaks kept") << text << false << u"a\r\nb\x1A"_s << true << u"a\r\nb\x1A"_s;
        // Per the expected value, the angle quotation marks are dropped, while the Cyrillic
        // letters, Ё and ё included, are kept.
        QTest::newRow("Cyrillic") << text << true << u"Фильтр «ВАЗ» Ёё"_s << true << u"Фильтр ВАЗ Ёё"_s;
        QTest::newRow("64 KB") << text << true << QStringLiteral("'\\:x").repeated(16384) << true
                               << QStringLiteral("\"\\ x").repeated(16384);
        QTest::newRow("empty") << text << true << u""_s << false << u""_s;
        // decimal(20,3) pads 1234.50 to 1234.500.
        QTest::newRow("number") << number << true << u"1 234,50 руб."_s << true << u"1234.500"_s;
        QTest::newRow("number injection") << number << true << kInjection << false << u""_s;
        // The NUL is deleted before the number is parsed, so 1, NUL, 2 is stored as 12.000.
        QTest::newRow("number with NUL") << number << true << Nul("1", "2") << true << u"12.000"_s;
        QTest::newRow("flag injection") << flag << true << kInjection << true << u"1"_s;
        QTest::newRow("flag empty") << flag << true << u""_s << true << u"0"_s;
    }
    // Builds a single three-row INSERT with the cell under test in the middle, between two valid
    // neighbours. Escaping that broke out of its quotes would change the affected count, the
    // stored neighbours or the tables in the schema.
    void hostileCellsThroughABatch()
    {
        QFETCH(int, dataType);
        QFETCH(bool, deleteUnprintable);
        QFETCH(QString, cell);
        QFETCH(bool, stored);
        QFETCH(QString, expected);
        UseSettings(true, deleteUnprintable);
        // Picks the target column matching the type under test: txt, num or flag.
        const QString column = dataType == TSelCol::TextType     ? QStringLiteral("txt")
                               : dataType == TSelCol::NumberType ? QStringLiteral("num")
                                                                 : QStringLiteral("flag");
        // A neighbour value that is valid in the chosen column: ok for text, 1 for num and flag.
        const QString neighbour = dataType == TSelCol::TextType ? QStringLiteral("ok") : QStringLiteral("1");

        TSelCol col;
        col.DataType = quint8(dataType);
        col.FileColumn = QStringLiteral("F1");
        MemoryCursor rows({QStringLiteral("F1")}, {{neighbour}, {cell}, {neighbour}});
        QString sql = QStringLiteral("INSERT INTO batch (n, %1) VALUES ").arg(column);
        // n numbers the rows from 1, and every tuple after the first is preceded by a comma,
        // giving (1, a), (2, b), (3, c).
        for (int n = 1; rows.Next(); ++n)
            sql += (n > 1 ? QStringLiteral(", (") : QStringLiteral("(")) + QString::number(n) + QStringLiteral(", ") +
                   col.ReadValue(rows) + QLatin1Char(')');

        // The utf8mb4 charset keeps Cyrillic and four-byte characters as given; mediumtext is used
        // because the 64 KB row's 65536 bytes exceed a MySQL TEXT column.
        conn_.Execute(QStringLiteral("CREATE TEMPORARY TABLE batch (n int, txt mediumtext, num decimal(20,3),"
                                     " flag char(1)) DEFAULT CHARSET=utf8mb4"));
        // The guard drops the table on every exit, including the early return a failing QCOMPARE
        // makes.
        const auto drop = qScopeGuard([this] { conn_.Execute(QStringLiteral("DROP TEMPORARY TABLE batch")); });
        // Execute returns the affected row count; exactly 3 shows the whole statement ran as one
        // INSERT.
        QCOMPARE(conn_.Execute(sql), 3);

        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM batch")), QStringLiteral("3"));
        // The table named inside kInjection must still exist after the insert.
        QCOMPARE(conn_.QueryValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                                 "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'detail'")),
                 QStringLiteral("1"));
        // HEX(column) gives the stored bytes and CAST gives the text, one result row per inserted
        // row, in n order.
        TDbQuery q = conn_.Query(QStringLiteral("SELECT HEX(%1) AS h, CAST(%1 AS CHAR) AS v FROM batch ORDER BY n").arg(column));
        // The expected text is encoded as UTF-8 and hexed in upper case, to match the server's HEX
        // output.
        const auto hex = [](const QString& s) { return QString::fromLatin1(s.toUtf8().toHex().toUpper()); };
        QVERIFY(q.Next());
        // The first neighbour must be stored, not NULL.
        QCOMPARE(q.IsNull(QStringLiteral("v")), false);
        QVERIFY(q.Next());
        QCOMPARE(!q.IsNull(QStringLiteral("v")), stored);
        if (stored) {
            // Text compared as bytes: a NUL would end a text read early.
            if (dataType == TSelCol::TextType)
                QCOMPARE(q.Text(QStringLiteral("h")), hex(expected));
            else
                QCOMPARE(q.Text(QStringLiteral("v")), expected);
        }
        // The last neighbour must be stored too, and no fourth row may follow.
        QVERIFY(q.Next());
        QCOMPARE(q.IsNull(QStringLiteral("v")), false);
        QVERIFY(!q.Next());
    }

    // Fills the shared reference tables: producers with ids 1 to 4, two providers, and three
    // languages in the shop database.
    void constantChoices()
    {
        conn_.Execute(QStringLiteral("INSERT INTO producers (prd_id, prd_name, unknown) VALUES (1, 'Bosch', 0),"
                                     " (2, 'Zeta', 1), (3, 'Acme', 0), (4, 'Anon', 1)"));
        conn_.Execute(QStringLiteral("INSERT INTO provider (provider_id, short_name) VALUES (7, 'Beta'), (8, 'Alpha')"));
        db_->runScript(db_->shopDatabase(),
                       {QStringLiteral("INSERT INTO _languages (lng_id, lng_name, lng_default) VALUES"
                                       " ('ru', 'Русский', 1), ('en', 'English', 0), ('de', 'Deutsch', 0)")});
        const auto names = [](const TConstantChoices& c) {
            QStringList out;
            for (const TConstantChoice& i : c.Items)
                out << i.Name + QLatin1Char('=') + i.Id;
            return out;
        };

        TSelCol producer;
        producer.Role = 4;
        producer.ConstantId = QStringLiteral("1");
        // The condition does not apply to producers.
        producer.SpravInfo = std::make_unique<TSelColSpravInfo>(
            TSelColSpravInfo{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("0 = 1")});
        TConstantChoices c = producer.FillConstantChoices(conn_);
        // The producers with unknown = 1 (ids 4 and 2) come first, then those with 0 (ids 3 and
        // 1), each pair in name order. Selected is the index of ConstantId 1, which is 3.
        QCOMPARE(names(c), (QStringList{u"Anon=4"_s, u"Zeta=2"_s, u"Acme=3"_s, u"Bosch=1"_s}));
        QCOMPARE(c.Selected, 3);
        producer.Role = 6;
        producer.ConstantId = QStringLiteral("99");
        // Role 6 gets the same producer list; an id that is not in it gives Selected -1.
        QCOMPARE(producer.FillConstantChoices(conn_).Selected, -1);

        TSelCol provider;
        provider.Role = 9;
        provider.ConstantId = QStringLiteral("7");
        c = provider.FillConstantChoices(conn_);
        // Providers are sorted by short_name, so id 8 comes before id 7, and ConstantId 7 sits at
        // index 1.
        QCOMPARE(names(c), (QStringList{u"Alpha=8"_s, u"Beta=7"_s}));
        QCOMPARE(c.Selected, 1);

        TSelCol language;
        language.ConstantId = QStringLiteral("en");
        // Here SpravInfo gives the table, the id field, the name field and a condition.
        // lng_default = 0 keeps two of the three languages, listed in name order.
        language.SpravInfo = std::make_unique<TSelColSpravInfo>(TSelColSpravInfo{
            db_->shopDatabase() + QStringLiteral("._languages"), QStringLiteral("lng_id"),
            QStringLiteral("lng_name"), QStringLiteral("lng_default = 0")});
        c = language.FillConstantChoices(conn_);
        QCOMPARE(names(c), (QStringList{u"Deutsch=de"_s, u"English=en"_s}));
        QCOMPARE(c.Selected, 1);

        TSelColClrest clrest;
        c = clrest.FillConstantChoices(conn_);
        // TSelColClrest offers one fixed choice with id 1, selected at index 0.
        QCOMPARE(names(c), QStringList{u"с очисткой=1"_s});
        QCOMPARE(c.Selected, 0);

        // A column without a reference has nothing to ask; the database says so.
        TSelCol plain;
        QVERIFY_THROWS_EXCEPTION(TDbError, plain.FillConstantChoices(conn_));
    }

    void constantNames()
    {
        conn_.Execute(QStringLiteral("INSERT INTO pricelist (prd_id) VALUES (1)"));
        // LAST_INSERT_ID returns the pricelist_id just assigned on this same connection.
        const QString listId = *conn_.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()"));
        TListRecord record;
        // The extra SELECT adds a PRD_NAME column to the record, which GetConstantName then reads.
        record.Load(conn_, QStringLiteral("pricelist"), QStringLiteral("pricelist_id"), listId.toLongLong(),
                    QStringLiteral("SELECT 'Bosch' AS PRD_NAME"));
        TSelCol producer;
        producer.ConstNameField = QStringLiteral("prd_name");
        // The field is found although ConstNameField is written in lower case; a name the record
        // lacks, as in the next step, raises TDbError.
        QCOMPARE(producer.GetConstantName(record), QStringLiteral("Bosch"));
        producer.ConstNameField = QStringLiteral("PRV_NAME");
        QVERIFY_THROWS_EXCEPTION(TDbError, producer.GetConstantName(record));
        // TSelColClrest returns its fixed name regardless of what the record holds.
        QCOMPARE(TSelColClrest().GetConstantName(record), QStringLiteral("с очисткой"));
    }

    void producerColumns_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("mapField");
        QTest::addColumn<bool>("producer");
        // Role 4 counts as a producer column by itself. Role 6 counts only with a MapField such as
        // col_producer2, not col_other. The provider role counts in neither case.
        QTest::newRow("role 4") << 4 << u"col_producer"_s << true;
        QTest::newRow("cross producer") << 6 << u"col_producer2"_s << true;
        QTest::newRow("role 6 elsewhere") << 6 << u"col_other"_s << false;
        QTest::newRow("provider") << 9 << u"col_provider"_s << false;
    }
    void producerColumns()
    {
        QFETCH(int, role);
        QFETCH(QString, mapField);
        QFETCH(bool, producer);
        TSelCol col;
        col.Role = quint8(role);
        col.MapField = mapField;
        QCOMPARE(col.IsProducerColumn(), producer);
    }

    // OemModeText maps 1 to 3 to fixed texts and 0 to an empty string. ImportanceColor returns no
    // value for 0 and 2, and a colour integer for 1, 3, 4 and 5.
    void plainData()
    {
        QCOMPARE(TSelCol::OemModeText(0), QString());
        QCOMPARE(TSelCol::OemModeText(1), QStringLiteral("Найти по артикулу среди ОЕМ-производителей"));
        QCOMPARE(TSelCol::OemModeText(2), QStringLiteral("Найти по артикулу среди не ОЕМ-производителей"));
        QCOMPARE(TSelCol::OemModeText(3), QStringLiteral("Найти по артикулу среди любых производителей"));
        QVERIFY(!TSelCol::ImportanceColor(0));
        QVERIFY(!TSelCol::ImportanceColor(2));
        QCOMPARE(TSelCol::ImportanceColor(1).value_or(0), 0xFF0000u);
        QCOMPARE(TSelCol::ImportanceColor(3).value_or(0), 128u);
        QCOMPARE(TSelCol::ImportanceColor(5).value_or(0), 0x8000u);
        QCOMPARE(TSelCol::ImportanceColor(4).value_or(0), 255u);
    }
};

// Runs the slots without a GUI application object; the moc include supplies the Q_OBJECT code for
// a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSelCol)
#include "tst_selcol.moc"
