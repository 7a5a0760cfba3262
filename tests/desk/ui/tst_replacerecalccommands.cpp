// The two numbering commands of the main window and the plain producer list they pick from.
#include "../../catalogue/mergefixture.h"
#include "catalogue/replacerecalcthread.h"
#include "catalogue/ui/producerpickdialog.h"
#include "db/dbsession.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/replacerecalccommands.h"
#include "loading/ui/progresswindow.h"
#include "widgets/commandset.h"
#include "recordingprompts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::MergeFixture;
using velmar::test::RecordingPrompts;

namespace {

// Scans the top-level widgets for the first progress window; it returns nullptr when no run is
// showing one.
TProcessRepForm* ProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<TProcessRepForm*>(w))
            return form;
    }
    return nullptr;
}

QString LabelText(QWidget* window, const char* name)
{
    const auto* label = window->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : u"<none>"_s;
}

}  // namespace

class TestReplaceRecalcCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<MergeFixture> f_;
    // A temporary home directory, so templates copied for the test land under it and vanish with
    // it.
    std::unique_ptr<QTemporaryDir> home_;
    RecordingPrompts prompts_;

    MergeFixture& f() { return *f_; }

    // A chain a -> b of a new producer, not numbered yet.
    int Chain(const QString& producer)
    {
        // Creates the producer, two of its parts A and B, and a replacement from A to B.
        const int prd = f().Producer(producer);
        f().Replacement(f().Part(prd, u"A"_s), f().Part(prd, u"B"_s));
        return prd;
    }

    // Graph numbers of all replacements, in insertion order, compared as a comma-joined string; 0
    // means not numbered yet.
    QString Numbers() { return f().Column(u"SELECT graph_num FROM detail_replace ORDER BY replace_id"_s); }

    // Runs the command and checks what the run shows while it lasts: the caption, the
    // table, a disabled main window; then waits until the window has gone.
    void RunAndWatch(TCommandSet& commands, const QString& name, QMainWindow& window, const QString& caption)
    {
        QVERIFY(commands.Run(name));
        // QPointer becomes null when the progress window is deleted, which is how the end of the
        // run is detected.
        QPointer<TProcessRepForm> progress = ProgressWindow();
        QVERIFY(progress);
        QCOMPARE(progress->windowTitle(), caption);
        QCOMPARE(LabelText(progress, "lblTableName"), u"detail_replace"_s);
        QCOMPARE(LabelText(progress, "lblPricelistName"), QString());
        QCOMPARE(LabelText(progress, "lblFileName"), QString());
        // While the run lasts, the main window is disabled.
        QVERIFY(!window.isEnabled());
        // Waits up to 60 s for the progress window to go.
        QTRY_VERIFY_WITH_TIMEOUT(progress.isNull(), 60000);
        QVERIFY(window.isEnabled());
        // A successful run raises no message; the first one recorded, if any, is printed on
        // failure.
        QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(prompts_.boxes.value(0).text));
    }

