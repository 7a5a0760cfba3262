/*
 * Tests of the producer-merge worker, each building producers, parts, crosses and replacements
 * through MergeFixture and then starting TSliyaniePrdThread with a RecordingView and a list of
 * pairs. Run waits for the thread's Ended signal and for the thread object to delete itself, then
 * checks that the end handler closed the progress window and turned keep-alive back on.
 * RecordingView keeps every stage and bar position and can call a test's onStage hook from the
 * worker while it runs, so a test can read the worker's tables or ask to cancel mid-pair. The
 * tests then compare the recorded boxes, the fixture's log and what is left in the database.
 */
#include "catalogue/producermergelock.h"
#include "catalogue/sliyanieprdthread.h"
#include "db/dbsession.h"
#include "loading/progressview.h"
#include "mergefixture.h"
#include "recordingprompts.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <mutex>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::MergeFixture;
using velmar::test::RecordingPrompts;

namespace {

// What the progress window would show, recorded; onStage runs in the worker while it
// waits, so it may look at the worker's connection.
class RecordingView : public IProgressView {
public:
    void ShowMainPage() override {}
    void ShowErrorPage(const QString&) override {}
    void ShowMergePage() override {}
    // Stored as "position/maximum", so "3/9" is stage 3 of a nine-stage bar; the lock is there
    // because the worker calls this while the test thread may be reading.
    void SetProgress(int maximum, int position) override
    {
        const std::lock_guard lock(mutex);
        bars << u"%1/%2"_s.arg(position).arg(maximum);
    }
    void ShowProgressBar(bool) override {}
    // The stage is recorded under the lock, but onStage is called after the lock is released;
    // std::mutex is not recursive, so a hook that triggers SetProgress would otherwise deadlock.
    void SetStage(const QString& text) override
    {
        {
            const std::lock_guard lock(mutex);
            stages << text;
        }
        if (onStage)
            onStage(text, tableName);
    }
    // No lock here: onStage reads tableName on the same worker thread that sets it.
    void SetTableName(const QString& text) override { tableName = text; }
    void SetPricelistName(const QString& text) override { pricelistName = text; }

    std::mutex mutex;
    QStringList stages;
    QStringList bars;
    QString tableName;
    QString pricelistName;
    // Receives the stage text and the current table name, which carries the pair counter, e.g.
    // "Обработка пары 3 из 5".
    std::function<void(const QString& stage, const QString& pairText)> onStage;
};

}  // namespace

// Each test gets a freshly reset database and empty prompt records from init, so the ids and boxes
// of one test never reach the next.
class TestSliyaniePrdThread : public QObject {
    Q_OBJECT

    std::unique_ptr<MergeFixture> f_;
    RecordingPrompts prompts_;
    RecordingView* view_ = nullptr;
    // Set only by the end callback given to Start; Run clears it before each start so a stale true
    // cannot pass.
    bool progressClosed_ = false;

    MergeFixture& f() { return *f_; }

    // Names are built as S<id> and T<id>; the pricelist caption check in
    // pairIsMergedAndCommittedOnOk relies on this form.
    TPairOfProducersList Pairs(std::initializer_list<std::pair<int, int>> ids)
    {
        TPairOfProducersList pairs;
        for (auto [s, t] : ids) {
            TProducer superfluous;
            superfluous.prd_id = s;
            superfluous.prd_name = u"S%1"_s.arg(s);
            TProducer target;
            target.prd_id = t;
            target.prd_name = u"T%1"_s.arg(t);
            pairs.Add(TPairOfProducers(superfluous, target));
        }
        return pairs;
    }

    // Runs the merge to the end of its end handler.
    void Run(RecordingView& view, TPairOfProducersList pairs)
    {
        view_ = &view;
        progressClosed_ = false;
        // Held through a QPointer because the thread deletes itself after Ended; the pointer
        // turning null is what QTRY_VERIFY waits for.
        QPointer<TSliyaniePrdThread> thread = new TSliyaniePrdThread;
        QSignalSpy ended(thread.data(), &TSliyaniePrdThread::Ended);
        thread->Start(view, f().conn, std::move(pairs), [this] { progressClosed_ = true; });
        // A 30-second limit; if it runs out the check fails and the rest of Run is skipped.
        QVERIFY(ended.wait(30000));
        QTRY_VERIFY(thread.isNull());
        QVERIFY(progressClosed_);
        // Keep-alive is switched off during the merge (see the stage hook in the first test) and
        // must be on again, with reconnect offered, once the run is over.
        QVERIFY(DbSession().KeepAlive().Enabled);
        QVERIFY(DbSession().KeepAlive().ReconnectOffered);
    }

