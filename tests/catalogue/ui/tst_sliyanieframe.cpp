/*
 * Tests the producer-merge UI: the frame with two producer lists and a list of chosen pairs, the
 * dialog that wraps it, the merge page a nomenclature load switches to partway through its server
 * operations, and the interactive merge started behind a progress window. Every test builds its
 * producers through the MergeFixture. Before each test, init resets the fixture and clears the
 * recorded message boxes. In the load test the operations run on their own QThread while the main
 * thread drives the page. The two threads hand off through the page becoming active and the
 * continue button. Widgets are found by object name, so renaming a child in the UI breaks these
 * lookups.
 */
#include "../mergefixture.h"
#include "catalogue/mergenewproducers.h"
#include "catalogue/sliyanieprdthread.h"
#include "catalogue/ui/sliyanieframe.h"
#include "catalogue/ui/sliyanieprddlg.h"
#include "catalogue/ui/startproducermerge.h"
#include "loading/servops.h"
#include "loading/ui/progresswindow.h"
#include "recordingprompts.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::MergeFixture;
using velmar::test::RecordingPrompts;

namespace {

// Collects every item's text in list order, so a comparison with it also checks how the list is
// sorted.
QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Makes the item with exactly this text current. If the text is missing or appears more than once,
// QVERIFY2 records a failure naming the text and returns from this helper only, not from the
// calling test.
void Select(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    list->setCurrentItem(found.first());
}

// Reads the pairs in the list's own order, which is the order in which they were chosen.
QStringList PairTexts(const TPairOfProducersList& pairs)
{
    QStringList texts;
    for (qsizetype i = 0; i < pairs.Count(); ++i)
        texts << pairs.Item(i).DisplayText();
    return texts;
}

}  // namespace

// Drives the merge widgets with real clicks; the fixture lives for the whole run and is reset
// between tests.
class TestSliyanieFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<MergeFixture> f_;
    // Collects the message boxes the code under test shows; the merge test expects exactly one of
    // them.
    RecordingPrompts prompts_;

    // Dereferences without a check, so it may be used only between initTestCase and
    // cleanupTestCase.
    MergeFixture& f() { return *f_; }

    template <typename T>
    static T* Child(QWidget& parent, const char* name)
    {
        // findChild searches recursively and returns null when no child has the name; the tests
        // dereference the result directly, so a renamed widget crashes rather than fails.
        return parent.findChild<T*>(QLatin1String(name));
    }

