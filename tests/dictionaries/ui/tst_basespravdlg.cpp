// The dictionary framework, shown through small dictionaries on the private server: the
// failing open, pick mode, the commands and their keys, editing and deleting.
#include "../dictfixture.h"
#include "catalogue/ui/producerdlg.h"
#include "db/dataset.h"
#include "dictionaries/ui/grpproviderdlg.h"
#include "dictionaries/ui/markupdlg.h"
#include "modal.h"
#include "recordingprompts.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::DictFixture;
using velmar::test::RecordingPrompts;
using velmar::test::WhenShown;

namespace {

// The button a tool bar shows for an action.
QWidget* Button(QToolBar* bar, QAction* action)
{
    // widgetForAction returns the button the bar made for the action. The pick test uses it to
    // check visibility.
    return bar->widgetForAction(action);
}

// Sends each character as a key event rather than calling setText, so the edit receives the text
// as typing.
void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

}  // namespace

class TestBaseSpravDlg : public QObject {
    Q_OBJECT

    std::unique_ptr<DictFixture> f_;
    // Records every message box the code shows and supplies queued answers. init clears both lists
    // so each test sees only its own boxes.
    RecordingPrompts prompts_;
    DictFixture& f() { return *f_; }

    int Group(const QString& name, int system = 0)
    {
        // system sets grp_system. The pick test expects a group with 1 never to be listed.
        return f().Insert(u"INSERT INTO grp_provider (name, grp_system) VALUES (%1, %2)"_s.arg(SqlQuote(name)).arg(system));
    }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<DictFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        f().Reset();
        prompts_.boxes.clear();
        prompts_.answers.clear();
    }

    // A table that cannot be read: one box naming every failing query, and no window.
    void failingOpenShowsOneBoxAndNoWindow_data()
    {
        QTest::addColumn<QStringList>("missing");
        // lines is the number of "ОШИБКА: " entries expected in the single box, one per failing
        // query.
        QTest::addColumn<int>("lines");
        QTest::newRow("markup") << QStringList{u"markup"_s} << 1;
        QTest::newRow("producers and synonyms") << QStringList{u"producers"_s, u"producer_names"_s} << 2;
        QTest::newRow("synonyms only") << QStringList{u"producer_names"_s} << 1;
    }
    void failingOpenShowsOneBoxAndNoWindow()
    {
        QFETCH(QStringList, missing);
        QFETCH(int, lines);
        f().Producer(u"Bosch"_s);
        for (const QString& table : missing)
            f().conn.Execute(u"RENAME TABLE %1 TO gone_%1"_s.arg(table));
        std::unique_ptr<TBaseSpravDlg> dialog;
        // The markup row opens the markup dictionary, and the other rows open the producer
        // dictionary, which reads producers and their synonyms.
        if (missing.first() == u"markup"_s)
            dialog = std::make_unique<TMarkupDlg>(f().conn);
        else
            dialog = std::make_unique<TProducerDlg>(f().conn);
        bool shown = false;
        // If the dialog does show, the flag is set and the dialog rejected so RunDictionary can
        // return.
        const auto watch1 = WhenShown<TBaseSpravDlg>([&](TBaseSpravDlg* d) {
            shown = true;
            d->reject();
        });
        const int result = dialog->RunDictionary();
        // The tables are renamed back before any check, since a failing QCOMPARE returns at once
        // and would otherwise leave them missing for later tests.
        for (const QString& table : missing)
            f().conn.Execute(u"RENAME TABLE gone_%1 TO %1"_s.arg(table));
        QCOMPARE(result, int(QDialog::Rejected));
        // Gives any queued show event time to run, so a late window would still set shown.
        QTest::qWait(50);
        QVERIFY(!shown);
        QCOMPARE(prompts_.boxes.size(), 1);
        const QString text = prompts_.boxes.first().text;
        QVERIFY2(text.startsWith(u"Не могу открыть таблицу!\n\nОШИБКА: "_s), qPrintable(text));
        QCOMPARE(text.count(u"ОШИБКА: "_s), lines);
        QVERIFY(text.endsWith(u'\n'));
        QVERIFY(prompts_.boxes.first().caption.startsWith(u"Ошибка! "_s));
    }

    // Pick mode: the given key's row, or the first row; "Выбрать" hands back the row's
    // key and name, "Отмена" leaves both texts as they were.
    void pick_data()
    {
        QTest::addColumn<QString>("key");     // "beta": Beta's id
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("startsOn");
        QTest::addColumn<QString>("display");  // after the pick
        QTest::newRow("known key") << u"beta"_s << true << u"Beta"_s << u"Beta"_s;
        QTest::newRow("unknown key") << u"999"_s << true << u"Alpha"_s << u"Alpha"_s;
        QTest::newRow("empty key") << QString() << true << u"Alpha"_s << u"Alpha"_s;
        QTest::newRow("cancelled") << u"beta"_s << false << u"Beta"_s << u"unchanged"_s;
    }
    void pick()
    {
        QFETCH(QString, key);
        QFETCH(bool, choose);
        QFETCH(QString, startsOn);
        QFETCH(QString, display);
        Group(u"Alpha"_s);
        const int beta = Group(u"Beta"_s);
        Group(u"Aaa system"_s, 1);
        // The marker "beta" becomes Beta's real id, which is only known after the insert.
        if (key == u"beta"_s)
            key = QString::number(beta);
        const QString keyBefore = key;
        QString shown = u"unchanged"_s;
        TGrpProviderDlg dialog(f().conn);
        QString startRow;
        bool selectShown = false;
        bool closeShown = true;
        int rows = 0;
        // Reads the dialog's state at the moment it appears, then clicks OK or Cancel in the
        // select panel.
        const auto watch2 = WhenShown<TGrpProviderDlg>([&](TGrpProviderDlg* d) {
            startRow = d->MainQuery()->Text(u"name"_s);
            rows = d->MainQuery()->RowCount();
            selectShown = d->SelectPanel()->isVisible();
            closeShown = Button(d->ToolBar(), d->cmClose())->isVisible();
            auto* button = d->SelectPanel()->findChild<QPushButton*>(choose ? u"OkBtn"_s : u"CancelBtn"_s);
            QVERIFY(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        });
        const int result = dialog.PickFromDictionary(nullptr, &key, &shown);
        QCOMPARE(result, int(choose ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(startRow, startsOn);
        // Three groups were inserted, but the one with grp_system 1 is left out, so two rows
        // remain.
        QCOMPARE(rows, 2);  // the system group is never listed
        QVERIFY(selectShown);
        // The close button is hidden in pick mode, where the select panel's buttons end the
        // dialog.
        QVERIFY(!closeShown);
        QCOMPARE(shown, display);
        if (choose)
            QCOMPARE(key, f().Value(u"SELECT grpprov_id FROM grp_provider WHERE name = "_s + SqlQuote(display)));
        else
            QCOMPARE(key, keyBefore);
        // After PickFromDictionary returns, the dialog's main query is closed.
        QVERIFY(!dialog.MainQuery()->IsOpen());
        QVERIFY(prompts_.boxes.isEmpty());
    }

    // An empty list offers nothing to choose: "Выбрать" is off, and a forced OK still
    // hands back nothing.
    void pickFromEmptyList()
    {
        TGrpProviderDlg dialog(f().conn);
        QString key = u"7"_s;
        QString shown = u"before"_s;
        bool okEnabled = true;
        const auto watch3 = WhenShown<TGrpProviderDlg>([&](TGrpProviderDlg* d) {
            okEnabled = d->SelectPanel()->findChild<QPushButton*>(u"OkBtn"_s)->isEnabled();
            // A double click on the empty grid must not close the dialog. Calling accept directly
            // then stands in for the forced OK.
            QTest::mouseDClick(d->Grid()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
            QVERIFY(d->isVisible());
            d->accept();
        });
        QCOMPARE(dialog.PickFromDictionary(nullptr, &key, &shown), int(QDialog::Rejected));
        QVERIFY(!okEnabled);
        QCOMPARE(key, u"7"_s);
        QCOMPARE(shown, u"before"_s);
    }

    // A double click on a row picks it.
    void doubleClickPicks()
    {
        Group(u"Alpha"_s);
        Group(u"Beta"_s);
        TGrpProviderDlg dialog(f().conn);
        QString key;
        QString shown;
        const auto watch4 = WhenShown<TGrpProviderDlg>([&](TGrpProviderDlg* d) {
            QTableView* grid = d->Grid();
            // The second row's rectangle is clicked once to select the row, then double-clicked to
            // pick it.
            const QRect second = grid->visualRect(grid->model()->index(1, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, second.center());
        });
        QCOMPARE(dialog.PickFromDictionary(nullptr, &key, &shown), int(QDialog::Accepted));
        QCOMPARE(shown, u"Beta"_s);
    }

    // The command states: an empty table may only be added to.
    void emptyTableStates()
    {
        // With the markup table empty, only adding is enabled.
        TMarkupDlg dialog(f().conn);
        bool add = false;
        bool edit = true;
        bool del = true;
        const auto watch5 = WhenShown<TMarkupDlg>([&](TMarkupDlg* d) {
            add = d->cmAdd()->isEnabled();
            edit = d->cmEdit()->isEnabled();
            del = d->cmDel()->isEnabled();
            d->reject();
        });
        QCOMPARE(dialog.RunDictionary(), int(QDialog::Rejected));
        QVERIFY(add);
        QVERIFY(!edit);
        QVERIFY(!del);
        QCOMPARE(dialog.windowTitle(), u"Наценки"_s);
    }

    // Insert, F4 and Delete on the grid do what the buttons do; a number that is not one
    // keeps the record dialog open with a box; the delete asks first.
    void keysAddEditDelete()
    {
        TMarkupDlg dialog(f().conn);
        QStringList captions;
        const auto watch6 = WhenShown<TMarkupDlg>([&](TMarkupDlg* d) {
            // The window is activated and the test waits for it, so the key clicks that follow
            // reach the focused grid.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            QVERIFY(d->Grid()->hasFocus());
            // Insert: a new markup, its percent typed wrongly first.
            const auto watch7 = WhenShown<TNewForm>([&](TNewForm* form) {
                captions << form->windowTitle();
                Type(form->findChild<QLineEdit*>(u"NAME"_s), u"Розница"_s);
                Type(form->findChild<QLineEdit*>(u"PERCENT"_s), u"12,5%"_s);
                QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
                QVERIFY(form->isVisible());
                Type(form->findChild<QLineEdit*>(u"PERCENT"_s), u"12,5"_s);
                QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
            });
            // The Insert key adds a row through that record dialog.
            QTest::keyClick(d->Grid(), Qt::Key_Insert);
            QCOMPARE(d->MainQuery()->RowCount(), 1);
            // F4: the same row, renamed.
            const auto watch8 = WhenShown<TNewForm>([&](TNewForm* form) {
                QCOMPARE(form->findChild<QLineEdit*>(u"PERCENT"_s)->text(), u"12,5"_s);
                // The apostrophe checks that the edited name is quoted when it is written.
                Type(form->findChild<QLineEdit*>(u"NAME"_s), u"O'Brien"_s);
                QTest::mouseClick(form->OkBtn(), Qt::LeftButton);
            });
            QTest::keyClick(d->Grid(), Qt::Key_F4);
            // Delete: "Нет" first, then "Да".
            prompts_.answers = {id::No};
            QTest::keyClick(d->Grid(), Qt::Key_Delete);
            QCOMPARE(d->MainQuery()->RowCount(), 1);
            prompts_.answers = {id::Yes};
            QTest::keyClick(d->Grid(), Qt::Key_Delete);
            QCOMPARE(d->MainQuery()->RowCount(), 0);
            QVERIFY(!d->cmEdit()->isEnabled());
            d->reject();
        });
        dialog.RunDictionary();
        // Only the Insert watcher records captions, so the list holds one title.
        QCOMPARE(captions, QStringList{u"Редакция наценки"_s});
        // Three boxes are expected: the percent error and the two delete confirmations. Only the
        // first confirmation is checked in detail.
        QCOMPARE(prompts_.boxes.size(), 3);
        QVERIFY2(prompts_.boxes[0].text.startsWith(u"Поле \"Процент (%)\": ожидается число"_s),
                 qPrintable(prompts_.boxes[0].text));
        QVERIFY(prompts_.boxes[0].caption.startsWith(u"Ошибка! "_s));
        QCOMPARE(prompts_.boxes[1].text, u"Вы уверены, что хотите удалить запись?"_s);
        QCOMPARE(prompts_.boxes[1].caption, u"Удаление записи"_s);
        // A yes/no question whose default is the second button, "Нет".
        QCOMPARE(prompts_.boxes[1].flags, mb::YesNo | mb::IconQuestion | mb::DefButton2);
        QCOMPARE(f().Count(u"markup"_s), 0);
    }

    // A cancelled record dialog writes nothing.
    void cancelledEditWritesNothing()
    {
        f().conn.Execute(u"INSERT INTO markup (name, percent) VALUES ('Опт', 5)"_s);
        TMarkupDlg dialog(f().conn);
        const auto watch9 = WhenShown<TMarkupDlg>([&](TMarkupDlg* d) {
            const auto watch10 = WhenShown<TNewForm>([&](TNewForm* form) {
                Type(form->findChild<QLineEdit*>(u"NAME"_s), u"Другое"_s);
                QTest::mouseClick(form->CancelBtn(), Qt::LeftButton);
            });
            // Triggering the action directly opens the same record dialog. After Cancel the
            // dataset must be back in Browse state.
            d->cmEdit()->trigger();
            QCOMPARE(d->MainQuery()->State(), TDataSet::TState::Browse);
            d->reject();
        });
        dialog.RunDictionary();
        // The stored percent 5 reads back as "5.00", unchanged by the cancelled rename.
        QCOMPARE(f().Column(u"SELECT CONCAT(name, ' ', percent) FROM markup"_s), u"Опт 5.00"_s);
    }
};

QTEST_MAIN(TestBaseSpravDlg)
#include "tst_basespravdlg.moc"
