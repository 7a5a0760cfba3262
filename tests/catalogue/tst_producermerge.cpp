/*
 * Tests the merging of a superfluous producer into a target producer. They cover the lists offered
 * on the merge page, what MergeProducerPair does to parts, crosses, replacements, synonyms, rates
 * and lists, how each run is logged and how a failure is reported, and the lock between copies
 * working on one database. They also drive MergeNewProducers, with a FixedChooser and an
 * AnsweringView standing in for the operator. Each test starts from a MergeFixture emptied in
 * init, and message boxes are recorded by prompts_ rather than shown.
 */
#include "base/config.h"
#include "catalogue/mergechooser.h"
#include "catalogue/mergelists.h"
#include "catalogue/mergenewproducers.h"
#include "catalogue/producermerge.h"
#include "catalogue/producermergelock.h"
#include "loading/progressview.h"
#include "mergefixture.h"
#include "recordingprompts.h"

#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::MergeFixture;
using velmar::test::RecordingPrompts;
using velmar::test::TestDatabase;

namespace {

// Keeps the producers' order, so a QCOMPARE against a QStringList checks both the names and the
// order the lists came in.
QStringList Names(const QList<TProducer>& producers)
{
    QStringList names;
    for (const TProducer& p : producers)
        names << p.prd_name;
    return names;
}

// Only prd_id is filled on either side of each pair, so the merge calls below must work from the
// ids alone; the pairs are added in the order given, which pairsStopAtTheFirstFailure depends on.
TPairOfProducersList Pairs(std::initializer_list<std::pair<int, int>> ids)
{
    TPairOfProducersList pairs;
    for (auto [s, t] : ids) {
        TProducer superfluous;
        superfluous.prd_id = s;
        TProducer target;
        target.prd_id = t;
        pairs.Add(TPairOfProducers(superfluous, target));
    }
    return pairs;
}

// Hands out fixed pairs and records what it was offered.
class FixedChooser : public IMergeChooser {
public:
    // Every TMergeLists offered is appended, so a test can count the offers and inspect what the
    // page would have listed.
    void Offer(const TMergeLists& lists) override { offered.append(lists); }
    TPairOfProducersList GetMergePairs() override { return pairs; }
    QList<TMergeLists> offered;
    TPairOfProducersList pairs;
};

// Answers the merge page at once the way a test says.
class AnsweringView : public TTextProgressView {
public:
    // Called in place of showing the page: it counts the call and at once sets the flags the
    // operator would set, so MergeNewProducers reads the answer as soon as the call returns; with
    // no answer set, neither flag is touched.
    void ShowMergePage() override
    {
        ++mergePages;
        if (answer)
            answer(*this);
    }
    int mergePages = 0;
    std::function<void(IProgressView&)> answer;
};

}  // namespace

class TestProducerMerge : public QObject {
    Q_OBJECT

    std::unique_ptr<MergeFixture> f_;
    // One recorder for the whole class, so its boxes and queued answers must be cleared in init or
    // one test would see another's boxes.
    RecordingPrompts prompts_;