    QStringList Captions() const
    {
        QStringList captions;
        for (const RecordingPrompts::Box& box : prompts_.boxes)
            captions << box.caption;
        return captions;
    }

    // The OK/Cancel question the merge asks before its changes take effect; answering Cancel rolls
    // them back.
    static QString CommitQuestion() { return u"Подтвердите завершение транзакции, чтобы изменения вступили в силу!"_s; }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<MergeFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init()
    {
        f().Reset();
        prompts_.boxes.clear();
        prompts_.answers.clear();
    }

    void pairIsMergedAndCommittedOnOk()
    {
        // Part 0001 exists under both producers, so it is a duplicate that must map onto the
        // target's part, while 0002 has no twin; the cross makes the crosses stage have work to
        // do.
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        const int other = f().Producer(u"Febi"_s);
        const int sDup = f().Part(s, u"0001"_s);
        f().Part(s, u"0002"_s);
        const int tDup = f().Part(t, u"0001"_s);
        f().Cross(sDup, f().Part(other, u"7001"_s), 7);

        RecordingView view;
        QString deleteDetail;
        bool keepAliveOff = false;
        // At the crosses stage the worker's _delete_detail must hold exactly one row, sDup>tDup,
        // and keep-alive must already be off; both are read from inside the worker.
        view.onStage = [&](const QString& stage, const QString&) {
            if (stage == u"Слияние кроссов..."_s) {
                deleteDetail = f().Column(u"SELECT CONCAT(d, '>', d_new) FROM _delete_detail"_s);
                keepAliveOff = !DbSession().KeepAlive().Enabled;
            }
        };
        Run(view, Pairs({{s, t}}));

        QCOMPARE(deleteDetail, u"%1>%2"_s.arg(sDup).arg(tDup));
        QVERIFY(keepAliveOff);
        QCOMPARE(view.tableName, u"Обработка пары 1 из 1"_s);
        QCOMPARE(view.pricelistName, u"Производитель: S%1 ---> T%2"_s.arg(s).arg(t));
        // The bar of nine stages: 0 to 7 without 2, then the common stages at 8.
        QStringList bars = view.bars;
        // Positions repeat while several steps share a stage, so duplicates are removed before the
        // bar sequence is compared.
        bars.removeDuplicates();
        QCOMPARE(bars, (QStringList{u"0/0"_s, u"0/9"_s, u"1/9"_s, u"3/9"_s, u"4/9"_s, u"5/9"_s, u"6/9"_s,
                                    u"7/9"_s, u"8/9"_s}));
        QCOMPARE(prompts_.boxes.size(), 1);
        QCOMPARE(prompts_.boxes.first().text, CommitQuestion());
        QCOMPARE(prompts_.boxes.first().caption, u"Внимание!"_s);
        QCOMPARE(prompts_.boxes.first().flags, mb::OkCancel);
        // Committed: another connection sees it.
        TDbConnection other2;
        other2.Open(f().db.connectionString());
        QCOMPARE(other2.QueryValue(u"SELECT COUNT(*) FROM producers WHERE prd_id = %1"_s.arg(s)), u"0"_s);
        QCOMPARE(f().Value(u"SELECT @@autocommit"_s), u"1"_s);
    }

