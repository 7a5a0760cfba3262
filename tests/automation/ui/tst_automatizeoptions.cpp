// "Получить параметры ...": the options dialog and the script it writes for the list of the
// focused grid, against the private server.
#include "automation/automatize.h"
#include "automation/ui/automatizeoptionsdialog.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/maindata.h"
#include "desk/ui/automatizeparamscommand.h"
#include "desk/ui/mainform.h"
#include "sessionprompts.h"
#include "settingsstore.h"
#include "testdatabase.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velmar;
using velmar::test::SessionPrompts;
using velmar::test::SiteOf;
using velmar::test::TestDatabase;
using velmar::test::TestSettingsStore;

// Fixture for the options dialog and the script command: each test gets fresh settings,
// configuration, output directory, database, session and automation object in init, and cleanup
// tears them down in reverse order.
class TestAutomatizeOptions : public QObject {
    Q_OBJECT

    QTemporaryDir locks_;
    // Becomes VELMAR_HOME; the written script must set the loader's VELMAR_HOME to this path.
    QTemporaryDir home_;
    // Holds the log and serves as App().TmpDir for the whole case.
    QTemporaryDir tmp_;
    // A new output directory per test, so a script from an earlier test never triggers the
    // "already exists" question.
    std::unique_ptr<QTemporaryDir> out_;
    TestSettingsStore store_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<SessionPrompts> prompts_;
    std::unique_ptr<TDbSession> session_;
    // A second connection used only to insert rows and read their ids back.
    TDbConnection check_;

    int insert(const QString& sql)
    {
        check_.Execute(sql);
        // LAST_INSERT_ID belongs to the connection, so it must be read on check_, the one that ran
        // the INSERT; no value gives 0.
        return check_.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()")).value_or(QString()).toInt();
    }

    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Fills the options dialog once it shows, then presses OK (or Cancel).
    struct TFill {
        QString user;
        QString password;
        int mode = 0;
        int minutes = 0;
        bool ok = true;
        QString note;  // the note the dialog showed
        // The timer keeps firing while the dialog is open, so this flag makes the dialog be filled
        // only once.
        bool shown = false;
    };
    void FillWhenShown(QTimer& poll, TFill& fill)
    {
        // fill is captured by reference, so both it and poll must outlive the call that runs the
        // dialog, which is why tests keep them as locals around RunAutomatizeParams.
        connect(&poll, &QTimer::timeout, this, [&fill] {
            auto* dialog = qobject_cast<TfrmAutomatizeOptions*>(QApplication::activeModalWidget());
            if (!dialog || fill.shown)
                return;
            fill.shown = true;
            fill.note = dialog->findChild<QLabel*>(QStringLiteral("lblNote"))->text();
            dialog->findChild<QLineEdit*>(QStringLiteral("edUser"))->setText(fill.user);
            dialog->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(fill.password);
            // The mode is picked by the radio button's position in findChildren order, so 0 is the
            // first button.
            dialog->findChildren<QRadioButton*>().at(fill.mode)->setChecked(true);
            dialog->findChild<QSpinBox*>(QStringLiteral("edMinutes"))->setValue(fill.minutes);
            // Clicking the button closes the modal dialog and lets RunAutomatizeParams continue.
            dialog->findChild<QPushButton*>(fill.ok ? QStringLiteral("OkBtn") : QStringLiteral("CancelBtn"))->click();
        });
        poll.start(30);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The case stops unless the settings store is private.
        QVERIFY(store_.IsPrivate());
        qputenv("VELMAR_LOCK_DIR", locks_.path().toLocal8Bit());
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
        SetLogFileName(tmp_.filePath(QStringLiteral("velmar.log")));
        // The trailing slash matches the form Start gives TmpDir.
        App().TmpDir = tmp_.path() + QLatin1Char('/');
    }
    void init()
    {
        TestSettingsStore::Clear();
        Config() = TConfig();
        out_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<TestDatabase>();
        check_.Open(db_->connectionString());
        prompts_ = std::make_unique<SessionPrompts>();
        session_ = std::make_unique<TDbSession>();
        session_->SetSiteAuthorizer(SiteOf(*db_));
        App().automation = std::make_unique<Automatize>();
        // The blank in this profile name appears as ~ in the expected parameters.
        App().automation->chosenProfileName = QStringLiteral("Магазин Север");
    }
    void cleanup()
    {
        // Reverse order: the session goes before the prompts it uses and before the database is
        // dropped.
        session_.reset();
        prompts_.reset();
        check_.Close();
        db_.reset();
        out_.reset();
        App().automation.reset();
        TestSettingsStore::Clear();
    }

