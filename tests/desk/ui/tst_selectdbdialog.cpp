/*
 * Tests the database-selection dialog against a profile file, connect.ini, written in CP1251
 * inside a temporary home directory. Each test writes the file, loads a TProfileList, builds a
 * TSelectDBDlg over that list and presses its buttons. Modal editors are driven by WhenShown,
 * which has to be armed before the click that opens them, because that click does not return until
 * the modal dialog closes. init resets the stored settings, the automation object and the selected
 * URL, and cleanup deletes the file, so no test sees state from another. The grid shows profiles
 * sorted by name, while CurrentIndex and list.profiles keep the file's order.
 */
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/codepage.h"
#include "base/error.h"
#include "base/operatorprompts.h"
#include "base/version.h"
#include "db/dbsession.h"
#include "desk/ui/newdatabasedialog.h"
#include "desk/ui/selectdbdialog.h"
#include "site/profilelist.h"

#include "recordingprompts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace velmar;
using velmar::test::RecordingPrompts;

namespace {

// Runs act on the next modal dialog of type D as soon as it is up.
template <typename D>
void WhenShown(std::function<void(D*)> act)
{
    // The timer has no parent and polls every 20 ms. It fires inside the nested event loop of the
    // modal dialog, which is how the action can reach a dialog whose exec has not returned yet.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // activeModalWidget gives the topmost modal widget. qobject_cast yields null for any other
        // type, so polling simply continues until a D is on top.
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // The timer is stopped before act runs, so act runs at most once even if it spins the
            // event loop or opens another modal.
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(20);
}

// Types text into a line edit key by key, Cyrillic included.
void Type(QLineEdit* edit, const QString& text)
{
    // Clears the current text with keystrokes rather than setText, so the editor reacts as it
    // would to an operator's editing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Each character goes out as a key event with Key_unknown and the character as its text, so
    // letters that have no Qt key code, such as Cyrillic ones, are still inserted.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// qFatal stops the whole run when a widget name is wrong, instead of handing back a null pointer
// that a later call would dereference.
template <typename W = QWidget>
W* Find(const QWidget* parent, const char* name)
{
    W* w = parent->findChild<W*>(QLatin1String(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

// The settings store where the dialog keeps LastSelection; init clears it before every test.
QSettings Store()
{
    return QSettings(QStringLiteral("Norvex"), QStringLiteral("Velmar"));
}

}  // namespace

// home_ lives as long as the test object and serves as the program's home, so connect.ini is
// created and read only inside the temporary directory.
class TestSelectDBDlg : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    QString path() const { return home_.filePath(QStringLiteral("connect.ini")); }
    void write(const QString& text)
    {
        QFile f(path());
        // QVERIFY inside a helper returns only from write. The test is already marked as failed,
        // but the calling test goes on running.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ToCp1251(text));
    }
    // A file that is missing or cannot be opened reads as an empty string, so comparing against
    // "before" also covers the case where no file exists.
    QString read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
    }
    // Two profiles written "Url" first; the grid shows them sorted by name.
    void writeTwo() { write(QStringLiteral("Url\tname\r\nb.example\tБета\r\na.example\tАльфа\r\n")); }

    // Reads column 0 of the grid's model row by row, which is the sorted order the operator sees,
    // not the order of the file.
    static QStringList gridNames(const TSelectDBDlg& dialog)
    {
        const auto* grid = Find<QTableView>(&dialog, "profileGrid");
        QStringList names;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            names << grid->model()->index(row, 0).data().toString();
        return names;
    }

private Q_SLOTS:
    // Test mode keeps QStandardPaths away from the user's real locations, and VELMAR_HOME points
    // the code under test at home_, where write puts connect.ini.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("VELMAR_HOME", home_.path().toLocal8Bit());
    }
    // A fresh Automatize built without arguments stands for an interactive start; automation tests
    // replace it with one that carries parameters.
    void init()
    {
        Store().clear();
        App().automation = std::make_unique<Automatize>();
        DbSession().DBSelectedUrl.clear();
    }
    void cleanup()
    {
        // Removing the file makes a test that writes nothing, such as commandsNeedAProfile, start
        // with no profiles at all.
        QFile::remove(path());
        App().automation.reset();
    }

    void layout()
    {
        writeTwo();
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        // The window title carries the version string, so this comparison has to change whenever
        // the version changes.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Velmar 5.4 - Выбор базы данных"));
        const auto* grid = Find<QTableView>(&dialog, "profileGrid");
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Интернет-магазин"));
        QCOMPARE(gridNames(dialog), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Бета")}));
        QVERIFY(Find<QPushButton>(&dialog, "connectButton")->isDefault());
        // The first profile of the file is current, wherever the sorting shows it.
        QCOMPARE(dialog.CurrentIndex(), 0);
        // Profile 0 is Бета, the first line of the file, although the grid's row 0 shows Альфа.
        QCOMPARE(list.profiles[0].name, QStringLiteral("Бета"));
    }

    // Columns read as "Url", "name" are written back "name", "Url" after an edit.
    void editWritesTheFileBack()
    {
        writeTwo();
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        // Index 0 means the file's first profile, Бета, which is the one the editor is expected to
        // open with.
        dialog.SetCurrentIndex(0);
        WhenShown<TNewDatabaseDlg>([](TNewDatabaseDlg* editor) {
            QCOMPARE(editor->windowTitle(), QStringLiteral("Подключение"));
            QCOMPARE(Find<QLineEdit>(editor, "nameEdit")->text(), QStringLiteral("Бета"));
            Type(Find<QLineEdit>(editor, "nameEdit"), QStringLiteral("Гамма"));
            Find<QPushButton>(editor, "okButton")->click();
        });
        Find<QPushButton>(&dialog, "editButton")->click();
        // After the edit the header is written name first, and the profiles keep their file order,
        // with only the edited one renamed.
        QCOMPARE(read(), QStringLiteral("name\tUrl\r\nГамма\tb.example\r\nАльфа\ta.example\r\n"));
        // The grid sorts again after the rename, so Гамма now follows Альфа.
        QCOMPARE(gridNames(dialog), (QStringList{QStringLiteral("Альфа"), QStringLiteral("Гамма")}));
    }

    void add_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    // The editor opens with default values for a new profile. Only the URL is typed, so the
    // default name is what gets stored.
    void add()
    {
        QFETCH(bool, confirm);
        writeTwo();
        const QString before = read();
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        WhenShown<TNewDatabaseDlg>([confirm](TNewDatabaseDlg* editor) {
            QCOMPARE(editor->Profile(), (TProfile{QStringLiteral("Новое название"), QStringLiteral("website.url")}));
            Type(Find<QLineEdit>(editor, "urlEdit"), QStringLiteral("new.example"));
            Find<QPushButton>(editor, confirm ? "okButton" : "cancelButton")->click();
        });
        Find<QPushButton>(&dialog, "addButton")->click();
        if (confirm) {
            // A confirmed add appends the new profile at the end of the file and makes it current.
            QCOMPARE(read(), QStringLiteral("name\tUrl\r\nБета\tb.example\r\nАльфа\ta.example\r\n"
                                            "Новое название\tnew.example\r\n"));
            QCOMPARE(list.profiles[dialog.CurrentIndex()].name, QStringLiteral("Новое название"));
        } else {
            // A cancelled add leaves both the file and the in-memory list exactly as they were.
            QCOMPARE(read(), before);
            QCOMPARE(list.profiles.size(), 2);
        }
        // In both cases the grid shows one row per profile in the list.
        QCOMPARE(gridNames(dialog).size(), list.profiles.size());
    }

    void editorWantsNameAndAddress()
    {
        // The editor is built directly and never shown, so the enabled state of OK can be checked
        // synchronously after each setText.
        TNewDatabaseDlg editor(TProfile{QStringLiteral("Shop"), QStringLiteral("shop.example")});
        auto* ok = Find<QPushButton>(&editor, "okButton");
        QVERIFY(ok->isEnabled());
        // A name made only of blanks counts as empty and disables OK, and so does an empty URL.
        Find<QLineEdit>(&editor, "nameEdit")->setText(QStringLiteral("   "));
        QVERIFY(!ok->isEnabled());
        Find<QLineEdit>(&editor, "nameEdit")->setText(QStringLiteral("x"));
        Find<QLineEdit>(&editor, "urlEdit")->clear();
        QVERIFY(!ok->isEnabled());
        QCOMPARE(Find<QLineEdit>(&editor, "urlEdit")->maxLength(), 64);
    }

    // The file separates fields with tabs, so a name holding a tab cannot be written. The test
    // expects one error box, an unchanged file and the old name still in memory.
    void editThatCannotBeWritten()
    {
        writeTwo();
        const QString before = read();
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        // The prompts object must exist before the click, so the error box raised during the edit
        // is recorded and later checked through prompts.boxes.
        RecordingPrompts prompts;
        WhenShown<TNewDatabaseDlg>([](TNewDatabaseDlg* editor) {
            Find<QLineEdit>(editor, "nameEdit")->setText(QStringLiteral("a\tb"));
            Find<QPushButton>(editor, "okButton")->click();
        });
        Find<QPushButton>(&dialog, "editButton")->click();
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes[0].caption, QStringLiteral("Ошибка! ") + VersionLine());
        QVERIFY(prompts.boxes[0].text.startsWith(QStringLiteral("Не могу записать данные!\nОШИБКА: ")));
        QCOMPARE(read(), before);
        QCOMPARE(list.profiles[0].name, QStringLiteral("Бета"));
    }

    void remove_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << id::Yes;
        QTest::newRow("no") << id::No;
    }
    // Index 1 is Альфа, the file's second profile. The preset answer is returned to the
    // confirmation box, and only Yes rewrites the file without that profile.
    void remove()
    {
        QFETCH(int, answer);
        writeTwo();
        const QString before = read();
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        dialog.SetCurrentIndex(1);
        RecordingPrompts prompts;
        prompts.answers = {answer};
        Find<QPushButton>(&dialog, "deleteButton")->click();
        QCOMPARE(prompts.boxes.size(), 1);
        QCOMPARE(prompts.boxes[0].text, QStringLiteral("Вы уверены, что хотите удалить запись?"));
        QCOMPARE(prompts.boxes[0].caption, QStringLiteral("Удаление"));
        QCOMPARE(prompts.boxes[0].flags, mb::YesNo | mb::DefButton2 | mb::IconQuestion);
        QCOMPARE(read(), answer == id::Yes ? QStringLiteral("name\tUrl\r\nБета\tb.example\r\n") : before);
    }