    void cancelDuringTheThirdOfFivePairs()
    {
        const int t = f().Producer(u"Target"_s);
        QList<int> s;
        QList<int> replacements;
        for (int i = 0; i < 5; ++i) {
            s << f().Producer(u"P%1"_s.arg(i));
            const int part = f().Part(s.back(), u"C%1"_s.arg(i));
            const int twin = f().Part(t, u"C%1"_s.arg(i));
            replacements << f().Replacement(part, twin);
        }
        RecordingView view;
        // Cancel is asked for when the third pair reaches the part-deletion stage, so that pair is
        // partly done and pairs four and five are not yet begun.
        view.onStage = [&view](const QString& stage, const QString& pairText) {
            if (pairText == u"Обработка пары 3 из 5"_s && stage == u"Удаление деталей..."_s)
                view.CancelRequested = true;
        };
        // The commit question is answered with Cancel, so the work of all the pairs is rolled
        // back.
        prompts_.answers << id::Cancel;
        Run(view, Pairs({{s[0], t}, {s[1], t}, {s[2], t}, {s[3], t}, {s[4], t}}));

        QCOMPARE(Captions(), (QStringList{u"Внимание!"_s, u"Уведомление"_s}));
        QCOMPARE(prompts_.boxes[0].text, CommitQuestion());
        QCOMPARE(prompts_.boxes[1].text, u"Операция отменена."_s);
        QCOMPARE(prompts_.boxes[1].flags, mb::IconInformation);
        // The third pair stopped before deleting parts; the fourth and fifth never began.
        QCOMPARE(f().Log().count(u"\r\nУдаление деталей...\r\n"_s), 2);
        for (int i : {3, 4}) {
            QVERIFY(!f().Log().contains(u"WHERE prd_id = %1"_s.arg(s[i])));
            QVERIFY(f().Exists(s[i]));
        }
        // The operator's cancel undid the two finished pairs and the begun third one.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(f().Exists(s[i]));
            QCOMPARE(f().Count(u"detail_replace WHERE replace_id = %1"_s.arg(replacements[i])), 1);
            QCOMPARE(f().Count(u"detail WHERE prd_id = %1"_s.arg(s[i])), 1);
            QCOMPARE(f().Count(u"producer_names WHERE prd_id = %1"_s.arg(s[i])), 1);
        }
        // Five source parts plus their five twins under the target, all still present after the
        // rollback.
        QCOMPARE(f().Count(u"detail"_s), 10);
        QVERIFY(!f().WorkTablesLeft());
    }

    void refusedStatementInTheSecondPair()
    {
        const int t = f().Producer(u"Target"_s);
        const int a = f().Producer(u"A"_s);
        const int b = f().Producer(u"B"_s);
        const int c = f().Producer(u"C"_s);
        // Deleting producer b fails inside the second pair's old-producer deletion step.
        f().RefuseDeleting(b);
        RecordingView view;
        Run(view, Pairs({{a, t}, {b, t}, {c, t}}));

        QCOMPARE(prompts_.boxes.size(), 2);
        QCOMPARE(prompts_.boxes[0].text, CommitQuestion());
        const RecordingPrompts::Box error = prompts_.boxes[1];
        QVERIFY2(error.caption.startsWith(u"Ошибка! "_s), qPrintable(error.caption));
        QVERIFY2(error.text.startsWith(u"Ошибка при выполнении слияния!\nСлияние производителей не удалось!\n\nОШИБКА:"_s),
                 qPrintable(error.text));
        QVERIFY2(error.text.contains(u"producer %1 is protected"_s.arg(b)), qPrintable(error.text));
        QVERIFY2(error.text.endsWith(u"\nОперация отменена.\n\nТекущая операция: Удаление старого производителя..."
                                     "\nНеудачный SQL: DELETE FROM producers WHERE prd_id = %1;\nОперация отменена!"_s.arg(b)),
                 qPrintable(error.text));
        // The first pair's merge stands even though the second failed, and the third producer
        // never appears in the log.
        QVERIFY(!f().Exists(a));
        QVERIFY(f().Exists(c));
        QVERIFY(!f().Log().contains(u"WHERE prd_id = %1"_s.arg(c)));
    }

    void secondCopyIsToldAndTouchesNothing()
    {
        const int s = f().Producer(u"Bosh"_s);
        const int t = f().Producer(u"Bosch"_s);
        TDbConnection otherCopy;
        otherCopy.Open(f().db.connectionString());
        // The merge lock held on another connection makes this run see a second copy at work.
        TProducerMergeLock held(otherCopy);
        RecordingView view;
        Run(view, Pairs({{s, t}}));

        QCOMPARE(prompts_.boxes.size(), 1);
        QCOMPARE(prompts_.boxes[0].text,
                 u"Ошибка при выполнении слияния!\n"_s + TProducerMergeLock::BusyText() + u"\nОперация отменена!"_s);
        QVERIFY(f().Exists(s));
        // No stage was ever shown: the run stopped at the lock before touching anything.
        QVERIFY(view.stages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSliyaniePrdThread)
#include "tst_sliyanieprdthread.moc"