private Q_SLOTS:
    // One fixture serves the whole run; Reset in init gives each test a fresh state.
    void initTestCase() { f_ = std::make_unique<MergeFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        f().Reset();
        prompts_.boxes.clear();
    }

    void choosingAndUnchoosingPairs()
    {
        f().Producer(u"Zeta"_s);
        f().Producer(u"alpha"_s);
        // Only Beta's id is kept, because it is passed to FillMergeLists as the producer to make
        // current on the left.
        const int beta = f().Producer(u"Beta"_s);
        f().Producer(u"gamma"_s);
        TSliyanieFrame frame;
        QPushButton ok;
        frame.SetOkButton(&ok);
        // false selects the ordinary mode: both lists offer every producer, unlike the load mode
        // tested below.
        QVERIFY(frame.FillMergeLists(f().conn, false, beta));
        auto* left = Child<QListWidget>(frame, "lbxLishnie");
        auto* right = Child<QListWidget>(frame, "lbxSkemslit");
        auto* selected = Child<QListWidget>(frame, "lbxSelected");
        auto* add = Child<QPushButton>(frame, "AddBtn");
        auto* del = Child<QPushButton>(frame, "DelBtn");
        QCOMPARE(Child<QLabel>(frame, "lblLishnie")->text(), u"Лишний производитель:"_s);

        // Sorted by name regardless of case; the placeholder producer 1 is never there.
        const QStringList all{u"alpha"_s, u"Beta"_s, u"gamma"_s, u"Zeta"_s};
        QCOMPARE(Texts(left), all);
        QCOMPARE(Texts(right), all);
        // Beta is current on the left because its id was the third argument.
        QCOMPARE(left->currentItem()->text(), u"Beta"_s);
        // No pair exists yet, so delete and the external OK button start disabled, and add stays
        // disabled until a target is chosen on the right.
        QVERIFY(!add->isEnabled());
        QVERIFY(!del->isEnabled());
        QVERIFY(!ok.isEnabled());

        // Choosing the same producer on both sides must keep add disabled.
        Select(right, u"Beta"_s);
        QVERIFY(!add->isEnabled());  // a producer does not merge into itself
        Select(right, u"alpha"_s);
        QVERIFY(add->isEnabled());
        // Adding removes the superfluous producer Beta from both lists, while the target alpha
        // stays in both.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(Texts(selected), QStringList{u"Beta ---> alpha"_s});
        QCOMPARE(Texts(left), (QStringList{u"alpha"_s, u"gamma"_s, u"Zeta"_s}));
        QCOMPARE(Texts(right), (QStringList{u"alpha"_s, u"gamma"_s, u"Zeta"_s}));
        // OK follows whether at least one pair exists.
        QVERIFY(ok.isEnabled());
        // Nothing stays chosen: a second click cannot add a pair nobody picked.
        QVERIFY(!add->isEnabled());

        // The target stays available: pairs may form a chain, merged in the order chosen.
        Select(left, u"alpha"_s);
        // alpha, the target of the first pair, becomes the superfluous producer of a second pair,
        // so the two pairs form the chain Beta to alpha to gamma.
        Select(right, u"gamma"_s);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(PairTexts(frame.GetMergePairs()), (QStringList{u"Beta ---> alpha"_s, u"alpha ---> gamma"_s}));
        // The pair carries the producer's id as well as its name.
        QCOMPARE(frame.GetMergePairs().Item(0).Superfluous.prd_id, beta);

        // Delete needs a current row in the list of chosen pairs.
        QVERIFY(!del->isEnabled());
        selected->setCurrentRow(0);
        QVERIFY(del->isEnabled());
        // Deleting Beta ---> alpha puts Beta back into both lists at its sorted place and leaves
        // the chained pair in the chosen list.
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(Texts(selected), QStringList{u"alpha ---> gamma"_s});
        QVERIFY(!del->isEnabled());
        QCOMPARE(Texts(left), (QStringList{u"Beta"_s, u"gamma"_s, u"Zeta"_s}));
        QCOMPARE(Texts(right), (QStringList{u"Beta"_s, u"gamma"_s, u"Zeta"_s}));

        // Reading the lists again drops the chosen pairs.
        frame.FillMergeLists(f().conn, false, -1);
        QVERIFY(Texts(selected).isEmpty());
        QVERIFY(!ok.isEnabled());
    }

    // In load mode the left list holds only the producers the load brought, while the right list
    // still offers every producer.
    void loadModeOffersOnlyNewProducersToGo()
    {
        f().Producer(u"Bosch"_s);
        // Only this producer, created with the extra argument 1, is expected on the left below.
        f().Producer(u"BOSCH."_s, 1);
        TSliyanieFrame frame;
        // true switches to load mode, which also changes the caption of the left list.
        QVERIFY(frame.FillMergeLists(f().conn, true, -1));
        QCOMPARE(Child<QLabel>(frame, "lblLishnie")->text(), u"Новые производители:"_s);
        QCOMPARE(Texts(Child<QListWidget>(frame, "lbxLishnie")), QStringList{u"BOSCH."_s});
        // The sort ignores case, so "Bosch" comes before "BOSCH." just as "bosch" comes before
        // "bosch.".
        QCOMPARE(Texts(Child<QListWidget>(frame, "lbxSkemslit")), (QStringList{u"Bosch"_s, u"BOSCH."_s}));
    }

    // The dialog reports Accepted or Rejected from Run and keeps the frame, with its pairs, for
    // the caller to read afterwards.
    void dialogReturnsTheChosenPairs()
    {
        const int s = f().Producer(u"Bosh"_s);
        f().Producer(u"Bosch"_s);
        TSliyaniePrdDlg dialog;
        QCOMPARE(dialog.windowTitle(), u"Слияние производителей"_s);
        auto* ok = Child<QPushButton>(dialog, "OkBtn");
        QCOMPARE(ok->text(), u"Слить"_s);
        QCOMPARE(Child<QPushButton>(dialog, "CancelBtn")->text(), u"Отмена"_s);
        bool okWasDisabled = false;
        // The zero-time timer fires only once Run's event loop is running, so the lambda drives
        // the dialog while Run is still blocked. okWasDisabled records OK's state before any
        // choice and is checked after Run returns.
        QTimer::singleShot(0, &dialog, [&] {
            okWasDisabled = !ok->isEnabled();
            // Run was given s, so Bosh is already current on the left and only the target has to
            // be chosen.
            Select(Child<QListWidget>(dialog, "lbxSkemslit"), u"Bosch"_s);
            QTest::mouseClick(Child<QPushButton>(dialog, "AddBtn"), Qt::LeftButton);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        // Returns only after the lambda's OK click.
        QCOMPARE(dialog.Run(f().conn, s), int(QDialog::Accepted));
        QVERIFY(okWasDisabled);
        QCOMPARE(PairTexts(dialog.Frame().GetMergePairs()), QStringList{u"Bosh ---> Bosch"_s});

        // The second Run reads the lists again, and Cancel makes it return Rejected.
        QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(Child<QPushButton>(dialog, "CancelBtn"), Qt::LeftButton); });
        QCOMPARE(dialog.Run(f().conn, s), int(QDialog::Rejected));
    }

    // The operations of a nomenclature load with the producer from the file, around
    // the merge: the file names two producers the catalogue does not know.
    void loadOffersItsNewProducersOnTheMergePage()
    {
        // Only Bosch is known beforehand, so BOSCH. and Febi from the staging table are the new
        // producers.
        const int bosch = f().Producer(u"Bosch"_s);
        // Drops a staging table left behind by an earlier run before creating it again.
        f().conn.Execute(u"DROP TABLE IF EXISTS upload_session_merge"_s);
        f().conn.Execute(u"CREATE TABLE upload_session_merge (code VARCHAR(50), producer VARCHAR(40)) DEFAULT CHARSET=cp1251"_s);
        // Two detail codes come under BOSCH. and one under Febi.
        f().conn.Execute(u"INSERT INTO upload_session_merge VALUES ('0001', 'BOSCH.'), ('0002', 'BOSCH.'), ('0003', 'Febi')"_s);
        // Adds to producer_names each producer's own name that is not there yet, so the new
        // producers become searchable by name.
        const QString names =
            u"insert into producer_names (prd_id, name) select p.prd_id, p.prd_name from producers p where p.prd_name not in (select name from producer_names)"_s;
        TServOps ops;
        // The operations run in order: reset, add the unknown producers, index their names, merge,
        // then insert the details.
        ops.Add(TServOp(TServOp::ResetNewProducers, QString(), QString()));
        ops.Add(TServOp(TServOp::Statement, u"Обновление списка производителей..."_s,
                        u"insert into producers (prd_name) select distinct pft.producer from upload_session_merge pft where pft.producer not in (select name from producer_names)"_s));
        ops.Add(TServOp(TServOp::Statement, u"Обновление имен производителей для поиска..."_s, names));
        // Runs the hook below. The test expects the hook to switch the form to the merge page and
        // hold the load until ContinueBtn is clicked.
        ops.Add(TServOp(TServOp::MergeProducers, QString(), QString()));
        // Details join producer_names by name, so codes filed under BOSCH. end up with Bosch once
        // the merge has given that name to Bosch.
        ops.Add(TServOp(TServOp::Statement, u"Добавление новых деталей..."_s,
                        u"INSERT INTO detail (code, prd_id) SELECT pft.code, pn.prd_id FROM upload_session_merge pft "
                        "INNER JOIN producer_names pn ON pn.name = pft.producer"_s));

        QWidget mainWindow;
        mainWindow.show();
        // The progress form has a shown main window as its parent.
        TProcessRepForm form(&mainWindow);
        // PlaceOn puts a frame on the form's merge page and returns it; both the hook and the test
        // use that frame.
        TSliyanieFrame* frame = TSliyanieFrame::PlaceOn(form.MergePage());
        form.show();
        TServOpsHooks hooks;
        // Runs on the load thread with the connection the operations pass in.
        hooks.MergeProducers = [&](TDbConnection& c) { MergeNewProducers(c, form, frame, false, {}); };
        QThread* load = QThread::create([&] {
            // TWorkerUse is held for the whole body, so every operation and the commit run under
            // it.
            TDbConnection::TWorkerUse use(f().conn);
            // With autocommit off and one transaction, all operations commit together at the end.
            f().conn.Execute(u"SET AUTOCOMMIT=0"_s);
            f().conn.BeginTransaction();
            ops.Run(f().conn, hooks);
            f().conn.Commit();
        });
        load->start();

        // QTRY_COMPARE processes events until the hook has switched the page.
        QTRY_COMPARE(form.ActivePageName(), u"sliyanie"_s);
        auto* left = Child<QListWidget>(*frame, "lbxLishnie");
        // Only the two names the file brought are offered; Bosch was known already.
        QCOMPARE(Texts(left), (QStringList{u"BOSCH."_s, u"Febi"_s}));
        Select(left, u"BOSCH."_s);
        Select(Child<QListWidget>(*frame, "lbxSkemslit"), u"Bosch"_s);
        QTest::mouseClick(Child<QPushButton>(*frame, "AddBtn"), Qt::LeftButton);
        // Continue lets the held load go on to the detail insert and the commit.
        QTest::mouseClick(Child<QPushButton>(form, "ContinueBtn"), Qt::LeftButton);
        // Waits up to 30 seconds for the operations and the commit to finish.
        QTRY_VERIFY_WITH_TIMEOUT(load->isFinished(), 30000);
        // QThread::create gives the thread no parent, so the test deletes it once it has finished.
        delete load;
        // Turns the form's close guard off before the form is destroyed at the end of scope.
        form.SetCloseGuard(false);

        // The load shows no message box along the way.
        QVERIFY(prompts_.boxes.isEmpty());
        // The merge removed BOSCH. as a producer of its own.
        QCOMPARE(f().Count(u"producers WHERE prd_name = 'BOSCH.'"_s), 0);
        // Both codes filed under BOSCH. now belong to Bosch.
        QCOMPARE(f().Column(u"SELECT code FROM detail WHERE prd_id = %1 ORDER BY code"_s.arg(bosch)), u"0001,0002"_s);
        // BOSCH. remains as a search name of Bosch, so later files naming it resolve to Bosch.
        QCOMPARE(f().Column(u"SELECT name FROM producer_names WHERE prd_id = %1 ORDER BY name"_s.arg(bosch)),
                 u"Bosch,BOSCH."_s);
        // Febi was not paired, so it stays a producer of its own with its detail.
        QCOMPARE(f().Column(u"SELECT p.prd_name FROM detail d JOIN producers p ON p.prd_id = d.prd_id WHERE d.code = '0003'"_s),
                 u"Febi"_s);
        // Removes the staging table so later tests start without it.
        f().conn.Execute(u"DROP TABLE upload_session_merge"_s);
    }

    // StartProducerMerge returns a running thread and puts a progress window, parented to the main
    // window, in front of it.
    void interactiveMergeRunsBehindTheProgressWindow()
    {
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        TPairOfProducersList pairs;
        TProducer superfluous;
        superfluous.prd_id = s;
        TProducer target;
        target.prd_id = t;
        // The pair merges Bosh into Bosch.
        pairs.Add(TPairOfProducers(superfluous, target));

        QWidget mainWindow;
        mainWindow.show();
        // The pairs are moved into the merge, so the local list is not used afterwards.
        TSliyaniePrdThread* thread = StartProducerMerge(&mainWindow, f().conn, std::move(pairs));
        // The spy is connected before the test returns to the event loop.
        QSignalSpy ended(thread, &TSliyaniePrdThread::Ended);
        auto* progress = mainWindow.findChild<TProcessRepForm*>();
        QVERIFY(progress);
        QCOMPARE(progress->windowTitle(), u"Слияние производителей"_s);
        // Label1 is hidden on the progress window in this use.
        QVERIFY(!Child<QLabel>(*progress, "Label1")->isVisible());
        // The main window is disabled while the merge runs.
        QVERIFY(!mainWindow.isEnabled());

        // wait runs the event loop for up to 30 seconds until Ended arrives.
        QVERIFY(ended.wait(30000));
        QVERIFY(mainWindow.isEnabled());
        // The progress window disappears only some time after Ended, so QTRY polls for it.
        QTRY_VERIFY(!mainWindow.findChild<TProcessRepForm*>());
        QCOMPARE(prompts_.boxes.size(), 1);  // the commit question, answered OK
        // The superfluous producer no longer exists after the merge.
        QVERIFY(!f().Exists(s));
    }
};

// QTEST_MAIN creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestSliyanieFrame)
#include "tst_sliyanieframe.moc"
