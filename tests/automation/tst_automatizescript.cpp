// The script of a scheduled run: what it runs must read back through the parameter parser
// as the operator chose it, through a real shell; the password stays out of it.
#include "automation/automatize.h"
#include "automation/automatizescript.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;

// Fixture for the script tests: every test writes its scripts, password files, loader and argument
// file into dir_, which exists for the whole test object, so names are chosen per row or reused on
// purpose.
class TestAutomatizeScript : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A stand-in for the loader that writes its arguments, one per line, to $OUT.
    QString FakeLoader()
    {
        // The name holds a blank, so the script's command line only reaches this file if the path
        // is quoted for the shell; an unquoted path would be split into two words.
        const QString path = dir_.filePath(QStringLiteral("fake loader"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        // Each argument the shell passed is printed on a line of its own and the whole loop goes
        // to $OUT, so the test can later count the arguments exactly as the shell split them.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\n");
        f.close();
        // Only the owner's execute bit is needed: the generated script invokes this file by its
        // path, which fails without it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // An unreadable or missing file yields an empty array, so a later comparison fails instead of
    // the test stopping.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Rows cover a double blank and Cyrillic text, single quotes, $HOME and backticks that the
    // shell would expand or split if the parameters were not single-quoted, and an empty login;
    // mode and minutes vary between rows.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("pricelist_id=5") << QStringLiteral("Demo") << QStringLiteral("op") << 0
                               << true << true << 0 << QString();
        QTest::newRow("cyrillic profile with blanks")
            << QStringLiteral("detaillist_id=12") << QStringLiteral("Магазин  Север 2") << QStringLiteral("оператор") << 2
            << false << true << 30 << QStringLiteral("пароль с пробелом");
        QTest::newRow("quotes for the shell")
            << QStringLiteral("updpricelist_id=8,pricelist_id=3") << QStringLiteral("O'Brien's $HOME `x`")
            << QStringLiteral("o'brien") << 1 << true << false << 5 << QStringLiteral("it's $secret");
        QTest::newRow("no login") << QStringLiteral("articlelist_id=4") << QStringLiteral("Demo") << QString() << 0 << true
                                  << true << 0 << QString();
    }
    void roundTrip()
    {
        QFETCH(QString, list);
        QFETCH(QString, profile);
        QFETCH(QString, login);
        QFETCH(int, mode);
        QFETCH(bool, confirm);
        QFETCH(bool, close);
        QFETCH(int, minutes);
        QFETCH(QString, password);
        // The aggregate's order is profile, login, mode, confirmation, close, minutes; an empty
        // problem string means the options are accepted, which each row must be before a script is
        // made.
        const TAutomatizeOptions options{profile, login, mode, confirm, close, minutes};
        QCOMPARE(AutomatizeOptionsProblem(options), QString());

        // The data tag goes into the file name, so each row writes its own script and the script
        // path itself contains blanks.
        const QString script = dir_.filePath(QStringLiteral("run ") + QString::fromUtf8(QTest::currentDataTag()) +
                                             QStringLiteral(".sh"));
        QString passwordFile;
        // Without a password no file is made and passwordFile stays empty, which is what makes the
        // command line omit --password-file, as checked further down.
        if (!password.isEmpty()) {
            passwordFile = PasswordFileFor(script, login);
            QCOMPARE(WritePasswordFile(passwordFile, password), QString());
        }
        const QString parameters = AutomatizeParameters(list, options);
        // false overwrites rather than appends, so a rerun of the same row starts from an empty
        // script; an empty error string means success.
        QCOMPARE(WriteAutomatizeScript(script, ScriptCommandLine(FakeLoader(), parameters, passwordFile), false),
                 QString());

        // UTF-8, LF, runnable by its owner only, without the password.
        const QByteArray text = Read(script);
        QVERIFY(text.startsWith("#!/bin/sh\n"));
        QVERIFY(!text.contains('\r'));
        // Decoding with a stateless UTF-8 decoder and encoding back must give the same bytes with
        // no decoder error, which holds only for valid UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QCOMPARE(utf8.decode(text).operator QString().toUtf8(), text);
        QVERIFY(!utf8.hasError());
        // The mask 0x7077 keeps the owner, group and other bits and drops the user bits, which Qt
        // reports for the current user rather than from the file's mode.
        QCOMPARE(QFile::permissions(script) & 0x7077,
                 QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) & 0x7077);
        QVERIFY(!text.contains("password="));
        if (!password.isEmpty()) {
            QVERIFY(!text.contains(password.toUtf8()));
            // The password file holds the password and exactly one LF, nothing more.
            QCOMPARE(Read(passwordFile), password.toUtf8() + '\n');
            QCOMPARE(QFile::permissions(passwordFile) & 0x7077,
                     QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner) & 0x7077);
        }

        // What the shell hands the loader parses back to the chosen values.
        QProcess sh;
        // The system environment is kept so the shell still finds its tools; OUT tells the loader
        // where to write the arguments it received.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString out = dir_.filePath(QStringLiteral("args"));
        env.insert(QStringLiteral("OUT"), out);
        sh.setProcessEnvironment(env);
        sh.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(sh.waitForFinished(10000));
        QCOMPARE(sh.exitCode(), 0);
        // SkipEmptyParts drops the empty piece after the final LF, so args holds only real
        // arguments.
        QStringList args = QString::fromUtf8(Read(out)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!password.isEmpty()) {
            // With a password the first two arguments must be the option and its path, ahead of
            // the parameters.
            QCOMPARE(args.mid(0, 2), (QStringList{QStringLiteral("--password-file"), passwordFile}));
            args = args.mid(2);
        }
        // Exactly one argument remains: the whole parameter line, not split at blanks and with no
        // $ or backtick expanded.
        QCOMPARE(args, QStringList{parameters});
        // The list ids are compared against a parse of the list text alone, so only the options
        // differ between the two objects.
        const Automatize parsed(args);
        const Automatize expected(list);
        QVERIFY(parsed.BadValues().isEmpty());
        QCOMPARE(parsed.priceListIds, expected.priceListIds);
        QCOMPARE(parsed.updateListId, expected.updateListId);
        QCOMPARE(parsed.nomenclatureListId, expected.nomenclatureListId);
        QCOMPARE(parsed.articleListId, expected.articleListId);
        QCOMPARE(parsed.connection, profile);
        QCOMPARE(parsed.login, login);
        // The parsed password is empty because it travels by file and never through the parameter
        // line.
        QCOMPARE(parsed.password, QString());
        QCOMPARE(parsed.nomenclatureMode, mode);
        QCOMPARE(parsed.automaticConfirmation, confirm);
        QCOMPARE(parsed.closeAtEnd, close);
        QCOMPARE(parsed.updateOnlyMinutes, minutes);
        QVERIFY(parsed.IsValid());
    }

    // Names that the parameter line would read back as other names are refused.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("login");
        QTest::newRow("comma") << QStringLiteral("Shop, north") << QStringLiteral("op");
        QTest::newRow("equals") << QStringLiteral("a=b") << QStringLiteral("op");
        QTest::newRow("tilde") << QStringLiteral("shop~1") << QStringLiteral("op");
        QTest::newRow("quote") << QStringLiteral("\"shop\"") << QStringLiteral("op");
        QTest::newRow("none") << QString() << QStringLiteral("op");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("op");
        QTest::newRow("login with blank") << QStringLiteral("Demo") << QStringLiteral("ivan petrov");
        QTest::newRow("login with comma") << QStringLiteral("Demo") << QStringLiteral("op,close=0");
    }
    void refusedNames()
    {
        QFETCH(QString, profile);
        QFETCH(QString, login);
        // Only the two names are set on default options; any non-empty problem string counts as a
        // refusal.
        TAutomatizeOptions options;
        options.profileName = profile;
        options.login = login;
        QVERIFY(!AutomatizeOptionsProblem(options).isEmpty());
    }

    // An existing script keeps its lines and gets the new command at its end; overwritten,
    // it holds only the new one.
    void appendOrOverwrite_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("append");
        QTest::addColumn<QByteArray>("after");
        // CR LF lines come back as LF, and a missing last line end is added before the new command
        // is appended.
        QTest::newRow("append") << QByteArray("#!/bin/sh\n'a' 'x'\n") << true << QByteArray("#!/bin/sh\n'a' 'x'\n'b' 'y'\n");
        QTest::newRow("append, no last line end") << QByteArray("#!/bin/sh\n'a' 'x'") << true
                                                  << QByteArray("#!/bin/sh\n'a' 'x'\n'b' 'y'\n");
        QTest::newRow("append to CR LF lines") << QByteArray("#!/bin/sh\r\n'a' 'x'\r\n") << true
                                               << QByteArray("#!/bin/sh\n'a' 'x'\n'b' 'y'\n");
        QTest::newRow("overwrite") << QByteArray("#!/bin/sh\n'a' 'x'\n") << false << QByteArray("#!/bin/sh\n'b' 'y'\n");
    }
    void appendOrOverwrite()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, append);
        QFETCH(QByteArray, after);
        const QString path = dir_.filePath(QStringLiteral("existing.sh"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(before);
        }
        // The file starts with ReadOther and without ExeOwner, so the check below shows that
        // writing resets the mode to owner read, write and execute only.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // The command is written as given, so after must match it byte for byte.
        QCOMPARE(WriteAutomatizeScript(path, QStringLiteral("'b' 'y'"), append), QString());
        QCOMPARE(Read(path), after);
        QCOMPARE(QFile::permissions(path) & 0x7077,
                 QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) & 0x7077);
    }
};

// A core application is enough here, since no widget is made.
QTEST_GUILESS_MAIN(TestAutomatizeScript)
#include "tst_automatizescript.moc"