    MergeFixture& f() { return *f_; }
    // Wraps one pair built from ids; loadMode is passed through unchanged, and the result is
    // MergeProducerPair's success flag.
    bool Merge(int s, int t, bool loadMode) { return MergeProducerPair(Pairs({{s, t}}).Item(0), f().conn, loadMode); }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<MergeFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        f().Reset();
        prompts_.boxes.clear();
        prompts_.answers.clear();
        // Tests set Config().DetaliUpdateMode, so the global config is restored to defaults before
        // each test to keep the setting from carrying into the next one.
        Config() = TConfig();
    }

    void listsOfTheInteractiveMerge()
    {
        // A second argument of 1 marks the producer as new; loadModeOffersOnlyNewProducersToGo
        // clears the mark with UPDATE producers SET isnew = 0.
        const int b = f().Producer(u"bosch"_s);
        f().Producer(u"Ajusa"_s);
        f().Producer(u"Champion"_s, 1);
        TMergeLists lists;
        QVERIFY(FillMergeLists(f().conn, false, b, lists));
        QVERIFY(!lists.LoadMode);
        // The placeholder producer 1 is never offered; the names come in the database's order.
        QCOMPARE(Names(lists.Skemslit), (QStringList{u"Ajusa"_s, u"bosch"_s, u"Champion"_s}));
        QCOMPARE(Names(lists.Lishnie), Names(lists.Skemslit));
        QCOMPARE(lists.Preselected, 1);
        QCOMPARE(lists.Lishnie[1].prd_id, b);

        // With id -1 no producer is preselected, and Preselected comes back as -1.
        QVERIFY(FillMergeLists(f().conn, false, -1, lists));
        QCOMPARE(lists.Preselected, -1);
    }

    // In load mode only producers marked new may be chosen to go (Lishnie), while every producer
    // may still be a target (Skemslit).
    void loadModeOffersOnlyNewProducersToGo()
    {
        f().Producer(u"Ajusa"_s);
        const int fresh = f().Producer(u"Febi"_s, 1);
        TMergeLists lists;
        QVERIFY(FillMergeLists(f().conn, true, fresh, lists));
        QVERIFY(lists.LoadMode);
        QCOMPARE(Names(lists.Lishnie), QStringList{u"Febi"_s});
        QCOMPARE(Names(lists.Skemslit), (QStringList{u"Ajusa"_s, u"Febi"_s}));

        f().conn.Execute(u"UPDATE producers SET isnew = 0"_s);
        // Once no producer is new, load mode has nothing to offer: FillMergeLists returns false
        // and empties Lishnie.
        QVERIFY(!FillMergeLists(f().conn, true, -1, lists));
        QVERIFY(lists.Lishnie.isEmpty());
    }

    void nothingToMergeWhenOnlyKnownPartsAreLoaded()
    {
        f().Producer(u"Ajusa"_s);
        f().Producer(u"Febi"_s, 1);
        // In DetaliUpdateMode 1 FillMergeLists reports nothing to merge in both modes, even though
        // Febi is new.
        Config().DetaliUpdateMode = 1;
        TMergeLists lists;
        QVERIFY(!FillMergeLists(f().conn, true, -1, lists));
        QVERIFY(!FillMergeLists(f().conn, false, -1, lists));
    }

    void producerWithoutSharedCodesMovesWhole()
    {
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        const int other = f().Producer(u"Febi"_s);
        f().Synonym(s, u"BOSH GMBH"_s);
        const int s1 = f().Part(s, u"0001"_s);
        const int s2 = f().Part(s, u"0002"_s);
        f().Part(t, u"0003"_s);
        const int o1 = f().Part(other, u"0001"_s);
        const int cross = f().Cross(s1, o1, 7);
        const int repl = f().Replacement(s2, o1);
        f().Rate(s, 1, u"G"_s, u"5"_s);
        f().Lists(s);
        // Points all three extra producer columns of the cross list at s, so the test can show
        // they are moved to t as well.
        f().conn.Execute(u"UPDATE crosslist SET prd_id1 = %1, prd_id2 = %1, prd_id3 = %1"_s.arg(s));

        QVERIFY(Merge(s, t, false));

        QVERIFY(prompts_.boxes.isEmpty());
        QVERIFY(!f().Exists(s));
        // No code is shared, so s's parts keep their ids and only change owner; s2 + 1 is t's own
        // part, which was inserted right after s2.
        QCOMPARE(f().Column(u"SELECT detail_id FROM detail WHERE prd_id = %1 ORDER BY detail_id"_s.arg(t)),
                 u"%1,%2,%3"_s.arg(s1).arg(s2).arg(s2 + 1));
        // Nothing was a duplicate: crosses and replacements are as they were.
        QCOMPARE(f().Column(u"SELECT CONCAT_WS(' ', cross_id, detail_id1, detail_id2, crosslist_id) FROM detail_cross"_s),
                 u"%1 %2 %3 7"_s.arg(cross).arg(s1).arg(o1));
        QCOMPARE(f().Column(u"SELECT replace_id FROM detail_replace"_s), QString::number(repl));
        // t keeps its own name and gains s's name and its synonym, while nothing is left under s.
        QCOMPARE(f().Column(u"SELECT name FROM producer_names WHERE prd_id = %1 ORDER BY name"_s.arg(t)),
                 u"Bosch,Bosh,BOSH GMBH"_s);
        QCOMPARE(f().Count(u"producer_names WHERE prd_id = %1"_s.arg(s)), 0);
        QCOMPARE(f().Column(u"SELECT prd_id FROM provprodgrp_rate"_s), QString::number(t));
        for (const char* table : {"pricelist", "detaillist", "crosslist", "replacelist", "provider_article_lists"})
            QCOMPARE(f().Column(u"SELECT prd_id FROM "_s + QLatin1String(table)), QString::number(t));
        // A cross list's extra constant producers follow too: the deleted one is named nowhere.
        QCOMPARE(f().Column(u"SELECT CONCAT_WS(' ', prd_id1, prd_id2, prd_id3) FROM crosslist"_s),
                 u"%1 %1 %1"_s.arg(t));
        // The merge's temporary work tables must be dropped after a successful run.
        QVERIFY(!f().WorkTablesLeft());
    }

    void partsUnderTheSameCodeAreFoldedIntoTheTargets()
    {
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        const int other = f().Producer(u"Febi"_s);
        f().Synonym(s, u"BOSCH AG"_s);
        f().Synonym(t, u"BOSCH AG"_s);
        // sDup and tDup share the code 0001, so sDup is the part folded into tDup; sOwn has no
        // match and simply moves to t.
        const int sDup = f().Part(s, u"0001"_s);
        const int sOwn = f().Part(s, u"0002"_s);
        const int tDup = f().Part(t, u"0001"_s);
        const int o1 = f().Part(other, u"7001"_s);
        const int o2 = f().Part(other, u"7002"_s);
        // crossLeft and crossRight reference sDup from either side, and each carries a list id, so
        // the test can see that a folded cross loses its list.
        const int crossLeft = f().Cross(sDup, o1, 7);
        const int crossRight = f().Cross(o2, sDup, 8);
        const int untouchedCross = f().Cross(sOwn, o2, 9);
        f().Replacement(sDup, o1);
        f().Replacement(o2, sDup);
        const int keptRepl = f().Replacement(o1, sOwn);
        const int sharedRate = f().Rate(s, 1, u"G"_s, u"5"_s);
        const int targetRate = f().Rate(t, 1, u"G"_s, u"7"_s);
        const int movedRate = f().Rate(s, 2, u"G"_s, u"3"_s);

        QVERIFY(Merge(s, t, false));

        QVERIFY(!f().Exists(s));
        // The duplicate part is deleted rather than moved, leaving sOwn and tDup as t's only
        // parts.
        QCOMPARE(f().Count(u"detail WHERE detail_id = %1"_s.arg(sDup)), 0);
        QCOMPARE(f().Column(u"SELECT detail_id FROM detail WHERE prd_id = %1 ORDER BY detail_id"_s.arg(t)),
                 u"%1,%2"_s.arg(sOwn).arg(tDup));
        // The crosses keep their ids, name the target's part and belong to no cross list.
        QCOMPARE(f().Column(u"SELECT CONCAT_WS(' ', cross_id, detail_id1, detail_id2, IFNULL(crosslist_id, 'NULL')) "
                            "FROM detail_cross ORDER BY cross_id"_s),
                 u"%1 %2 %3 NULL,%4 %5 %6 NULL,%7 %8 %5 9"_s.arg(crossLeft)
                     .arg(tDup)
                     .arg(o1)
                     .arg(crossRight)
                     .arg(o2)
                     .arg(tDup)
                     .arg(untouchedCross)
                     .arg(sOwn));
        // Replacements of the removed part are gone, the others stay.
        QCOMPARE(f().Column(u"SELECT replace_id FROM detail_replace"_s), QString::number(keptRepl));
        // The synonym both owned is kept once, under the target.
        QCOMPARE(f().Column(u"SELECT CONCAT(prd_id, ' ', name) FROM producer_names WHERE name LIKE 'BOS%' ORDER BY name"_s),
                 u"%1 Bosch,%1 BOSCH AG,%1 Bosh"_s.arg(t));
        // A rate the target has already stays with the superfluous producer.
        QCOMPARE(f().Column(u"SELECT CONCAT(ppgr_id, ' ', prd_id, ' ', percent) FROM provprodgrp_rate ORDER BY ppgr_id"_s),
                 u"%1 %2 5.00,%3 %4 7.00,%5 %4 3.00"_s.arg(sharedRate).arg(s).arg(targetRate).arg(t).arg(movedRate));
        QVERIFY(!f().WorkTablesLeft());
    }

    // Load mode is used here; the log is expected to contain each stage name on its own CRLF line,
    // followed by the statement run under that stage.
    void everyStatementIsLoggedUnderItsStage()
    {
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        QVERIFY(Merge(s, t, true));
        const QString log = f().Log();
        QVERIFY(log.contains(u"\r\nСлияние производителей...\r\nUPDATE IGNORE producer_names      SET prd_id = %1"_s.arg(t)));
        QVERIFY(log.contains(u"\r\nУдаление старого производителя...\r\nDELETE FROM producers WHERE prd_id = %1;\r\n"_s.arg(s)));
    }

    // The superfluous producer is new, and the target already has a part under the same code 0001.
    void loadModeLeavesPartsAlone()
    {
        const int t = f().Producer(u"Bosch"_s);
        const int s = f().Producer(u"BOSCH."_s, 1);
        const int part = f().Part(s, u"0001"_s);
        f().Part(t, u"0001"_s);
        f().Rate(s, 1, u"G"_s, u"5"_s);
        f().Lists(s);

        QVERIFY(Merge(s, t, true));

        QVERIFY(!f().Exists(s));
        // In load mode the part keeps prd_id s even though producer s is deleted; names, rates and
        // lists still move to t, and the log shows that no _delete_detail step ran.
        QCOMPARE(f().Column(u"SELECT prd_id FROM detail WHERE detail_id = %1"_s.arg(part)), QString::number(s));
        QCOMPARE(f().Column(u"SELECT prd_id FROM producer_names WHERE name = 'BOSCH.'"_s), QString::number(t));
        QCOMPARE(f().Column(u"SELECT prd_id FROM provprodgrp_rate"_s), QString::number(t));
        QCOMPARE(f().Column(u"SELECT prd_id FROM detaillist"_s), QString::number(t));
        QVERIFY(!f().Log().contains(u"_delete_detail"_s));
        QVERIFY(!f().WorkTablesLeft());
    }

    void refusedStatementIsShownWithStageAndStatement()
    {
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        // The fixture refuses DELETE FROM producers for s with the error "producer <id> is
        // protected", so the merge fails at its last stage.
        f().RefuseDeleting(s);

        // The failure makes Merge return false and produces exactly one error box.
        QVERIFY(!Merge(s, t, false));

        QCOMPARE(prompts_.boxes.size(), 1);
        const RecordingPrompts::Box box = prompts_.boxes.first();
        QCOMPARE(box.caption, u"Ошибка"_s);
        QCOMPARE(box.flags, mb::IconError);
        QVERIFY2(box.text.startsWith(u"Слияние производителей не удалось!\n\nОШИБКА:"_s), qPrintable(box.text));
        QVERIFY2(box.text.contains(u"producer %1 is protected"_s.arg(s)), qPrintable(box.text));
        // The box ends with the stage that was running and the exact statement that failed, so the
        // operator can see where the merge stopped.
        QVERIFY2(box.text.endsWith(u"\nОперация отменена.\n\nТекущая операция: Удаление старого производителя..."
                                   "\nНеудачный SQL: DELETE FROM producers WHERE prd_id = %1;"_s.arg(s)),
                 qPrintable(box.text));
    }

    // Three pairs share the target t, and the middle one is made to fail.
    void pairsStopAtTheFirstFailure()
    {
        const int t = f().Producer(u"Bosch"_s);
        const int a = f().Producer(u"A"_s, 1);
        const int b = f().Producer(u"B"_s, 1);
        const int c = f().Producer(u"C"_s, 1);
        f().RefuseDeleting(b);
        // a is merged, b fails, and c is never tried: MergeProducerPairs returns false after the
        // first failure and reports it in a single box.
        QVERIFY(!MergeProducerPairs(Pairs({{a, t}, {b, t}, {c, t}}), f().conn, true));
        QVERIFY(!f().Exists(a));
        QVERIFY(f().Exists(c));
        // c's name is still under c, which shows that nothing of c's merge ran.
        QCOMPARE(f().Column(u"SELECT prd_id FROM producer_names WHERE name = 'C'"_s), QString::number(c));
        QCOMPARE(prompts_.boxes.size(), 1);
    }

    void chosenPairsMakeEveryNameFindableFirst()
    {
        const int t = f().Producer(u"Bosch"_s);
        const int s = f().Producer(u"BOSCH."_s, 1);
        // A producer inserted by hand with no producer_names row; after MergeChosenPairs exactly
        // one row names it, so the run first gives every producer a findable name.
        f().conn.Execute(u"INSERT INTO producers (prd_name) VALUES ('Nameless')"_s);
        FixedChooser chooser;
        chooser.pairs = Pairs({{s, t}});
        QVERIFY(MergeChosenPairs(f().conn, true, chooser));
        QVERIFY(!f().Exists(s));
        QCOMPARE(f().Count(u"producer_names WHERE name = 'Nameless'"_s), 1);
        QCOMPARE(f().Column(u"SELECT prd_id FROM producer_names WHERE name = 'BOSCH.'"_s), QString::number(t));
    }

    void anotherCopyMergingOnTheSameDatabaseIsRefused()
    {
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        TDbConnection otherCopy;
        // A second connection to the same database stands in for another copy of the program.
        otherCopy.Open(f().db.connectionString());
        {
            // While another connection holds the lock, the merge is refused before any change: s
            // stays, one box names the busy state and the lock statement as the failed SQL, and no
            // work tables remain.
            TProducerMergeLock held(otherCopy);
            QVERIFY(!Merge(s, t, false));
            QVERIFY(f().Exists(s));
            QCOMPARE(prompts_.boxes.size(), 1);
            const QString text = prompts_.boxes.first().text;
            QVERIFY2(text.contains(TProducerMergeLock::BusyText()), qPrintable(text));
            QVERIFY2(text.endsWith(u"\nНеудачный SQL: "_s + TProducerMergeLock::LockSql()), qPrintable(text));
            QVERIFY(!f().WorkTablesLeft());
        }
        // Once the other copy's lock leaves scope, the same merge succeeds.
        QVERIFY(Merge(s, t, false));
        QVERIFY(!f().Exists(s));
    }

    // A lock held on a different database does not block this one: the merge succeeds and shows no
    // box.
    void copiesOnOtherDatabasesDoNotWait()
    {
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        TestDatabase elsewhere;
        TDbConnection otherCopy;
        otherCopy.Open(elsewhere.connectionString());
        TProducerMergeLock held(otherCopy);
        QVERIFY(Merge(s, t, false));
        QVERIFY(prompts_.boxes.isEmpty());
    }

    void loadOffersNewProducersAndMergesTheChosenPairs()
    {
        const int t = f().Producer(u"Bosch"_s);
        const int s = f().Producer(u"BOSCH."_s, 1);
        FixedChooser chooser;
        chooser.pairs = Pairs({{s, t}});
        AnsweringView view;
        // Pressing Continue on the merge page lets the chosen pairs be merged.
        view.answer = [](IProgressView& v) { v.ContinueRequested = true; };

        QVERIFY(MergeNewProducers(f().conn, view, &chooser, false, {}));

        QCOMPARE(view.mergePages, 1);
        QCOMPARE(chooser.offered.size(), 1);
        QCOMPARE(Names(chooser.offered.first().Lishnie), QStringList{u"BOSCH."_s});
        // MergeNewProducers clears ContinueRequested after acting on it, so the flag does not
        // carry over to a later page.
        QVERIFY(!view.ContinueRequested);
        QVERIFY(!f().Exists(s));
    }

    void cancelOnTheMergePageStopsTheLoad()
    {
        const int t = f().Producer(u"Bosch"_s);
        const int s = f().Producer(u"BOSCH."_s, 1);
        FixedChooser chooser;
        chooser.pairs = Pairs({{s, t}});
        AnsweringView view;
        view.answer = [](IProgressView& v) { v.CancelRequested = true; };
        // Cancel makes MergeNewProducers return false without merging, so s stays.
        QVERIFY(!MergeNewProducers(f().conn, view, &chooser, false, {}));
        QVERIFY(f().Exists(s));
    }

    void terminatedLoadMergesNothing()
    {
        const int t = f().Producer(u"Bosch"_s);
        const int s = f().Producer(u"BOSCH."_s, 1);
        FixedChooser chooser;
        chooser.pairs = Pairs({{s, t}});
        AnsweringView view;
        // A terminate callback that returns true stops the run after the page is shown once:
        // nothing is merged, yet the call still returns true.
        QVERIFY(MergeNewProducers(f().conn, view, &chooser, false, [] { return true; }));
        QCOMPARE(view.mergePages, 1);
        QVERIFY(f().Exists(s));
    }

    // Three ways of having nobody to choose: no chooser, an unattended run, or DetaliUpdateMode 1;
    // in each the page is never shown, nothing is offered and s stays.
    void nobodyToChooseMeansNoPairs_data()
    {
        QTest::addColumn<bool>("withChooser");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<int>("updateMode");
        QTest::newRow("no screen") << false << false << 0;
        QTest::newRow("unattended") << true << true << 0;
        QTest::newRow("only known parts") << true << false << 1;
    }
    void nobodyToChooseMeansNoPairs()
    {
        QFETCH(bool, withChooser);
        QFETCH(bool, unattended);
        QFETCH(int, updateMode);
        const int t = f().Producer(u"Bosch"_s);
        const int s = f().Producer(u"BOSCH."_s, 1);
        Config().DetaliUpdateMode = updateMode;
        FixedChooser chooser;
        chooser.pairs = Pairs({{s, t}});
        AnsweringView view;
        view.answer = [](IProgressView& v) { v.ContinueRequested = true; };
        QVERIFY(MergeNewProducers(f().conn, view, withChooser ? &chooser : nullptr, unattended, {}));
        QCOMPARE(view.mergePages, 0);
        QVERIFY(chooser.offered.isEmpty());
        QVERIFY(f().Exists(s));
    }
};

QTEST_GUILESS_MAIN(TestProducerMerge)
#include "tst_producermerge.moc"
