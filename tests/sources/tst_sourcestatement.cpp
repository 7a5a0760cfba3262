// The statements the loaders send to a supplier file, and what the readers make of them.
#include "accessfixture.h"
#include "sourcetestsupport.h"
#include "sources/accessreader.h"
#include "sources/dbfreader.h"
#include "sources/textreader.h"
#include "sources/xlsxreader.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace velmar;
using namespace velmar::test;
using namespace Qt::StringLiterals;

namespace {

// Drains the cursor into one string list per row, asking `ColumnNames().size()` again for every
// value, so if the column list grows while reading, later rows come back wider than earlier ones.
TRows ReadAll(TSourceCursor& cursor)
{
    TRows rows;
    while (cursor.Next()) {
        QStringList row;
        for (int i = 0; i < cursor.ColumnNames().size(); ++i)
            row << cursor.Value(i);
        rows << row;
    }
    return rows;
}

using TOpen = std::function<std::unique_ptr<TSourceReader>(const QTemporaryDir& dir)>;

}  // namespace

// Registers the reader factory with the meta-type system so a `QTest` data column can hold it;
// each row builds its reader inside the temporary directory the test function creates, so every
// row gets fresh files.
Q_DECLARE_METATYPE(TOpen)

class TestSourceStatement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a statement and what `Parse` must find in it: the table, whether it is a
    // `COUNT(*)`, and the names that must not be null, in the order they appear after `WHERE`.
    void parse_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("count");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("rows") << u"SELECT * FROM [Лист1$]"_s << u"Лист1$"_s << false << QStringList();
        QTest::newRow("count") << u"SELECT COUNT(*) FROM [t.csv]"_s << u"t.csv"_s << true << QStringList();
        // Keywords match in any case, any run of blanks including CR LF separates them, and a
        // closing semicolon followed by blanks is still accepted.
        QTest::newRow("any case, blanks, semicolon") << u"  select  count(*)\r\nfrom [t.csv] ; "_s << u"t.csv"_s << true
                                                     << QStringList();
        QTest::newRow("filtered rows") << u"SELECT * FROM [Лист1$] WHERE \"F1\" IS NOT NULL AND \"F3\" IS NOT NULL"_s
                                       << u"Лист1$"_s << false << QStringList{u"F1"_s, u"F3"_s};
        QTest::newRow("filtered count") << u"SELECT COUNT(*) FROM [zam.dbf] WHERE \"КОД\" IS NOT NULL AND \"НОВЫЙ\" IS NOT NULL"_s
                                        << u"zam.dbf"_s << true << QStringList{u"КОД"_s, u"НОВЫЙ"_s};
        QTest::newRow("one condition") << u"SELECT * FROM [t] where \"a\" is not null"_s << u"t"_s << false
                                       << QStringList{u"a"_s};
        // An unmapped column is named by an empty name.
        QTest::newRow("empty name") << u"SELECT * FROM [t] WHERE \"F1\" IS NOT NULL AND \"\" IS NOT NULL"_s << u"t"_s
                                    << false << QStringList{u"F1"_s, QString()};
        // A name in double quotes may hold brackets of both kinds, and the bracketed table name
        // does not end at a `]` inside a quoted column name.
        QTest::newRow("] in a column name") << u"SELECT * FROM [Sheet1$] WHERE \"Код [осн.]\" IS NOT NULL AND \"]\" IS NOT NULL"_s
                                            << u"Sheet1$"_s << false << QStringList{u"Код [осн.]"_s, u"]"_s};
        // A `]` inside the brackets stays part of the table name: `[a]b.csv]` gives `a]b.csv`.
        QTest::newRow("] in the table name") << u"SELECT * FROM [a]b.csv]"_s << u"a]b.csv"_s << false << QStringList();
        QTest::newRow("] in both") << u"SELECT COUNT(*) FROM [a]b.csv] WHERE \"x]\" IS NOT NULL"_s << u"a]b.csv"_s << true
                                   << QStringList{u"x]"_s};
        // Inside a quoted name two quotes stand for one, so `"Код ""A"""` gives `Код "A"`.
        QTest::newRow("doubled quote") << u"SELECT * FROM [t] WHERE \"Код \"\"A\"\"\" IS NOT NULL"_s << u"t"_s << false
                                       << QStringList{u"Код \"A\""_s};
    }
    // `TableOfStatement` must agree with `Parse` on the table for every accepted form, so the two
    // cannot drift apart.
    void parse()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QFETCH(bool, count);
        QFETCH(QStringList, columns);
        const TSourceStatement statement = TSourceStatement::Parse(sql);
        QCOMPARE(statement.table, table);
        QCOMPARE(statement.count, count);
        QCOMPARE(statement.notNullColumns, columns);
        QCOMPARE(TSourceReader::TableOfStatement(sql), table);
    }

    // Only `SELECT *` or `SELECT COUNT(*)` from a bracketed table is accepted, optionally followed
    // by quoted names tested with `IS NOT NULL` and joined by `AND`; each row breaks one part of
    // that shape and must be refused.
    void refused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("other columns") << u"SELECT F1 FROM [t]"_s;
        QTest::newRow("other condition") << u"SELECT * FROM [t] WHERE \"F1\" = 'x'"_s;
        QTest::newRow("OR") << u"SELECT * FROM [t] WHERE \"a\" IS NOT NULL OR \"b\" IS NOT NULL"_s;
        QTest::newRow("unquoted column") << u"SELECT * FROM [t] WHERE F1 IS NOT NULL"_s;
        QTest::newRow("IS NULL") << u"SELECT * FROM [t] WHERE \"F1\" IS NULL"_s;
        QTest::newRow("dangling AND") << u"SELECT * FROM [t] WHERE \"F1\" IS NOT NULL AND"_s;
        // After the semicolon only blanks may follow; any further text refuses the whole
        // statement.
        QTest::newRow("trailing text") << u"SELECT * FROM [t] WHERE \"F1\" IS NOT NULL; DELETE FROM t"_s;
        QTest::newRow("unterminated name") << u"SELECT * FROM [t] WHERE \"F1 IS NOT NULL"_s;
        QTest::newRow("no brackets") << u"SELECT * FROM t"_s;
        QTest::newRow("other statement") << u"DELETE FROM [t]"_s;
    }
    void refused()
    {
        QFETCH(QString, sql);
        // The message must be the fixed prefix followed by the statement exactly as passed,
        // untrimmed.
        QCOMPARE(ErrorOf([&] { TSourceStatement::Parse(sql); }), u"Неподдерживаемый запрос к файлу: "_s + sql);
    }

    // Every reader takes the filtered form and gives every row of the table, incomplete
    // ones included, and counts them all: the rows a list skips and the resume position
    // are positions in the table.
    void readersReadEveryRow_data()
    {
        // `rows` is the row count the plain read must give, or -1 where the row does not fix it;
        // `first` and `second` are the columns the filter names.
        QTest::addColumn<TOpen>("open");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("rows");
        QTest::newRow("text") << TOpen([](const QTemporaryDir& dir) -> std::unique_ptr<TSourceReader> {
            WriteFile(dir.filePath(u"schema.ini"_s), "[zam.csv]\r\nFormat=Delimited(;)\r\n");
            // Two of the four records lack a value the filter names: B1 has no NEW and the third
            // has no CODE. A reader that applied the filter would give 2 rows, not 4.
            WriteFile(dir.filePath(u"zam.csv"_s), "CODE;BRAND;NEW\nA1;BOSCH;A2\nB1;BOSCH;\n;BOSCH;C2\nD1;BOSCH;D2\n");
            return std::make_unique<TTextReader>(dir.path());
        }) << u"zam.csv"_s << u"CODE"_s << u"NEW"_s << 4;
        QTest::newRow("xlsx") << TOpen([](const QTemporaryDir&) -> std::unique_ptr<TSourceReader> {
            return std::make_unique<TXlsxReader>(FixturePath(u"prices.xlsx"_s));
        }) << u"Прайс$"_s << u"F1"_s << u"F8"_s << -1;
        // The third record of the table has no quantity.
        QTest::newRow("dbf") << TOpen([](const QTemporaryDir& dir) -> std::unique_ptr<TSourceReader> {
            // The copy is given owner read and write whatever permissions the fixture file
            // carries.
            QFile::copy(QStringLiteral(VELMAR_TEST_DATA "/dbf/PRICE866.DBF"), dir.filePath(u"PRICE866.DBF"_s));
            QFile::setPermissions(dir.filePath(u"PRICE866.DBF"_s), QFile::ReadOwner | QFile::WriteOwner);
            return std::make_unique<TDbfReader>(dir.path());
        }) << u"PRICE866.DBF"_s << u"CODE"_s << u"QTY"_s << 3;
        QTest::newRow("mdb") << TOpen([](const QTemporaryDir& dir) -> std::unique_ptr<TSourceReader> {
            return std::make_unique<TAccessReader>(CopyAccessFixture(dir, u"V1997-test.mdb"_s));
        }) << u"Table1"_s << u"col1"_s << u"col2"_s << -1;
    }
    // Reads the table plain, then with the `WHERE` form. The filtered cursor must have the same
    // columns and the same rows, incomplete ones included. The filtered `COUNT` must equal the
    // plain row count, so the condition is accepted but never drops a row.
    void readersReadEveryRow()
    {
        QFETCH(TOpen, open);
        QFETCH(QString, table);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, rows);
        QTemporaryDir dir;
        const std::unique_ptr<TSourceReader> reader = open(dir);
        // Builds the condition from the row's two column names, in the double-quoted form `Parse`
        // accepts.
        const QString where = u" WHERE \""_s + first + u"\" IS NOT NULL AND \""_s + second + u"\" IS NOT NULL"_s;

        auto plain = reader->Query(u"SELECT * FROM ["_s + table + u"]"_s);
        const TRows expected = ReadAll(*plain);
        // A negative count skips this check for fixtures whose size the row does not state.
        if (rows >= 0)
            QCOMPARE(expected.size(), rows);
        auto filtered = reader->Query(u"SELECT * FROM ["_s + table + u"]"_s + where);
        QCOMPARE(filtered->ColumnNames(), plain->ColumnNames());
        QCOMPARE(ReadAll(*filtered), expected);
        QCOMPARE(reader->QueryCount(u"SELECT COUNT(*) FROM ["_s + table + u"]"_s + where), qint64(expected.size()));
    }
};

// Runs the slots with a `QCoreApplication`, since no widget is used.
QTEST_GUILESS_MAIN(TestSourceStatement)
#include "tst_sourcestatement.moc"
