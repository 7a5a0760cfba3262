/*
 * Runs the dump tool, whose path is VELMAR_DUMP_EXE, as a child process and checks its exit status
 * and output. Dump starts it with the given arguments, can point VELMAR_HOME at a program home,
 * and collects the status and both output streams as UTF-8. A table comes out one row per line
 * with tab-separated cells: --tables lists table names, --table picks one, and --rows limits the
 * rows. Errors go to standard error with status 1, and bad command lines with status 2.
 */
#include "sourcetestsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar::test;

namespace {

struct TRun {
    int exitCode = -1;
    QString out;
    QString err;
};

TRun Dump(const QStringList& arguments, const QString& home = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty home leaves the inherited environment as it is, and the workbook and failure runs
    // rely on that.
    if (!home.isEmpty())
        env.insert(QStringLiteral("VELMAR_HOME"), home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELMAR_DUMP_EXE), arguments);
    // Waits at most 30 seconds for the tool to end.
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

class TestVelmarDump : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstTable()
    {
        // The four rows follow the line of column names F1 to F8. The blank second row still
        // prints its seven tab separators.
        const TRun run = Dump({FixturePath(QStringLiteral("prices.xlsx")), QStringLiteral("--rows"), QStringLiteral("4")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("F1\tF2\tF3\tF4\tF5\tF6\tF7\tF8\n"
                                         "Прайс-лист ООО «Ромашка»\t\t\t\t\t\t\t\n"
                                         "\t\t\t\t\t\t\t\n"
                                         "Код\tНаименование\tЦена\tКол-во\tEAN\tДата\t\t\n"
                                         "A-100\tФильтр масляный\t12.5\t3\t4600210290001\t2024-03-15\t\t\n"));
    }

    void tables_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("out");
        // Names are printed one per line as the reader gives them, the one with a space in quotes.
        QTest::newRow("xls") << QStringLiteral("prices.xls") << QStringLiteral("Прайс$\n'Sheet 1$'\nEmpty$\n");
        // A book once listed as having no tables (status 0, nothing printed).
        QTest::newRow("xls with a chart in a sheet") << QStringLiteral("chart.xls") << QStringLiteral("Данные$\n");
    }
    void tables()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, out);
        const TRun run = Dump({QStringLiteral("--tables"), FixturePath(fixture)});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, out);
    }

    void escapedCells()
    {
        const TRun run = Dump({FixturePath(QStringLiteral("handmade.xlsx")), QStringLiteral("--table"),
                               QStringLiteral("Data$")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.endsWith(QStringLiteral("\nline1\\nline2\t\t\t\t\n")), qPrintable(run.out));
    }

    // Only cells holding one of the four characters are escaped; the rest come out as read.
    void escapedTextCells_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << QByteArray("Filter A-1") << QStringLiteral("Filter A-1");
        QTest::newRow("backslash") << QByteArray("a\\b\\") << QStringLiteral("a\\\\b\\\\");
        // The quotes only delimit the CSV cell, so the line break inside it is kept and written as
        // \r\n escapes.
        QTest::newRow("line break") << QByteArray("\"x\r\ny\"") << QStringLiteral("x\\r\\ny");
        QTest::newRow("tab") << QByteArray("\"x\ty\"") << QStringLiteral("x\\ty");
        // A real backslash before n is doubled, so it cannot be mistaken for an escaped line
        // break.
        QTest::newRow("escape look-alike") << QByteArray("x\\ny") << QStringLiteral("x\\\\ny");
    }
    void escapedTextCells()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QString, out);
        TProgramHome home;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.csv"));
        // Semicolon-separated input comes out tab-separated. The cell appears in two data rows, so
        // both must be escaped the same way.
        WriteFile(file, "a;b\n" + cell + ";2\n" + cell + ";3\n");
        // Text files are read with a program home from TProgramHome, passed through VELMAR_HOME.
        const TRun run = Dump({file}, home.Path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("a\tb\n") + out + QStringLiteral("\t2\n") + out + QStringLiteral("\t3\n"));
    }

    void textFile()
    {
        TProgramHome home;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("t.csv"));
        WriteFile(file, "a;b\n1;2\n");
        const TRun run = Dump({file}, home.Path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("a\tb\n1\t2\n"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << QStringList{QStringLiteral("/nonexistent/x.xlsx")} << 1
                                      << QStringLiteral("Не удаётся скопировать файл");
        QTest::newRow("missing sheet") << QStringList{FixturePath(QStringLiteral("prices.xlsx")), QStringLiteral("--table"),
                                                      QStringLiteral("Нет$")}
                                       << 1 << QStringLiteral("Лист \"Нет$\" не найден");
        QTest::newRow("no file") << QStringList{} << 2 << QStringLiteral("usage");
        // x.xlsx does not exist, yet a non-numeric row count is reported as a usage error with
        // status 2, so the arguments are checked before the file.
        QTest::newRow("bad rows") << QStringList{QStringLiteral("x.xlsx"), QStringLiteral("--rows"), QStringLiteral("x")}
                                  << 2 << QStringLiteral("usage");
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        // Runs without a program home, and compares only the status and a fragment of standard
        // error.
        const TRun run = Dump(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestVelmarDump)
#include "tst_velmardump.moc"
