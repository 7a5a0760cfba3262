// The export of prices on the private server: the filled template and its log, the
// file's bytes, an empty result, failing statements that leave an older file alone, and
// the export in its thread.
#include "base/codepage.h"
#include "db/odbcconnection.h"
#include "viewers/priceexport.h"
#include "viewers/priceexportjob.h"
#include "viewers/textcursor.h"
#include "viewerfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::ViewerFixture;

// One fixture serves every test in the class: it is built once, after VELMAR_HOME points at the
// temporary directory, and its database is emptied before each test by init.
class TestPriceExport : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewerFixture> f_;
    // The temporary directory doubles as VELMAR_HOME, so the statement template written by
    // threeProviders and every output file live here and are removed with the test object.
    QTemporaryDir home_;
    // Dereferences f_ with no check, so it may be called only between initTestCase and
    // cleanupTestCase.
    ViewerFixture& f() { return *f_; }

    QString Path(const QString& name) const { return home_.filePath(name); }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // Truncate makes the new bytes replace whatever an earlier test left under the same name.
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A fresh exporter is built for each call, reading through the fixture's connection string.
    // With rows given, the progress callback stores each reported count, and after Run the
    // exporter's own Rows() overwrites it. If Run throws, the final assignment is skipped and rows
    // keeps the last progress value. olderFileKept depends on that.
    TPriceExport::TResult Export(const QString& sql, const QString& path, qint64* rows = nullptr)
    {
        TPriceExport exporter;
        if (rows)
            exporter.progress = [rows](qint64 done) { *rows = done; };
        exporter.connectionString = f().db.connectionString();
        exporter.sql = sql;
        exporter.path = path;
        const TPriceExport::TResult result = exporter.Run();
        if (rows)
            *rows = exporter.Rows();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This is set before the fixture exists, so whatever the code under test finds through
        // VELMAR_HOME, such as the statement template, comes from the temporary directory.
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        f_ = std::make_unique<ViewerFixture>();
    }
    void cleanupTestCase() { f_.reset(); }
    // Emptying before each test keeps providers inserted elsewhere from changing ids or counts;
    // readOnly, for one, expects an empty provider table.
    void init() { f().Reset(); }

    // Three providers through the template: the statement in the log, and the file's
    // bytes: Windows-1251, a TAB after every value, LF, values as the server writes them.
    void threeProviders()
    {
        // After the reset the ids follow insertion order from 1, so Альфа is 1, Бета 2, Гамма 3
        // and Дельта 4; the choice below leaves out Бета.
        for (const QString& name : {u"Альфа"_s, u"Бета"_s, u"Гамма"_s, u"Дельта"_s})
            f().Insert(u"INSERT INTO provider (short_name) VALUES (%1)"_s.arg(SqlQuote(name)));
        Write(Path(u"exportpricelist.sql"_s),
              u"SELECT p.provider_id, p.short_name AS `Поставщик`, $CATEGORY_ID$ AS cat, '$IMDB$' AS db,\n"
              u" $STC_ID$ AS stc, $CURRENCY_ID$ AS cur, CAST(12.5 AS DECIMAL(15,2)) AS price,\n"
              u" DATE('2024-03-01') AS d, NULL AS n, 'a\tb' AS tab\n"
              u"FROM provider p WHERE p.provider_id IN ($PROVIDERS$) ORDER BY p.provider_id"_s.toUtf8());
        // The fields go providers, category, stock, currency: 7 fills $CATEGORY_ID$, 2 fills
        // $STC_ID$ and 5 fills $CURRENCY_ID$. The providers are joined with ", " in the given
        // order (3, 1, 4), not sorted.
        const TExportChoice choice{{3, 1, 4}, u"7"_s, u"2"_s, u"5"_s};
        const QString sql = PrepareExportStatement(choice, u"shop_db"_s);
        const QString filled = u"SELECT p.provider_id, p.short_name AS `Поставщик`, 7 AS cat, 'shop_db' AS db,\n"
                               u" 2 AS stc, 5 AS cur, CAST(12.5 AS DECIMAL(15,2)) AS price,\n"
                               u" DATE('2024-03-01') AS d, NULL AS n, 'a\tb' AS tab\n"
                               u"FROM provider p WHERE p.provider_id IN (3, 1, 4) ORDER BY p.provider_id"_s;
        QCOMPARE(sql, filled);
        // The log holds the filled statement encoded in Windows-1251, not UTF-8.
        QCOMPARE(Read(ExportStatementLogPath()), ToCp1251(filled));

        qint64 rows = 0;
        QCOMPARE(Export(sql, Path(u"out.txt"_s), &rows), TPriceExport::TResult::Written);
        // Three rows come back because the choice names three of the four providers.
        QCOMPARE(rows, 3);
        // The header comes from the column labels, including the Cyrillic alias. Each value, the
        // last one included, ends with a TAB. NULL becomes nothing between two TABs, DECIMAL(15,2)
        // prints as 12.50, and the TAB inside 'a\tb' is written as it is.
        const QString expected =
            u"provider_id\tПоставщик\tcat\tdb\tstc\tcur\tprice\td\tn\ttab\t\n"
            u"1\tАльфа\t7\tshop_db\t2\t5\t12.50\t2024-03-01\t\ta\tb\t\n"
            u"3\tГамма\t7\tshop_db\t2\t5\t12.50\t2024-03-01\t\ta\tb\t\n"
            u"4\tДельта\t7\tshop_db\t2\t5\t12.50\t2024-03-01\t\ta\tb\t\n"_s;
        QCOMPARE(Read(Path(u"out.txt"_s)), ToCp1251(expected));
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("providers");
        QTest::addColumn<QString>("filled");
        QTest::newRow("none") << u"SELECT 1"_s << QList<qint64>{1} << u"SELECT 1"_s;
        // Every occurrence is replaced, repeated ones too; $IMDB$ takes the database name and the
        // three ids are placed side by side as "abc".
        QTest::newRow("every one, twice") << u"$PROVIDERS$|$PROVIDERS$|$CATEGORY_ID$$STC_ID$$CURRENCY_ID$$IMDB$"_s
                                          << QList<qint64>{8} << u"8|8|abcshop"_s;
        // Placeholders match only in upper case.
        QTest::newRow("case counts") << u"$providers$"_s << QList<qint64>{8} << u"$providers$"_s;
    }
    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, providers);
        QFETCH(QString, filled);
        QCOMPARE(FillExportTemplate(text, {providers, u"a"_s, u"b"_s, u"c"_s}, u"shop"_s), filled);
    }

    // The session's connection string read back as the export's connection takes it.
    void connectionAttributes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << u"secret"_s;
        // The password has to survive both the quoting in connectionString and the parsing in
        // OdbcAttributes, even when it contains separators and braces.
        QTest::newRow("with ; = and braces") << u"a;b=}{c}}"_s;
        // Leading and trailing blanks have to come back unchanged, not trimmed.
        QTest::newRow("blanks at the ends") << u" pw "_s;
    }
    void connectionAttributes()
    {
        QFETCH(QString, password);
        // The fields go driver, server, port, database, user, password, as the comparisons below
        // show.
        OdbcAccount account{u"MariaDB Unicode"_s, u"db.example"_s, 3307, u"velmar"_s, u"user"_s, password};
        const QMap<QString, QString> a = OdbcAttributes(account.connectionString());
        QCOMPARE(a.value(u"PWD"_s), password);
        QCOMPARE(a.value(u"UID"_s), u"user"_s);
        QCOMPARE(a.value(u"SERVER"_s), u"db.example"_s);
        QCOMPARE(a.value(u"PORT"_s), u"3307"_s);
        QCOMPARE(a.value(u"DATABASE"_s), u"velmar"_s);
    }

    // The export's connection reads only.
    void readOnly()
    {
        TTextCursor cursor;
        cursor.Open(f().db.connectionString());
        // The insert must throw TDbError, and the row count stays 0, so nothing was added.
        QVERIFY_THROWS_EXCEPTION(TDbError, cursor.Execute(u"INSERT INTO provider (short_name) VALUES ('x')"_s));
        QCOMPARE(f().Count(u"provider"_s), 0);
    }

    // Nothing is written when there are no rows or the statement fails, before or after
    // the first rows: an older file stays as it was.
    void olderFileKept_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("empty");
        // For a failing statement this is the last progress value reported before the error,
        // because Export leaves rows at that value when Run throws.
        QTest::addColumn<qint64>("written");  // rows written before the failure
        QTest::newRow("no rows") << u"SELECT short_name FROM provider WHERE 1 = 0"_s << true << qint64(0);
        QTest::newRow("refused statement") << u"SELECT nothing FROM nowhere"_s << false << qint64(0);
        QTest::newRow("failing after 50000 rows")
            << u"SELECT s.seq, (SELECT 1 FROM seq_1_to_2 WHERE s.seq > 50000) AS x FROM seq_1_to_100000 s"_s << false
            << qint64(49900);
    }
    void olderFileKept()
    {
        QFETCH(QString, sql);
        QFETCH(bool, empty);
        QFETCH(qint64, written);
        const QString path = Path(u"old.txt"_s);
        Write(path, "old\t\n");
        bool failed = false;
        qint64 rows = 0;
        try {
            // For a failing statement Export throws and the comparison is skipped; for one that
            // returns no rows it must report Empty and not throw.
            QCOMPARE(Export(sql, path, &rows), TPriceExport::TResult::Empty);
        } catch (const TDbError&) {
            failed = true;
        }
        QCOMPARE(failed, !empty);
        // Rows stream: those before the failure were written (the progress comes before
        // every hundredth), and still the older file stays.
        QCOMPARE(rows, written);
        QCOMPARE(Read(path), QByteArray("old\t\n"));
        // Only one file whose name starts with old.txt may remain, hidden ones included, so
        // nothing written on the way is left next to the old file.
        QCOMPARE(QDir(home_.path()).entryList({u"old.txt*"_s}, QDir::Files | QDir::Hidden).size(), 1);
    }

    void noFileWhenEmpty()
    {
        const QString path = Path(u"new.txt"_s);
        // The provider table is empty after the reset, so the statement returns no rows and no
        // file may be created.
        QCOMPARE(Export(u"SELECT 1 FROM provider"_s, path), TPriceExport::TResult::Empty);
        QVERIFY(!QFile::exists(path));
    }

    // In its thread: the progress every 100 rows, one export at a time, the end.
    void job()
    {
        TPriceExportJob job;
        QSignalSpy progress(&job, &TPriceExportJob::Progress);
        QSignalSpy finished(&job, &TPriceExportJob::Finished);
        const QString path = Path(u"job.txt"_s);
        QVERIFY(job.Start(f().db.connectionString(),
                          u"SELECT seq FROM seq_1_to_250"_s, path));
        QVERIFY(job.IsRunning());
        // A second Start while the first is still running is refused.
        QVERIFY(!job.Start(f().db.connectionString(), u"SELECT 1"_s, path));
        QVERIFY(finished.wait(20000));
        QVERIFY(!job.IsRunning());
        // Finished carries a failure flag, the row count and an error text; a successful run gives
        // false, 250 and an empty text.
        QCOMPARE(finished.first().value(0).toBool(), false);
        QCOMPARE(finished.first().value(1).toLongLong(), 250);
        QCOMPARE(finished.first().value(2).toString(), QString());
        QList<qint64> counts;
        for (const QList<QVariant>& signal : progress)
            counts << signal.value(0).toLongLong();
        // Progress comes at 0, 100 and 200 rows done, before rows 1, 101 and 201; no report comes
        // at 250.
        QCOMPARE(counts, (QList<qint64>{0, 100, 200}));
        // 251 lines: the header plus 250 data rows.
        QCOMPARE(Read(path).count('\n'), 251);

        // The same job object can be started again once the first run has finished.
        QVERIFY(job.Start(f().db.connectionString(), u"SELECT nothing FROM nowhere"_s, path));
        QVERIFY(finished.wait(20000));
        // On failure the error text names the missing table.
        QVERIFY(finished.last().value(2).toString().contains(u"nowhere"_s));
    }
};

QTEST_MAIN(TestPriceExport)
#include "tst_priceexport.moc"
