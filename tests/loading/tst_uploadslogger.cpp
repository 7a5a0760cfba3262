/*
 * Checks the upload logger, which reads an [upload_log] section from an ini file and writes one
 * formatted line per finished or aborted load. Each test writes raw ini bytes into a temporary
 * directory, builds the logger through loggerFrom, and then checks either its settings and
 * FormatLine output or the log files it creates. init makes that directory the current one, so log
 * files with relative default names land there. cleanup restores the old directory and deletes
 * every file, so each data row starts empty.
 */
#include "base/codepage.h"
#include "base/inifile.h"
#include "loading/uploadslogger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;

namespace {

// Writes the bytes unchanged as velmar.ini, loads that file through IniFile and builds the logger
// from it. The raw bytes let rows choose their own line endings and code page.
TUploadsLogger loggerFrom(const QTemporaryDir& dir, const QByteArray& ini)
{
    const QString path = dir.filePath(QStringLiteral("velmar.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(ini);
    f.close();
    IniFile file;
    file.Load(path);
    return TUploadsLogger(file);
}

// The shared entry, as the expected lines show: $LIST_ID$ gives 17, $LIST_TYPE$ gives pricelist,
// $FILENAME$ gives the path, $TABLENAME$ gives Лист1 and $NAME$ gives the list's name.
TUploadLogEntry sampleEntry()
{
    return {QStringLiteral("17"), QStringLiteral("pricelist"), QStringLiteral("/data/прайс.xlsx"),
            QStringLiteral("Лист1"), QStringLiteral("Прайс Автодеталь")};
}

}  // namespace

class TestUploadsLogger : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The working directory before init, restored by cleanup so nothing after the test runs inside
    // the temporary directory.
    QString oldCwd_;

private Q_SLOTS:
    void init()
    {
        oldCwd_ = QDir::currentPath();
        // The default log names are relative, so with the temporary directory current they are
        // created inside it.
        QVERIFY(QDir::setCurrent(dir_.path()));
    }
    void cleanup()
    {
        QDir::setCurrent(oldCwd_);
        // Removes velmar.ini and every log but keeps the directory, which dir_ owns for the whole
        // test case.
        for (const QString& f : QDir(dir_.path()).entryList(QDir::Files))
            QFile::remove(dir_.filePath(f));
    }

    // Logging stays off when the section is missing, when the flag is 0 even though a file is
    // named, and when the flag is not a number.
    void switchedOffWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::newRow("no section") << QByteArray("[upload]\r\nDELETE_PRICE_RAW_LIMIT=10\r\n");
        QTest::newRow("off") << QByteArray("[upload_log]\r\nuse_upload_log=0\r\nsuccess_file=s.log\r\n");
        QTest::newRow("not a number") << QByteArray("[upload_log]\r\nuse_upload_log=yes\r\n");
    }
    void switchedOffWritesNothing()
    {
        QFETCH(QByteArray, ini);
        TUploadsLogger logger = loggerFrom(dir_, ini);
        QVERIFY(!logger.Enabled());
        logger.LogSuccess(sampleEntry(), QStringLiteral("Загрузка завершена"), 1000);
        logger.LogError(sampleEntry(), QStringLiteral("Ошибка"), 1000);
        // Only the ini file is left, so neither call created a log.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("velmar.ini")});
    }

