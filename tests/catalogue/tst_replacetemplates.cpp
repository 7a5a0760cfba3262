// The shipped numbering templates, run by the driver on small graphs of replacements.
#include "catalogue/replacerecalcthread.h"
#include "db/dbsession.h"
#include "loading/progressview.h"
#include "mergefixture.h"
#include "recalcrun.h"
#include "recordingprompts.h"

#include <QDir>
#include <QMap>
#include <QPointer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace velmar;
using namespace Qt::StringLiterals;
using velmar::test::MergeFixture;
using velmar::test::RecordingPrompts;
using velmar::test::RunRecalcToEnd;
using velmar::test::SilentView;

namespace {


}  // namespace

// Each test lays a small graph of replacement rows, runs the recalculation for one producer or all
// of them, and reads back graph_num for every laid row.
class TestReplaceTemplates : public QObject {
    Q_OBJECT

    std::unique_ptr<MergeFixture> f_;
    // Set as VELMAR_HOME before TemplateDir is called, so the shipped templates are copied into
    // this temporary directory and not into a real home.
    std::unique_ptr<QTemporaryDir> home_;
    // Run fails if any message box was recorded during a run.
    RecordingPrompts prompts_;
    QMap<QString, int> producers_;             // "P" -> prd_id
    QMap<QString, int> parts_;                 // "P:a" -> detail_id
    // The key is the pair only, without the producer, so laying the same pair for P and Q keeps
    // only the later row here.
    QMap<QString, int> rows_;                  // "a>b" -> replace_id

    MergeFixture& f() { return *f_; }

    // Parts are cached by "producer:code", so a code repeated within one producer always maps to
    // one part; this is what joins rows into chains.
    int PartId(const QString& producer, const QString& code)
    {
        // "!x" names a part that does not exist.
        if (code.startsWith(u'!'))
            return 900000 + code.at(1).unicode();
        const QString key = producer + u':' + code;
        if (!parts_.contains(key))
            parts_[key] = f().Part(producers_.value(producer), code);
        return parts_[key];
    }

    // "P:a>b=5 Q:c>d=0 ...": rows in this order, by producer, replaced and replacing code
    // and the number they carry.
    void Lay(const QString& rows)
    {
        // Both producers are created on every call, even when no row uses Q, so ProducerId can
        // always resolve "P" and "Q".
        for (const QString& producer : {u"P"_s, u"Q"_s})
            producers_[producer] = f().Producer(u"Producer "_s + producer);
        // E.g. "P:a>b=5" yields producer "P", pair "a>b" and number 5; without "=" the number
        // parses as 0.
        for (const QString& row : rows.split(u' ', Qt::SkipEmptyParts)) {
            const QString producer = row.section(u':', 0, 0);
            const QString pair = row.section(u':', 1).section(u'=', 0, 0);
            const int number = row.section(u'=', 1).toInt();
            const int d1 = PartId(producer, pair.section(u'>', 0, 0));
            const int d2 = PartId(producer, pair.section(u'>', 1));
            rows_[pair] = f().Replacement(d1, d2);
            // A zero number leaves graph_num as Replacement stored it.
            if (number)
                f().conn.Execute(u"UPDATE detail_replace SET graph_num = %1 WHERE replace_id = %2"_s.arg(number).arg(rows_[pair]));
        }
    }

    // Each laid row's number after the run, "-" for a removed row.
    QMap<QString, QString> Numbers()
    {
        QMap<QString, QString> numbers;
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it)
            numbers[it.key()] = f().Value(u"SELECT graph_num FROM detail_replace WHERE replace_id = %1"_s.arg(it.value()))
                                    .replace(u"<null>"_s, u"-"_s);
        return numbers;
    }

    void Run(const QString& producerId)
    {
        SilentView view;
        QVERIFY(RunRecalcToEnd(view, f().conn, producerId));
        // The first recorded box's text is printed as the failure message.
        QVERIFY2(prompts_.boxes.isEmpty(), qPrintable(prompts_.boxes.value(0).text));
    }

    // "0" passes through unchanged as the all-producers run; a producer letter becomes its laid
    // id.
    QString ProducerId(const QString& producer) { return producer == u"0"_s ? producer : QString::number(producers_.value(producer)); }

