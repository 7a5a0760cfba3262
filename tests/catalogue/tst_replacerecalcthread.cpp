// The numbering driver with scripted templates in a temporary program directory: which
// template runs when, with what substituted, and what a failure leaves behind.
#include "catalogue/replacerecalclock.h"
#include "catalogue/replacerecalcthread.h"
#include "db/dbsession.h"
#include "loading/progressview.h"
#include "mergefixture.h"
#include "recalcrun.h"
#include "recordingprompts.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <mutex>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::MergeFixture;
using velmar::test::RecordingPrompts;
using velmar::test::RunRecalcToEnd;

namespace {

// Records only the stage texts and whether the progress bar was ever shown; the mutex guards both,
// because the calls may come from a thread other than the test's.
class RecordingView : public IProgressView {
public:
    void ShowMainPage() override {}
    void ShowErrorPage(const QString&) override {}
    void ShowMergePage() override {}
    void SetProgress(int, int) override {}
    void ShowProgressBar(bool visible) override
    {
        const std::lock_guard lock(mutex);
        // Stays true once set, so showing the bar and hiding it again still counts as shown.
        barShown = barShown || visible;
    }
    void SetStage(const QString& text) override
    {
        {
            const std::lock_guard lock(mutex);
            stages << text;
        }
        // The callback runs outside the lock on the caller's thread, at the moment the stage is
        // set, which lets a test sample state at that stage.
        if (onStage)
            onStage(text);
    }
    void SetTableName(const QString&) override {}
    void SetPricelistName(const QString&) override {}

    std::mutex mutex;
    QStringList stages;
    bool barShown = false;
    std::function<void(const QString&)> onStage;
};

// The trace the scripted templates leave: one row per executed statement that writes one.
const char* const kTraceTemplate = "INSERT INTO rr_trace (what) VALUES ('%1');\n";

}  // namespace

// Each test runs the driver against templates written into a temporary directory, using MariaDB
// helper tables rr_trace, rr_counts and rr_pool to script and observe what it does.
class TestReplaceRecalcThread : public QObject {
    Q_OBJECT

    std::unique_ptr<MergeFixture> f_;
    std::unique_ptr<QTemporaryDir> home_;
    RecordingPrompts prompts_;

    MergeFixture& f() { return *f_; }