    // No file is written, so the list starts empty and only "add" may be enabled.
    void commandsNeedAProfile()
    {
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        const auto enabled = [&] {
            return QList<bool>{Find<QPushButton>(&dialog, "connectButton")->isEnabled(),
                               Find<QPushButton>(&dialog, "editButton")->isEnabled(),
                               Find<QPushButton>(&dialog, "deleteButton")->isEnabled()};
        };
        QCOMPARE(enabled(), (QList<bool>{false, false, false}));
        QVERIFY(Find<QPushButton>(&dialog, "addButton")->isEnabled());
        // Accepting the editor's defaults adds one profile, which enables the three commands that
        // act on a current profile.
        WhenShown<TNewDatabaseDlg>([](TNewDatabaseDlg* editor) { Find<QPushButton>(editor, "okButton")->click(); });
        Find<QPushButton>(&dialog, "addButton")->click();
        QCOMPARE(enabled(), (QList<bool>{true, true, true}));
        RecordingPrompts prompts;
        prompts.answers = {id::Yes};
        Find<QPushButton>(&dialog, "deleteButton")->click();
        QCOMPARE(enabled(), (QList<bool>{false, false, false}));
        // Deleting the last profile still writes the header line.
        QCOMPARE(read(), QStringLiteral("name\tUrl\r\n"));
    }