private Q_SLOTS:
    void initTestCase()
    {
        f_ = std::make_unique<MergeFixture>();
        home_ = std::make_unique<QTemporaryDir>();
        QVERIFY(home_->isValid());
        // Must be set before TemplateDir is first used, since TemplateDir is resolved under this
        // home.
        qputenv("VELMAR_HOME", home_->path().toLocal8Bit());
        QVERIFY(QDir().mkpath(TReplaceRecalcThread::TemplateDir()));
        const QDir shipped(QStringLiteral(VELMAR_REPLACE_TEMPLATES_DIR));
        const QStringList names = shipped.entryList({u"*.sql"_s}, QDir::Files);
        // Exactly eight shipped templates are expected.
        QCOMPARE(names.size(), 8);
        for (const QString& name : names)
            QVERIFY(QFile::copy(shipped.filePath(name), TReplaceRecalcThread::TemplateDir() + name));
    }
    void cleanupTestCase()
    {
        qunsetenv("VELMAR_HOME");
        home_.reset();
        f_.reset();
    }
    void init()
    {
        // Clears the database and every map, so ids and rows from one data row never leak into the
        // next.
        f().Reset();
        producers_.clear();
        parts_.clear();
        rows_.clear();
        prompts_.boxes.clear();
    }

    // expected: each row's number after the run. A figure is that number; a letter is a new
    // number above every number before the run, the same for the same letter and different
    // for different letters; "-" a removed row.
    void chainsAreNumbered_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("run");  // "P", "Q" or "0" for every producer
        QTest::addColumn<QString>("expected");

        QTest::newRow("a branch and two parallel chains keep their rows")
            << u"P:a>b P:b>c P:b>d P:e>f P:f>g P:h>i P:i>j"_s << u"P"_s
            << u"a>b=X b>c=X b>d=X e>f=Y f>g=Y h>i=Z i>j=Z"_s;
        QTest::newRow("parallel chains of equal length, numbered in a full run")
            << u"P:a>b P:b>c P:c>d Q:e>f Q:f>g Q:g>h"_s << u"0"_s << u"a>b=X b>c=X c>d=X e>f=Y f>g=Y g>h=Y"_s;
        QTest::newRow("a chain written from its end") << u"P:c>d P:b>c P:a>b"_s << u"P"_s << u"a>b=X b>c=X c>d=X"_s;
        QTest::newRow("new rows on both ends of a numbered chain take its number")
            << u"P:a>b=7 P:b>c=7 P:c>d P:x>a"_s << u"P"_s << u"a>b=7 b>c=7 c>d=7 x>a=7"_s;
        QTest::newRow("a new row that shares a replaced part takes its number")
            << u"P:a>b=7 P:a>c"_s << u"P"_s << u"a>b=7 a>c=7"_s;
        // The largest number is taken across all producers: Q's 50 beats P's 41, so the fresh P
        // chain gets 51.
        QTest::newRow("a fresh chain takes the largest number + 1")
            << u"P:a>b=41 Q:m>n=50 P:c>d P:d>e"_s << u"P"_s << u"a>b=41 m>n=50 c>d=51 d>e=51"_s;
        // The joining row and both chains end with the smaller number, 5, not 9.
        QTest::newRow("a new row joining two numbered chains")
            << u"P:a>b=5 P:c>d=9 P:b>c"_s << u"P"_s << u"a>b=5 b>c=5 c>d=5"_s;
        QTest::newRow("rows that meet at parts only")
            << u"P:a>c P:b>c P:b>d P:e>d P:e>f"_s << u"P"_s << u"a>c=X b>c=X b>d=X e>d=X e>f=X"_s;
        // Removing the p<->q cycle splits the graph, so the row before it and the row after it get
        // different new numbers.
        QTest::newRow("the cycle p<->q is removed, the rows beside it stay")
            << u"P:a>p P:p>q P:q>p P:q>r"_s << u"P"_s << u"a>p=X p>q=- q>p=- q>r=Y"_s;
        QTest::newRow("a cycle of three in a longer chain")
            << u"P:a>b P:b>c P:c>d P:d>b P:d>e P:e>f P:x>y"_s << u"P"_s
            << u"a>b=X b>c=- c>d=- d>b=- d>e=Y e>f=Y x>y=Z"_s;
        QTest::newRow("a part replaced by itself is removed") << u"P:a>a P:a>b"_s << u"P"_s << u"a>a=- a>b=X"_s;
        // A run for P leaves Q's rows, including a self-replacement and a cycle, at their stored
        // 0.
        QTest::newRow("one producer's run leaves the other alone")
            << u"P:a>b Q:c>d Q:e>e Q:f>g Q:g>f"_s << u"P"_s << u"a>b=X c>d=0 e>e=0 f>g=0 g>f=0"_s;
        QTest::newRow("the full run numbers every producer")
            << u"P:a>b Q:c>d Q:e>e Q:f>g Q:g>f P:h>!z"_s << u"0"_s << u"a>b=X c>d=Y e>e=- f>g=- g>f=- h>!z=-"_s;
    }
    void chainsAreNumbered()
    {
        QFETCH(QString, rows);
        QFETCH(QString, run);
        QFETCH(QString, expected);
        Lay(rows);
        // Every letter in the expectation must turn into a number above this maximum, taken before
        // the run.
        const int before = f().Value(u"SELECT COALESCE(MAX(graph_num), 0) FROM detail_replace"_s).toInt();
        Run(ProducerId(run));

        const QMap<QString, QString> numbers = Numbers();
        QMap<QString, QString> letters;  // letter -> number
        for (const QString& entry : expected.split(u' ', Qt::SkipEmptyParts)) {
            const QString pair = entry.section(u'=', 0, 0);
            const QString want = entry.section(u'=', 1);
            const QString got = numbers.value(pair);
            // E.g. with "a>b=X b>c=X", the first X records a>b's number and the second must equal
            // it.
            if (want.at(0).isLetter()) {
                QVERIFY2(got.toInt() > before, qPrintable(pair + u" = "_s + got));
                if (letters.contains(want))
                    QVERIFY2(letters[want] == got, qPrintable(pair + u" = "_s + got + u", not "_s + letters[want]));
                else {
                    // A new letter must not reuse a number already given to another letter.
                    QVERIFY2(!letters.values().contains(got), qPrintable(pair + u" shares "_s + got));
                    letters[want] = got;
                }
            } else {
                QVERIFY2(got == want, qPrintable(pair + u" = "_s + got + u", expected "_s + want));
            }
        }
        // Nothing is left of the run's work tables on the connection.
        for (const char* table : {"_rr_row", "_rr_part", "_rr_cycle", "_rr_link", "_rr_final", "_rr_comp"})
            QVERIFY_THROWS_EXCEPTION(TDbError, f().conn.Execute(u"SELECT 1 FROM %1 LIMIT 0"_s.arg(QLatin1String(table))));
        // The run must leave the connection back in autocommit mode.
        QCOMPARE(f().Value(u"SELECT @@autocommit"_s), u"1"_s);
    }

    // A second run finds nothing to change: numbers stay where they are.
    void aSecondRunChangesNothing()
    {
        Lay(u"P:a>b P:b>c P:b>d Q:e>f Q:f>g P:x>y P:p>q P:q>p"_s);
        Run(u"0"_s);
        const QMap<QString, QString> first = Numbers();
        // The second full run starts from the first run's numbers and must leave every row,
        // including removed ones, as it was.
        Run(u"0"_s);
        QCOMPARE(Numbers(), first);
    }

    // A chain longer than the forward pass may follow is numbered all the same.
    void aChainBeyondTheIterationLimit()
    {
        const int prd = f().Producer(u"Long"_s);
        QList<int> parts;
        // 231 parts joined by 230 rows into one chain, longer than the 200 iterations of the
        // forward pass.
        for (int i = 0; i <= 230; ++i)
            parts << f().Part(prd, u"L%1"_s.arg(i));
        for (int i = 0; i < 230; ++i)
            f().Replacement(parts[i], parts[i + 1]);
        Run(QString::number(prd));

        QCOMPARE(f().Value(u"SELECT COUNT(DISTINCT graph_num) FROM detail_replace"_s), u"1"_s);
        // After Reset no row carries a number, so the single chain gets 1.
        QCOMPARE(f().Value(u"SELECT MIN(graph_num) FROM detail_replace"_s), u"1"_s);
        QVERIFY(f().Log().contains(u"\r\nДостигнут предел обработки 200 итераций\r\n"_s));
    }
};

QTEST_GUILESS_MAIN(TestReplaceTemplates)
#include "tst_replacetemplates.moc"