    void WriteTemplate(const QString& name, const QString& text)
    {
        QFile file(TReplaceRecalcThread::TemplateDir() + name);
        // Truncate lets a test overwrite a template that init has already written, instead of
        // appending to it.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // For example, Trace("1:$PRODUCER_ID$") gives the INSERT of '1:$PRODUCER_ID$' ending in ";\n",
    // with the placeholder left for the driver to substitute.
    static QString Trace(const QString& what) { return QString::fromLatin1(kTraceTemplate).arg(what); }

    // Templates that trace themselves; 4.sql changes as many rows of rr_pool as rr_counts
    // gives for the iteration, so the test decides the forward counts.
    void WriteScriptedTemplates()
    {
        WriteTemplate(u"0.sql"_s, Trace(u"0:$PRODUCER_ID$"_s));
        WriteTemplate(u"1.sql"_s, Trace(u"1:$PRODUCER_ID$"_s));
        WriteTemplate(u"2.sql"_s, Trace(u"2:$PRODUCER_ID$"_s));
        WriteTemplate(u"3.sql"_s, Trace(u"3:$PRODUCER_ID$"_s));
        // With counts {10, 7, 3}, pass 1 sets ids 1–10 (10 rows), pass 2 ids 1–7 with v = 1 (7
        // rows), pass 3 three rows, and pass 4 finds no rr_counts row, so COALESCE gives 0 and no
        // row changes; with {5, 6}, pass 2 also catches id 6 at v = 0, so the count grows to 6.
        WriteTemplate(u"4.sql"_s, u"UPDATE rr_pool SET v = $N$\n"
                                  "WHERE (v = $N-1$ OR v = 0)\n"
                                  "  AND id <= COALESCE((SELECT c.cnt FROM rr_counts c WHERE c.n = $N$), 0)\n"_s);
        WriteTemplate(u"drop_invalid.sql"_s, Trace(u"drop:$N$:$PRODUCER_ID$"_s));
        // 5.sql has no closing ';' and uses both $N-1$ and $N$, so each backward pass shows which
        // pair was substituted.
        WriteTemplate(u"5.sql"_s, u"INSERT INTO rr_trace (what) VALUES ('5:$N-1$:$N$')"_s);
        WriteTemplate(u"6.sql"_s, Trace(u"6:$PRODUCER_ID$:$N$"_s));
    }

    void SetCounts(const QList<int>& counts)
    {
        f().conn.Execute(u"DELETE FROM rr_counts"_s);
        // Iteration numbers start at 1, so counts[0] is the count for the first forward pass.
        for (int i = 0; i < counts.size(); ++i)
            f().conn.Execute(u"INSERT INTO rr_counts (n, cnt) VALUES (%1, %2)"_s.arg(i + 1).arg(counts[i]));
    }

    // SkipEmptyParts makes an empty trace table give an empty list rather than one empty string.
    QStringList Traced() { return f().Column(u"SELECT what FROM rr_trace ORDER BY id"_s).split(u',', Qt::SkipEmptyParts); }

    // The forward iterations, from the log headings.
    QList<int> ForwardIterations()
    {
        QList<int> n;
        // Each forward pass writes a CRLF-framed heading with its number in the log; the numbers
        // are collected in the order they appear.
        static const QRegularExpression heading(u"\r\nПересчет замен \\( (\\d+) \\) \r\n"_s);
        for (const QRegularExpressionMatch& m : heading.globalMatch(f().Log()))
            n << m.captured(1).toInt();
        return n;
    }

    // Runs the driver to the end of its end handler.
    void Run(RecordingView& view, const QString& producerId)
    {
        bool closed = false;
        // The end handler sets closed, so the test knows the run reached its end and did not just
        // return.
        QVERIFY(RunRecalcToEnd(view, f().conn, producerId, [&closed] { closed = true; }));
        QVERIFY(closed);
        // After the run, keep-alive and the reconnect offer must be back on, even though
        // passesFollowTheForwardCounts sees keep-alive off during the forward pass.
        QVERIFY(DbSession().KeepAlive().Enabled);
        QVERIFY(DbSession().KeepAlive().ReconnectOffered);
    }

    QString ErrorBoxText()
    {
        // Returns a marker text instead of a box's text when there is not exactly one box or its
        // caption is not the error caption, so comparisons that fail show what was actually shown.
        if (prompts_.boxes.size() != 1)
            return u"<%1 boxes>"_s.arg(prompts_.boxes.size());
        if (!prompts_.boxes[0].caption.startsWith(u"Ошибка при выполнении пересчета"_s))
            return u"<caption %1>"_s.arg(prompts_.boxes[0].caption);
        return prompts_.boxes[0].text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        f_ = std::make_unique<MergeFixture>();
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        // Set before TemplateDir() is first used here, so the directory made below and every
        // template written lie inside the temporary directory.
        qputenv("VELMAR_HOME", home_->path().toLocal8Bit());
        QVERIFY(QDir().mkpath(TReplaceRecalcThread::TemplateDir()));
        f().conn.Execute(u"CREATE TABLE rr_trace (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(100))"_s);
        f().conn.Execute(u"CREATE TABLE rr_counts (n INT PRIMARY KEY, cnt INT)"_s);
        f().conn.Execute(u"CREATE TABLE rr_pool (id INT PRIMARY KEY, v INT NOT NULL DEFAULT 0)"_s);
        // MariaDB's seq_1_to_300 gives ids 1 to 300, which bounds the forward counts a test can
        // script; the longest list starts at 299.
        f().conn.Execute(u"INSERT INTO rr_pool (id) SELECT seq FROM seq_1_to_300"_s);
    }
    void cleanupTestCase()
    {
        qunsetenv("VELMAR_HOME");
        home_.reset();
        f_.reset();
    }
    void init()
    {
        f().Reset();
        // The trace and the pool are cleared, counts emptied and all templates rewritten, because
        // tests overwrite or remove some of them.
        f().conn.Execute(u"DELETE FROM rr_trace"_s);
        f().conn.Execute(u"UPDATE rr_pool SET v = 0"_s);
        prompts_.boxes.clear();
        SetCounts({});
        WriteScriptedTemplates();
    }

    void passesFollowTheForwardCounts_data()
    {
        QTest::addColumn<QString>("producerId");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("cycleAt");  // 0: no cycle detected

        // With no counts, the first forward pass changes 0 rows, so one iteration runs and one
        // backward step follows.
        QTest::newRow("first count 0") << u"0"_s << QList<int>{} << 1 << 0;
        QTest::newRow("shrinking to 0") << u"17"_s << QList<int>{10, 7, 3} << 4 << 0;
        // The third pass changes 7 rows as the second did, so the cycle is reported at 3 and the
        // later counts 5 and 1 never run.
        QTest::newRow("10, 7, 7: a cycle at 3") << u"17"_s << QList<int>{10, 7, 7, 5, 1} << 3 << 3;
        QTest::newRow("a growing count is a cycle") << u"0"_s << QList<int>{5, 6, 2} << 2 << 2;
        QList<int> shrinking;
        for (int n = 1; n <= 250; ++n)
            shrinking << 300 - n;
        // Counts 299, 298, … would keep shrinking for 250 passes, but the run stops after 201 and
        // logs the 200-iteration limit.
        QTest::newRow("over 200 iterations") << u"4"_s << shrinking << 201 << 0;
    }
    void passesFollowTheForwardCounts()
    {
        QFETCH(QString, producerId);
        QFETCH(QList<int>, counts);
        QFETCH(int, iterations);
        QFETCH(int, cycleAt);
        SetCounts(counts);
        RecordingView view;
        bool keepAliveOff = false;
        view.onStage = [&](const QString& stage) {
            // Keep-alive is sampled just as the forward stage starts, since by the end of the run
            // it is enabled again.
            if (stage == u"Перебор вперед"_s)
                keepAliveOff = !DbSession().KeepAlive().Enabled;
        };
        Run(view, producerId);

        QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(ErrorBoxText()));
        QVERIFY(keepAliveOff);
        QVERIFY(!view.barShown);
        QList<int> forward;
        for (int n = 1; n <= iterations; ++n)
            forward << n;
        QCOMPARE(ForwardIterations(), forward);
        QStringList expected{u"0:"_s + producerId, u"1:"_s + producerId, u"2:"_s + producerId, u"3:"_s + producerId};
        // drop_invalid.sql runs only when a cycle is found, right after 0.sql to 3.sql and before
        // the backward steps.
        if (cycleAt)
            expected << u"drop:%1:%2"_s.arg(cycleAt).arg(producerId);
        // Backward steps run from the last forward iteration down to 1, e.g. 3 iterations give
        // "5:2:3", "5:1:2", "5:0:1".
        for (int n = iterations; n > 0; --n)
            expected << u"5:%1:%2"_s.arg(n - 1).arg(n);
        // 6.sql gets no substitution at all.
        expected << u"6:$PRODUCER_ID$:$N$"_s;
        QCOMPARE(Traced(), expected);
        QCOMPARE(f().Log().contains(u"\r\nДостигнут предел обработки 200 итераций\r\n"_s), iterations == 201);
        // The run must hand the connection back with autocommit on.
        QCOMPARE(f().Value(u"SELECT @@autocommit"_s), u"1"_s);

        QStringList stages{u"0) удаление неверных замен"_s, u"1) запись № графа"_s, u"2) создание временной таблицы"_s,
                           u"3) 0 итерация"_s, u"Перебор вперед"_s};
        for (int n = 1; n <= iterations; ++n) {
            stages << u"Перебор вперед, итерация: %1"_s.arg(n);
            if (n == cycleAt)
                stages << u"Обнаружена зацикленная связь"_s;
        }
        stages << u"Обратный перебор"_s << u"6) Финальная стадия"_s;
        QCOMPARE(view.stages, stages);
    }