    void defaultsWhenSwitchedOn()
    {
        // The section and key are in mixed case, which shows that lookup ignores case; the other
        // settings fall back to the defaults checked below.
        TUploadsLogger logger = loggerFrom(dir_, "[UPLOAD_LOG]\r\nUse_Upload_Log=1\r\n");
        QVERIFY(logger.Enabled());
        QCOMPARE(logger.SuccessFile(), QStringLiteral("success_job.log"));
        QCOMPARE(logger.ErrorFile(), QStringLiteral("aborted_job.log"));
        QCOMPARE(logger.Template(),
                 QStringLiteral("$TIME$ - $MESSAGE$ - $LIST_TYPE$ - $FILENAME$ - $TABLENAME$"));
        // One success and two errors, so the two logs can be told apart by their line counts.
        logger.LogSuccess(sampleEntry(), QStringLiteral("Загрузка завершена"), 0);
        logger.LogError(sampleEntry(), QStringLiteral("Загрузка прервана"), 0);
        logger.LogError(sampleEntry(), QStringLiteral("Загрузка прервана"), 0);
        QFile ok(QStringLiteral("success_job.log")), failed(QStringLiteral("aborted_job.log"));
        QVERIFY(ok.open(QIODevice::ReadOnly));
        QVERIFY(failed.open(QIODevice::ReadOnly));
        // The log is written in Windows-1251, so it is decoded before it is matched.
        const QString line = FromCp1251(ok.readAll());
        // The default template with the time as dd.mm.yyyy hh:mm:ss; the anchors mean the success
        // log holds exactly one CRLF-terminated line.
        QVERIFY2(QRegularExpression(QStringLiteral(
                     "^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - Загрузка завершена - pricelist - "
                     "/data/прайс.xlsx - Лист1\r\n$"))
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
        // Two error calls leave two lines, so the error log is appended to rather than
        // overwritten.
        QCOMPARE(failed.readAll().count("\r\n"), 2);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("no placeholders") << QStringLiteral("fixed text") << true << QStringLiteral("m")
                                         << QStringLiteral("fixed text");
        // Without a data file $FILENAME$ stays literal while $LIST_ID$ still expands.
        QTest::newRow("no data file") << QStringLiteral("$FILENAME$|$LIST_ID$") << false
                                      << QStringLiteral("m") << QStringLiteral("$FILENAME$|17");
        // $NAME$ inside the message expands, but $LIST_ID$ inside it does not, so the message is
        // put in after the list id and before the name.
        QTest::newRow("name inside the message") << QStringLiteral("$MESSAGE$") << true
                                                 << QStringLiteral("список $NAME$")
                                                 << QStringLiteral("список Прайс Автодеталь");
        QTest::newRow("message does not expand earlier ones") << QStringLiteral("$MESSAGE$") << true
                                                              << QStringLiteral("$LIST_ID$")
                                                              << QStringLiteral("$LIST_ID$");
        QTest::newRow("every occurrence") << QStringLiteral("$LIST_TYPE$/$LIST_TYPE$") << true
                                          << QString() << QStringLiteral("pricelist/pricelist");
        QTest::newRow("duration") << QStringLiteral("$DURATION$") << true << QString()
                                  << QStringLiteral("01:02:03");
    }
    void placeholders()
    {
        QFETCH(QString, templ);
        QFETCH(bool, hasFile);
        QFETCH(QString, message);
        QFETCH(QString, line);
        // Here the template is written as UTF-8 with bare LF line endings.
        TUploadsLogger logger =
            loggerFrom(dir_, "[upload_log]\nuse_upload_log=1\ntemplate=" + templ.toUtf8() + "\n");
        TUploadLogEntry entry = sampleEntry();
        if (!hasFile)
            entry.fileName.reset();
        // (1·60+2)·60+3 = 3723 s, that is 3,723,000 ms, which is expected as 01:02:03.
        QString result = logger.FormatLine(entry, message, ((1 * 60 + 2) * 60 + 3) * 1000);
        if (templ == QLatin1String("$DURATION$"))
            result = result.rightJustified(8, QLatin1Char('0'));  // "1:02:03" in some locales
        QCOMPARE(result, line);
    }

    // An ini file kept in Windows-1251 (as on the shop's old machines) reads as well.
    void cp1251Ini()
    {
        // The template bytes are Windows-1251, so the expected Cyrillic text only comes back if
        // the reader decodes that code page.
        TUploadsLogger logger = loggerFrom(
            dir_, "[upload_log]\r\nuse_upload_log=1\r\ntemplate=" + ToCp1251(QStringLiteral("Загрузка $NAME$")) +
                      "\r\n");
        QCOMPARE(logger.FormatLine(sampleEntry(), QString(), 0), QStringLiteral("Загрузка Прайс Автодеталь"));
    }
};

QTEST_GUILESS_MAIN(TestUploadsLogger)
#include "tst_uploadslogger.moc"
