/*
 * Tests the application log. FormatAppLogEntry turns a process id, a time, a heading and a detail
 * into the bytes of one entry, and WriteAppLog appends such entries to the file set by
 * SetLogFileName. ShowErrorBox and ShowMessageBoxTimeout are checked through a recording
 * IOperatorPrompts installed with SetOperatorPrompts. One test reruns this binary with the
 * writerChild slot, so two processes append to the same file at once. cleanup resets the log name
 * and the prompts after every test, because both are process-wide state that a later test would
 * otherwise inherit.
 */
#include "base/applog.h"
#include "base/codepage.h"
#include "base/operatorprompts.h"
#include "base/version.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;

namespace {

// Returns an empty array when the file cannot be opened, so a log that was never written reads as
// empty instead of failing here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records what the engine asked instead of showing it.
class RecordingPrompts : public IOperatorPrompts {
public:
    // Stores every argument for the test to compare and answers Ok, so the code under test goes on
    // as if the operator had pressed Ok; nothing is shown.
    int MessageBox(const QString& text, const QString& caption, unsigned flags, int timeoutMs) override
    {
        this->text = text;
        this->caption = caption;
        this->flags = flags;
        this->timeoutMs = timeoutMs;
        return id::Ok;
    }
    QString text, caption;
    unsigned flags = 0;
    // -1 shows that MessageBox was never called, because every row expects either 0 or 20000.
    int timeoutMs = -1;
};

}  // namespace