    void chunksOfATemplate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("traced");
        QTest::addColumn<int>("skipped");

        QTest::newRow("last statement without ';'")
            << u"INSERT INTO rr_trace (what) VALUES ('a');\nINSERT INTO rr_trace (what)\nVALUES ('b')"_s
            << QStringList{u"a"_s, u"b"_s} << 0;
        QTest::newRow("blank line after the last ';'")
            << u"INSERT INTO rr_trace (what) VALUES ('a');\n\n"_s << QStringList{u"a"_s} << 1;
        QTest::newRow("comments after the last ';'")
            << u"INSERT INTO rr_trace (what) VALUES ('a');\n-- done\n/* really */\n"_s << QStringList{u"a"_s} << 1;
        // The comment line ends with its ';' as a chunk of its own, which is the one empty
        // statement skipped.
        QTest::newRow("a comment line that holds ';' ends its chunk")
            << u"-- first; then\nINSERT INTO rr_trace (what) VALUES ('a');\n"_s << QStringList{u"a"_s} << 1;
        QTest::newRow("a statement over lines, CR LF")
            << u"INSERT INTO rr_trace (what)\r\n  VALUES ('a');\r\nINSERT INTO rr_trace (what) VALUES ('b');\r\n"_s
            << QStringList{u"a"_s, u"b"_s} << 0;
    }
    void chunksOfATemplate()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, traced);
        QFETCH(int, skipped);
        WriteTemplate(u"1.sql"_s, text);
        RecordingView view;
        Run(view, u"0"_s);

        QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(ErrorBoxText()));
        // The fixed templates around 1.sql trace with producer 0; with no counts there is one
        // backward step, "5:0:1".
        const QStringList expected =
            QStringList{u"0:0"_s} + traced + QStringList{u"2:0"_s, u"3:0"_s, u"5:0:1"_s, u"6:$PRODUCER_ID$:$N$"_s};
        QCOMPARE(Traced(), expected);
        QCOMPARE(f().Log().count(u"\r\nПересчет замен: пустой оператор пропущен\r\n"_s), skipped);
    }

    void failureRollsBackAndTellsTheOperator_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");  // empty: the file is missing
        QTest::addColumn<QString>("message");

        QTest::newRow("refused statement in 3.sql")
            << u"3.sql"_s << u"INSERT INTO rr_nowhere (what) VALUES ('x');\n"_s << u"rr_nowhere"_s;
        QTest::newRow("refused forward step") << u"4.sql"_s << u"UPDATE rr_pool SET nothing = 1"_s << u"nothing"_s;
        QTest::newRow("refused backward step") << u"5.sql"_s << u"DELETE FROM rr_nowhere"_s << u"rr_nowhere"_s;
        QTest::newRow("missing 6.sql") << u"6.sql"_s << QString() << u"6.sql"_s;
        QTest::newRow("missing 4.sql") << u"4.sql"_s << QString() << u"4.sql"_s;
    }
    void failureRollsBackAndTellsTheOperator()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const int prd = f().Producer(u"Bosch"_s);
        const int a = f().Part(prd, u"A"_s);
        const int b = f().Part(prd, u"B"_s);
        f().Replacement(a, b);
        // The run changes detail_replace before it fails.
        WriteTemplate(u"0.sql"_s, u"UPDATE detail_replace SET graph_num = 99;\nDELETE FROM detail_replace;\n"_s + Trace(u"0"_s));
        // An empty text means the row tests a missing template, so the file written by init is
        // removed.
        if (text.isEmpty())
            QVERIFY(QFile::remove(TReplaceRecalcThread::TemplateDir() + file));
        else
            WriteTemplate(file, text);
        RecordingView view;
        Run(view, u"0"_s);

        const QString shown = ErrorBoxText();
        QVERIFY2(shown.contains(message), qPrintable(shown));
        // The original A>B row is back with graph_num 0, so both of 0.sql's changes were undone.
        QCOMPARE(f().Column(u"SELECT CONCAT(detail_id1, '>', detail_id2, ':', graph_num) FROM detail_replace"_s),
                 u"%1>%2:0"_s.arg(a).arg(b));
        // The trace rows written before the failure were rolled back as well.
        QVERIFY(Traced().isEmpty());
        QCOMPARE(f().Value(u"SELECT @@autocommit"_s), u"1"_s);
    }

    void secondCopyIsToldAndTouchesNothing()
    {
        TDbConnection otherCopy;
        otherCopy.Open(f().db.connectionString());
        // Holding the lock on another connection makes this run a second copy, which must show
        // BusyText and neither set a stage nor run a template.
        TReplaceRecalcLock held(otherCopy);
        RecordingView view;
        Run(view, u"0"_s);

        QCOMPARE(ErrorBoxText(), TReplaceRecalcLock::BusyText());
        QVERIFY(Traced().isEmpty());
        QVERIFY(view.stages.isEmpty());
    }

    void lockIsFreeAfterARun()
    {
        RecordingView view;
        Run(view, u"0"_s);
        TDbConnection otherCopy;
        otherCopy.Open(f().db.connectionString());
        // Taking the lock from another connection once the run has ended is the whole check of
        // this test.
        TReplaceRecalcLock taken(otherCopy);
    }
};

QTEST_GUILESS_MAIN(TestReplaceRecalcThread)
#include "tst_replacerecalcthread.moc"