private Q_SLOTS:
    void initTestCase()
    {
        f_ = std::make_unique<MergeFixture>();
        home_ = std::make_unique<QTemporaryDir>();
        // The home variable is set before TemplateDir() is asked for, and the shipped *.sql
        // templates are copied into that directory.
        qputenv("VELMAR_HOME", home_->path().toLocal8Bit());
        QVERIFY(QDir().mkpath(TReplaceRecalcThread::TemplateDir()));
        const QDir shipped(QStringLiteral(VELMAR_REPLACE_TEMPLATES_DIR));
        for (const QString& name : shipped.entryList({u"*.sql"_s}, QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(name), TReplaceRecalcThread::TemplateDir() + name));
        // The session's connection is opened on the fixture's database, so commands and checks see
        // the same data.
        DbSession().Connection().Open(f().db.connectionString());
    }
    void cleanupTestCase()
    {
        // The connection closes before the fixture holding its database is released.
        DbSession().Connection().Close();
        qunsetenv("VELMAR_HOME");
        home_.reset();
        f_.reset();
    }
    void init()
    {
        // Each test starts from a reset database and no recorded messages.
        f().Reset();
        prompts_.boxes.clear();
    }

    void fullRunNumbersEveryProducer()
    {
        Chain(u"Bosch"_s);
        Chain(u"Febi"_s);
        QMainWindow window;
        window.show();
        TCommandSet commands;
        DeclareMainCommands(commands);
        QString status;
        // The full run does not use the picker, which here returns no producer; the status
        // callback keeps the last text shown.
        InstallReplaceRecalcCommands(
            commands, DbSession(), &window, [](TDbConnection&, QWidget*) { return std::optional<TProducer>(); },
            [&status](const QString& text) { status = text; });
        QVERIFY(commands.HasHandler(cmd::ReplaceRecalc));
        QVERIFY(commands.HasHandler(cmd::FullReplaceRecalc));
        // Beside "Пересчет замен..." in "Данные".
        QCOMPARE(commands.Declaration(cmd::FullReplaceRecalc)->menu, u"Данные"_s);
        RunAndWatch(commands, cmd::FullReplaceRecalc, window, u"Полный пересчет замен"_s);
        // Each chain gets its own number, in replacement order: 1 for Bosch and 2 for Febi.
        QCOMPARE(Numbers(), u"1,2"_s);
        // What was numbered is said where the operator sees it.
        QVERIFY2(status.startsWith(u"Пересчет замен: цепочек 2, строк 2, время "_s), qPrintable(status));
    }

    void oneProducerAsPicked()
    {
        Chain(u"Bosch"_s);
        const int febi = Chain(u"Febi"_s);
        QMainWindow window;
        window.show();
        TCommandSet commands;
        DeclareMainCommands(commands);
        std::optional<TProducer> pick;
        int asked = 0;
        InstallReplaceRecalcCommands(commands, DbSession(), &window, [&](TDbConnection& connection, QWidget* parent) {
            ++asked;
            // The picker gets the session's connection and the main window.
            return &connection == &DbSession().Connection() && parent == &window ? pick : std::nullopt;
        });

        // A cancelled pick starts nothing.
        QVERIFY(commands.Run(cmd::ReplaceRecalc));
        QCOMPARE(asked, 1);
        QVERIFY(!ProgressWindow());
        QCOMPARE(Numbers(), u"0,0"_s);

        TProducer producer;
        producer.prd_id = febi;
        producer.prd_name = u"Febi"_s;
        pick = producer;
        RunAndWatch(commands, cmd::ReplaceRecalc, window, u"Пересчет замен для производителя Febi"_s);
        // Only Febi's chain is numbered; Bosch's stays 0.
        QCOMPARE(Numbers(), u"0,1"_s);
    }

    void failureIsShownAfterTheWindowHasGone()
    {
        Chain(u"Bosch"_s);
        // Moving template 5.sql aside makes the run fail.
        QVERIFY(QFile::rename(TReplaceRecalcThread::TemplateDir() + u"5.sql"_s,
                              TReplaceRecalcThread::TemplateDir() + u"5.off"_s));
        QMainWindow window;
        window.show();
        TCommandSet commands;
        DeclareMainCommands(commands);
        InstallReplaceRecalcCommands(commands, DbSession(), &window);
        QVERIFY(commands.Run(cmd::FullReplaceRecalc));
        QPointer<TProcessRepForm> progress = ProgressWindow();
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(progress.isNull(), 60000);
        // The template is restored before the checks, because a failing QCOMPARE returns early and
        // would leave it missing for later tests.
        QVERIFY(QFile::rename(TReplaceRecalcThread::TemplateDir() + u"5.off"_s,
                              TReplaceRecalcThread::TemplateDir() + u"5.sql"_s));
        QCOMPARE(prompts_.boxes.size(), 1);
        QVERIFY(prompts_.boxes[0].caption.startsWith(u"Ошибка при выполнении пересчета"_s));
        QVERIFY2(prompts_.boxes[0].text.contains(u"5.sql"_s), qPrintable(prompts_.boxes[0].text));
        QVERIFY(window.isEnabled());
        // The failed run left the single chain unnumbered.
        QCOMPARE(Numbers(), u"0"_s);
    }

    // The plain list: every producer by name, the first one current; Enter takes the
    // current one, Esc none.
    void pickDialogKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("moves");
        QTest::addColumn<QString>("picked");

        QTest::newRow("Enter on the first") << int(Qt::Key_Return) << 0 << u"alpha"_s;
        QTest::newRow("Enter after moving down") << int(Qt::Key_Return) << 2 << u"gamma"_s;
        // Esc after a move still picks nothing.
        QTest::newRow("Esc") << int(Qt::Key_Escape) << 1 << QString();
    }
    void pickDialogKeys()
    {
        QFETCH(int, key);
        QFETCH(int, moves);
        QFETCH(QString, picked);
        // Producers are inserted out of order, so the list's alphabetical, case-insensitive sort
        // is checked, along with one fixed entry that always comes last.
        f().Producer(u"gamma"_s);
        f().Producer(u"Beta"_s);
        f().Producer(u"alpha"_s);
        TProducerPickDialog dialog;
        dialog.Fill(f().conn);
        auto* list = dialog.findChild<QListWidget*>(u"ProducerList"_s);
        QVERIFY(list);
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        QCOMPARE(names, (QStringList{u"alpha"_s, u"Beta"_s, u"gamma"_s, u"Неизветный произв."_s}));
        // The keys are sent from a zero-time timer, so they arrive once Pick() has entered its
        // modal loop.
        QTimer::singleShot(0, &dialog, [&] {
            for (int i = 0; i < moves; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            // Enter or Esc goes to the focused widget, or to the list if nothing has focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : list, Qt::Key(key));
        });
        const std::optional<TProducer> result = dialog.Pick();
        QCOMPARE(result ? result->prd_name : QString(), picked);
        if (result)
            QCOMPARE(result->prd_id, f().Value(u"SELECT prd_id FROM producers WHERE prd_name = '%1'"_s.arg(picked)).toInt());
    }
};

QTEST_MAIN(TestReplaceRecalcCommands)
#include "tst_replacerecalccommands.moc"