// The temporary directory holds every log file these tests write and is removed together with the
// test object.
class TestAppLog : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    // Runs after each test function: an empty name and null prompts undo what the test set, so no
    // test writes into another's file or prompt.
    void cleanup()
    {
        SetLogFileName(QString());
        SetOperatorPrompts(nullptr);
    }

    void entryFormat_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QByteArray>("expected");
        // The header is the pid in upper-case hex, a tab and the time padded to two digits (three
        // for milliseconds), then CRLF; for example, 0x1A2B gives "1A2B" and 9:07:02, 45 ms gives
        // "09:07:02.045".
        const QByteArray head = "1A2B\t05.03.2024 09:07:02.045\r\n";
        // An empty detail still gets its own line: heading CRLF, empty detail CRLF, then the blank
        // CRLF that closes the entry, which gives three CRLFs in a row.
        QTest::newRow("end of run") << QStringLiteral("Завершение приложения.") << QString()
                                    << head + "\xC7\xE0\xE2\xE5\xF0\xF8\xE5\xED\xE8\xE5 "
                                              "\xEF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xFF.\r\n\r\n\r\n";
        // Line breaks inside the heading and the detail are written as given; the lone LF in the
        // detail is not widened to CRLF.
        QTest::newRow("line breaks kept") << QStringLiteral("a\r\nb") << QStringLiteral("SELECT 1\nFROM t")
                                          << head + "a\r\nb\r\nSELECT 1\nFROM t\r\n\r\n";
        // A character the code page cannot hold becomes '?', while letters it does hold become one
        // byte each.
        QTest::newRow("outside the code page") << QStringLiteral("漢") << QStringLiteral("Ёё")
                                               << head + "?\r\n\xA8\xB8\r\n\r\n";
    }
    void entryFormat()
    {
        QFETCH(QString, heading);
        QFETCH(QString, detail);
        QFETCH(QByteArray, expected);
        // Matches the time in the head line of every row.
        const QDateTime time(QDate(2024, 3, 5), QTime(9, 7, 2, 45));
        QCOMPARE(FormatAppLogEntry(0x1A2B, time, heading, detail), expected);
    }

    void appendsAndNamesTheLock()
    {
        const QString path = dir_.filePath(QStringLiteral("velmar.log"));
        SetLogFileName(path);
        // The lock name is the log path with every '/' and '.' removed; for example,
        // "/tmp/x/velmar.log" gives "tmpxvelmarlog".
        QCOMPARE(LogMutexName(), QString(path).remove(QLatin1Char('/')).remove(QLatin1Char('.')));
        WriteAppLog(QStringLiteral("one"), QStringLiteral("1"));
        WriteAppLog(QStringLiteral("two"), QString());
        // The real time of writing is unknown, so the header is matched by pattern, using this
        // process's pid in upper-case hex.
        const QString stamp = QStringLiteral("%1\t\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\r\n")
                                  .arg(QString::number(QCoreApplication::applicationPid(), 16).toUpper());
        // Anchored at both ends, so the file must hold exactly the two entries, in call order,
        // with nothing else.
        const QRegularExpression expected(QStringLiteral("^") + stamp + QStringLiteral("one\r\n1\r\n\r\n") +
                                          stamp + QStringLiteral("two\r\n\r\n\r\n$"));
        // Latin-1 maps every byte to one character, so this ASCII text is compared byte for byte.
        const QString log = QString::fromLatin1(readAll(path));
        QVERIFY2(expected.match(log).hasMatch(), qPrintable(log));
    }

    void unwritableLogDropsTheEntry()
    {
        // Both writes must return quietly: a path in a missing directory cannot be opened, and an
        // empty name means no log is set. Reaching the end is the pass.
        SetLogFileName(dir_.filePath(QStringLiteral("no/such/dir/velmar.log")));
        WriteAppLog(QStringLiteral("lost"), QString());  // no crash, no exception
        SetLogFileName(QString());
        WriteAppLog(QStringLiteral("not named yet"), QString());
    }

    // Error boxes log first; unattended ones close themselves after 20 s.
    void errorBox_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<int>("icon");
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<int>("timeout");
        // The rows expect different flag words, and only the unattended one expects a 20000 ms
        // time-out; the attended box passes 0.
        QTest::newRow("error") << false << int(ErrorIcon::Error) << 0x12010u << 0;
        QTest::newRow("unattended warning") << true << int(ErrorIcon::Warning) << 0x12030u << 20000;
    }
    void errorBox()
    {
        QFETCH(bool, unattended);
        QFETCH(int, icon);
        QFETCH(unsigned, flags);
        QFETCH(int, timeout);
        const QString path = dir_.filePath(QStringLiteral("box.log"));
        // Starts each row from a new file, so the entry read back is the one this row wrote.
        QFile::remove(path);
        SetLogFileName(path);
        RecordingPrompts prompts;
        SetOperatorPrompts(&prompts);
        const QString prefix =
            QStringLiteral("Нажмите CTRL+C чтобы скопировать сообщение об ошибке в буфер обмена");
        ShowErrorBox(prefix, QStringLiteral("нет связи"), unattended, ErrorIcon(icon));
        // The caption is the prefix followed by the version text and BuildDate(), so the expected
        // title follows the build under test.
        const QString title = prefix + QStringLiteral(" Версия Velmar 5.4.0.0 от ") +
                              BuildDate() + QLatin1Char('.');
        QCOMPARE(prompts.caption, title);
        QCOMPARE(prompts.text, QStringLiteral("нет связи"));
        QCOMPARE(prompts.flags, flags);
        QCOMPARE(prompts.timeoutMs, timeout);
        // The box is logged with the caption as heading and the message as detail, both converted
        // with ToCp1251.
        QVERIFY(readAll(path).endsWith(ToCp1251(title) + "\r\n" + ToCp1251(QStringLiteral("нет связи")) +
                                       "\r\n\r\n"));
    }

    // With no prompts installed (cleanup resets them), ShowMessageBoxTimeout answers without
    // showing anything: the id of the default button, or TimedOut when a time-out is given.
    void headlessAnswers_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok") << mb::Ok << 0 << id::Ok;
        QTest::newRow("yes/no") << mb::YesNo << 0 << id::Yes;
        // The first button is the default unless a DefButton flag picks another; for example,
        // YesNoCancel with DefButton3 gives Cancel.
        QTest::newRow("yes/no, no by default") << (mb::YesNo | mb::DefButton2) << 0 << id::No;
        QTest::newRow("yes/no/cancel third") << (mb::YesNoCancel | mb::DefButton3) << 0 << id::Cancel;
        QTest::newRow("ok/cancel second") << (mb::OkCancel | mb::DefButton2) << 0 << id::Cancel;
        // A non-zero time-out takes precedence over the default button and returns TimedOut.
        QTest::newRow("with time-out") << (mb::YesNo | mb::DefButton2) << 30000 << id::TimedOut;
    }
    void headlessAnswers()
    {
        QFETCH(unsigned, flags);
        QFETCH(int, timeout);
        QFETCH(int, answer);
        QCOMPARE(ShowMessageBoxTimeout(QStringLiteral("?"), QStringLiteral("Velmar"), flags, timeout),
                 answer);
    }

    // Two processes appending at once leave only whole entries.
    void twoProcessesWriteWholeEntries()
    {
        // Both children run this same binary, so the shared path reaches them through the
        // environment.
        const QString path = dir_.filePath(QStringLiteral("shared.log"));
        QList<QProcess*> children;
        for (int i = 0; i < 2; ++i) {
            auto* p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VELMAR_TEST_LOG"), path);
            p->setProcessEnvironment(env);
            // The argument makes the child run only the writerChild slot.
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("writerChild")});
            children << p;
        }
        for (QProcess* p : children) {
            // 60 s bounds a child that hangs; a non-zero exit code means a check inside the child
            // failed.
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        qDeleteAll(children);
        const QByteArray log = readAll(path);
        // Each entry is "pid TAB time CR LF heading CR LF detail CR LF CR LF"; the detail is
        // long enough that an unlocked append would tear it.
        const QRegularExpression whole(QStringLiteral(
            "^[0-9A-F]+\\t\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\r\\nentry (\\d+)\\r\\n(x{20000})\\r\\n\\r\\n$"));
        int count = 0;
        qsizetype pos = 0;
        // Splits the file at each "\r\n\r\n". The detail is all 'x' and the heading has no CRLF,
        // so each split point ends exactly one entry.
        while (pos < log.size()) {
            const qsizetype end = log.indexOf("\r\n\r\n", pos);
            // indexOf returns -1 when no terminator follows; an entry cannot end at 0 because it
            // starts with the pid.
            QVERIFY(end > 0);
            const QString entry = QString::fromLatin1(log.mid(pos, end + 4 - pos));
            QVERIFY2(whole.match(entry).hasMatch(), qPrintable(entry.left(200)));
            pos = end + 4;
            ++count;
        }
        // 2 children times 200 entries: no entry may be lost or merged with another.
        QCOMPARE(count, 2 * 200);
    }

    void writerChild()
    {
        const QString path = qEnvironmentVariable("VELMAR_TEST_LOG");
        // In the ordinary run the variable is unset, so the slot passes without writing.
        if (path.isEmpty())
            return;
        SetLogFileName(path);
        const QString detail(20000, QLatin1Char('x'));
        for (int i = 0; i < 200; ++i)
            WriteAppLog(QStringLiteral("entry %1").arg(i), detail);
    }
};

QTEST_GUILESS_MAIN(TestAppLog)
#include "tst_applog.moc"