    // The parameters of the focused grid's list, the operator's options in their order;
    // the password goes into a file of its own beside the script.
    void writesTheScript_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("tail");
        // The tail is the option part after the list ids; confirmation and close come out as 1
        // although the fill sets only user, password, mode and minutes.
        QTest::newRow("price list with password")
            << QStringLiteral("pricelist") << QStringLiteral("op") << QStringLiteral("секрет")
            << QStringLiteral(",connection=Магазин~Север,login=op,mode=1,YES=1,close=1,UpdateOnly=15");
        // An empty password means no password file and no --password-file option.
        QTest::newRow("cross list, password from the environment")
            << QStringLiteral("crosslist") << QStringLiteral("night") << QString()
            << QStringLiteral(",connection=Магазин~Север,login=night,mode=1,YES=1,close=1,UpdateOnly=15");
    }
    void writesTheScript()
    {
        QFETCH(QString, table);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, tail);
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/a.csv')"));
        // The list row refers to the datafile row inserted just before, so the grid has a loaded
        // list to focus.
        const int list = insert(QStringLiteral("INSERT INTO %1 (datafile_id, name) VALUES (%2, 'Список')").arg(table).arg(file));
        TMainForm form(*session_);
        form.Open();
        QVERIFY(form.SelectList(table, list));

        const QString script = out_->filePath(QStringLiteral("nightly.sh"));
        TFill fill;
        fill.user = user;
        fill.password = password;
        fill.mode = 1;
        fill.minutes = 15;
        QTimer poll;
        FillWhenShown(poll, fill);
        // The callable stands for the file chooser and returns the path the operator would pick.
        RunAutomatizeParams(form, [&] { return script; });
        QVERIFY(fill.shown);
        // Price lists are named by pricelist_id, the cross list by crosslist_id.
        const QString ids = (table == QLatin1String("pricelist") ? QStringLiteral("pricelist_id=") : QStringLiteral("crosslist_id=")) +
                            QString::number(list);
        QCOMPARE(fill.note, QStringLiteral("Укажите дополнительные параметры автоматического запуска Velmar для загрузки ") +
                                (table == QLatin1String("pricelist") ? QStringLiteral("Прайса") : QStringLiteral("Кроссов")) +
                                QStringLiteral(" ( ") + ids + QStringLiteral(" )."));
        const QString text = QString::fromUtf8(Read(script));
        QVERIFY2(text.startsWith(QStringLiteral("#!/bin/sh\n")), qPrintable(text));
        // The script ends with the single-quoted parameter line and one LF.
        QVERIFY2(text.endsWith(QLatin1Char('\'') + ids + tail + QStringLiteral("'\n")), qPrintable(text));
        // The loader uses the program directory the desk runs with.
        QVERIFY2(text.contains(QStringLiteral("\nVELMAR_HOME='") + home_.path() + QStringLiteral("' '")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("/velmar-load'")));
        // The password file sits beside the script: script name, dot, login, ".password".
        const QString secret = script + QLatin1Char('.') + user + QStringLiteral(".password");
        QCOMPARE(text.contains(QStringLiteral("--password-file '") + secret + QLatin1Char('\'')), !password.isEmpty());
        QCOMPARE(QFile::exists(secret), !password.isEmpty());
        if (!password.isEmpty()) {
            QVERIFY(!text.contains(password));
            QCOMPARE(QString::fromUtf8(Read(secret)), password + QLatin1Char('\n'));
        }
        // The last box reports the saved script's name.
        QCOMPARE(prompts_->boxes.last().text,
                 QStringLiteral("Пакетный файл для автоматической загрузки сохранен под именем \n\n") + script);
    }

    // Commands for two logins appended to one script keep a password file each; a dialog
    // without a login stays open with the reason.
    void passwordFilePerLogin()
    {
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/a.csv')"));
        const int list = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'x')").arg(file));
        TMainForm form(*session_);
        form.Open();
        QVERIFY(form.SelectList(QStringLiteral("pricelist"), list));
        const QString script = out_->filePath(QStringLiteral("nightly.sh"));
        // Yes to the existing-file question makes the second login's command be appended to the
        // same script.
        prompts_->answer = [](const SessionPrompts::Box& box) {
            return box.text.startsWith(QStringLiteral("Файл уже существует!")) ? int(id::Yes) : int(id::Ok);
        };
        // The slash in the second login is written as %2F in its password file's name, so the file
        // stays beside the script.
        for (const auto& [user, password] : {std::pair{QStringLiteral("anna"), QStringLiteral("first")},
                                             std::pair{QStringLiteral("boris/x"), QStringLiteral("second")}}) {
            TFill fill;
            fill.user = user;
            fill.password = password;
            QTimer poll;
            FillWhenShown(poll, fill);
            RunAutomatizeParams(form, [&] { return script; });
            QVERIFY(fill.shown);
        }
        const QString text = QString::fromUtf8(Read(script));
        QCOMPARE(text.count(QStringLiteral("velmar-load'")), 2);
        QCOMPARE(QString::fromUtf8(Read(script + QStringLiteral(".anna.password"))), QStringLiteral("first\n"));
        QCOMPARE(QString::fromUtf8(Read(script + QStringLiteral(".boris%2Fx.password"))), QStringLiteral("second\n"));
        // After the append the first command still names anna's file, so each login keeps its own.
        QVERIFY(text.contains(QStringLiteral("--password-file '") + script + QStringLiteral(".anna.password'")));

        // Built directly with an empty user name, so pressing OK must be refused.
        TfrmAutomatizeOptions dialog(QStringLiteral("Прайса"), QStringLiteral("pricelist_id=1"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const qsizetype boxes = prompts_->boxes.size();
        dialog.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompts_->boxes.size(), boxes + 1);
        QVERIFY(prompts_->boxes.last().text.startsWith(QStringLiteral("Укажите имя пользователя")));
    }

    // An existing script: Yes appends, No overwrites, Cancel asks for another file.
    void existingScript_data()
    {
        // answer is the reply to the existing-file question, commands the commands expected in the
        // written file, chosen how often a path is asked for.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("commands");
        QTest::addColumn<int>("chosen");
        QTest::newRow("append") << int(id::Yes) << 2 << 1;
        QTest::newRow("overwrite") << int(id::No) << 1 << 1;
        QTest::newRow("another file") << int(id::Cancel) << 1 << 2;
    }
    void existingScript()
    {
        QFETCH(int, answer);
        QFETCH(int, commands);
        QFETCH(int, chosen);
        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/a.csv')"));
        const int list = insert(QStringLiteral("INSERT INTO detaillist (datafile_id, name) VALUES (%1, 'x')").arg(file));
        TMainForm form(*session_);
        form.Open();
        QVERIFY(form.SelectList(QStringLiteral("detaillist"), list));
        const QString existing = out_->filePath(QStringLiteral("old.sh"));
        {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The existing script already holds one command.
            f.write("#!/bin/sh\n'/usr/bin/velmar-load' 'pricelist_id=1,connection=A'\n");
        }
        const QString other = out_->filePath(QStringLiteral("other.sh"));
        prompts_->answer = [answer](const SessionPrompts::Box& box) {
            return box.text.startsWith(QStringLiteral("Файл уже существует!")) ? answer : int(id::Ok);
        };
        TFill fill;
        fill.user = QStringLiteral("op");
        QTimer poll;
        FillWhenShown(poll, fill);
        int asked = 0;
        // The first request returns the existing file and any later one the other; Cancel is what
        // causes a second request.
        RunAutomatizeParams(form, [&] { return ++asked == 1 ? existing : other; });
        QCOMPARE(asked, chosen);
        const QString written = chosen == 1 ? existing : other;
        const QString text = QString::fromUtf8(Read(written));
        QCOMPARE(text.count(QStringLiteral("velmar-load'")), commands);
        QVERIFY(text.contains(QStringLiteral("'detaillist_id=%1,connection=").arg(list)));
        // The first box is the question about the existing file.
        QCOMPARE(prompts_->boxes.first().caption, QStringLiteral("Velmar"));
        QCOMPARE(prompts_->boxes.first().flags, mb::YesNoCancel | mb::IconQuestion);
    }

    // The dialog fits the screen in its middle, no caption is cut, Enter confirms and Esc
    // cancels; the mode is preset from the settings.
    void dialogKeysAndLayout_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void dialogKeysAndLayout()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        // This setting presets the mode, which Options then reports as 2.
        Config().DetaliUpdateMode = 2;
        TfrmAutomatizeOptions dialog(QStringLiteral("Обновление прайса"), QStringLiteral("updpricelist_id=8,pricelist_id=3"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Параметры автоматического запуска Velmar"));
        QCOMPARE(dialog.Options(QStringLiteral("x")).mode, 2);
        const QRect screen = dialog.screen()->availableGeometry();
        const QRect frame = dialog.frameGeometry();
        QVERIFY(screen.contains(frame));
        // Centred horizontally within 2 pixels.
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 2);
        // Labels that wrap may reflow, so only non-wrapping ones must be at least as wide as their
        // size hint.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (!label->wordWrap())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        dialog.findChild<QLineEdit*>(QStringLiteral("edUser"))->setText(QStringLiteral("op"));
        // The key goes to the focused user field; with a user name set, Enter accepts and Esc
        // rejects.
        dialog.findChild<QLineEdit*>(QStringLiteral("edUser"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(dialog.result(), result);
        QVERIFY(!dialog.isVisible());
    }

    // Nothing loadable focused: the error box, no dialog; a profile name that the parameters
    // cannot carry is refused before a file is asked for.
    void refusals()
    {
        TMainForm form(*session_);
        form.Open();
        int asked = 0;
        // Nothing is selected on the freshly opened form, so the error box appears and no path is
        // asked for.
        RunAutomatizeParams(form, [&] { ++asked; return QString(); });
        QCOMPARE(prompts_->boxes.size(), 1);
        QCOMPARE(prompts_->boxes.first().text,
                 QStringLiteral("Чтобы получить параметры автоматической загрузки -\nнеобходимо выделить загруженный "
                                "элемент в списке с прайсами, обновлениями,\nдеталями, кросами или артикулами."));

        const int file = insert(QStringLiteral("INSERT INTO datafile (filename) VALUES ('/srv/a.csv')"));
        const int list = insert(QStringLiteral("INSERT INTO pricelist (datafile_id, name) VALUES (%1, 'x')").arg(file));
        // Reloads the main data so the row inserted after Open can be selected.
        form.OpenMainData();
        QVERIFY(form.SelectList(QStringLiteral("pricelist"), list));
        // A comma in the profile name cannot be carried by the parameters.
        App().automation->chosenProfileName = QStringLiteral("Shop,north");
        TFill fill;
        fill.user = QStringLiteral("op");
        QTimer poll;
        FillWhenShown(poll, fill);
        RunAutomatizeParams(form, [&] { ++asked; return QString(); });
        QVERIFY(fill.shown);
        // The refusal comes after the dialog but before any file is asked for.
        QCOMPARE(asked, 0);
        QVERIFY2(prompts_->boxes.last().text.contains(QStringLiteral("Shop,north")), qPrintable(prompts_->boxes.last().text));
    }
};

// A full application is needed because the tests show widgets.
QTEST_MAIN(TestAutomatizeOptions)
#include "tst_automatizeoptions.moc"