    void connectTakesTheCurrentProfile()
    {
        writeTwo();
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        // Index 1 is Альфа, so its URL, its name and the LastSelection setting are what connecting
        // must record.
        dialog.SetCurrentIndex(1);
        Find<QPushButton>(&dialog, "connectButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(DbSession().DBSelectedUrl, QStringLiteral("a.example"));
        QCOMPARE(App().automation->chosenProfileName, QStringLiteral("Альфа"));
        QCOMPARE(Store().value(QStringLiteral("LastSelection")).toString(), QStringLiteral("Альфа"));
    }

    void lastSelectionIsCurrentOnOpening()
    {
        writeTwo();
        // The stored name is in capitals. Matching it to Альфа, index 1, shows that the comparison
        // ignores case.
        Store().setValue(QStringLiteral("LastSelection"), QStringLiteral("АЛЬФА"));
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        QCOMPARE(dialog.CurrentIndex(), 1);
    }

    void doubleClick_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("edits");
        QTest::newRow("plain: connects") << Qt::KeyboardModifiers(Qt::NoModifier) << false;
        QTest::newRow("with CTRL: edits") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    }
    void doubleClick()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, edits);
        writeTwo();
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        // Waiting for exposure makes sure the grid is laid out, so visualRect gives a real spot
        // for the mouse events.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* grid = Find<QTableView>(&dialog, "profileGrid");
        bool edited = false;
        if (edits) {
            // The watcher is armed only for the Ctrl case, where the editor opens modally.
            // Rejecting it leaves the dialog open and no URL selected.
            WhenShown<TNewDatabaseDlg>([&edited](TNewDatabaseDlg* editor) {
                edited = editor->Profile().name == QStringLiteral("Альфа");
                editor->reject();
            });
        }
        // The grid's first row is "Альфа", the file's second profile.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, modifiers, grid->visualRect(grid->model()->index(0, 0)).center());
        QCOMPARE(edited, edits);
        // A plain double click connects and closes the dialog, while a Ctrl double click only
        // edits and leaves the dialog visible.
        QCOMPARE(dialog.isVisible(), edits);
        QCOMPARE(DbSession().DBSelectedUrl, edits ? QString() : QStringLiteral("a.example"));
    }

    // An unattended run that names a profile (a blank written as "~") connects by itself
    // after a second.
    void automationConnects()
    {
        write(QStringLiteral("name\tUrl\r\nFirst\tfirst.example\r\nSecond One\tsecond.example\r\n"));
        // "second~one" is expected to match "Second One": the match ignores case and reads "~" as
        // a blank.
        App().automation = std::make_unique<Automatize>(QStringLiteral("pricelist_id=3,connection=second~one"));
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        QElapsedTimer clock;
        clock.start();
        // exec shows the dialog and returns once the automatic connect accepts it. The elapsed
        // time of at least 900 ms checks the delay of about a second.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(clock.elapsed() >= 900);
        QCOMPARE(DbSession().DBSelectedUrl, QStringLiteral("second.example"));
        QCOMPARE(App().automation->chosenProfileName, QStringLiteral("Second One"));
    }

    // An unknown profile leaves the choice to the operator and ends the unattended run.
    void automationWithUnknownProfile()
    {
        writeTwo();
        App().automation = std::make_unique<Automatize>(QStringLiteral("pricelist_id=3,connection=Nowhere"));
        // runInProgress is set first, so the assertions below show that the dialog cleared it
        // after finding no matching profile.
        App().automation->runInProgress = true;
        TProfileList list;
        list.Load();
        TSelectDBDlg dialog(list);
        dialog.show();
        // The wait is longer than the one-second delay of the automatic connect, so a connect that
        // fired anyway would have hidden the dialog by now.
        QTest::qWait(1500);
        QVERIFY(dialog.isVisible());
        QVERIFY(!App().automation->HasConnection());
        QVERIFY(!App().automation->runInProgress);
    }

    void showProfileDialog_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("no profile file") << true;
        QTest::newRow("profile file unreadable") << false;
    }
    void showProfileDialog()
    {
        QFETCH(bool, readable);
        if (!readable) {
            // A directory at the file's path makes opening it fail. ShowProfileDialog must throw
            // TError, and the directory is removed again so that cleanup deals with a path that is
            // no longer there.
            QVERIFY(QDir().mkdir(path()));
            QVERIFY_THROWS_EXCEPTION(TError, ShowProfileDialog());
            QVERIFY(QDir().rmdir(path()));
            return;
        }
        // No file was written for this row, so the dialog opens with an empty grid; rows stays -1
        // if the dialog never appears.
        int rows = -1;
        WhenShown<TSelectDBDlg>([&rows](TSelectDBDlg* dialog) {
            rows = Find<QTableView>(dialog, "profileGrid")->model()->rowCount();
            Find<QPushButton>(dialog, "closeButton")->click();
        });
        QCOMPARE(ShowProfileDialog(), int(QDialog::Rejected));
        QCOMPARE(rows, 0);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot. The moc include
// is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSelectDBDlg)
#include "tst_selectdbdialog.moc"
