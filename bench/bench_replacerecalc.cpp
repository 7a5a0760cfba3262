// The replacement chain numbering of the shipped templates on a large graph: ROWS rows in
// chains of ten (default 1,000,000 rows in 100,000 chains), half of them written from
// their end, every fourth with a branch, all unnumbered; the full run numbers them.
// Prints the seconds of each stage of the run, the forward iterations and the outcome.
// Usage: bench_replacerecalc [ROWS]
#include "base/applog.h"
#include "catalogue/replacerecalcthread.h"
#include "db/dbconnection.h"
#include "loading/progressview.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

using namespace velmar;
using velmar::test::TestDatabase;

namespace {

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

// When each stage of the run began.
class TStageLog : public IProgressView {
public:
    void ShowMainPage() override {}
    void ShowErrorPage(const QString&) override {}
    void ShowMergePage() override {}
    void SetProgress(int, int) override {}
    void ShowProgressBar(bool) override {}
    void SetStage(const QString& text) override
    {
        const QMutexLocker lock(&mutex);
        stages.push_back({text, clock.elapsed()});
    }
    void SetTableName(const QString&) override {}
    void SetPricelistName(const QString&) override {}

    QMutex mutex;
    QElapsedTimer clock;
    std::vector<std::pair<QString, qint64>> stages;
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int chains = rows / 10;

    QTemporaryDir home;
    qputenv("VELMAR_HOME", home.path().toLocal8Bit());
    QDir().mkpath(TReplaceRecalcThread::TemplateDir());
    const QDir shipped(QStringLiteral(VELMAR_REPLACE_TEMPLATES_DIR));
    for (const QString& name : shipped.entryList({QStringLiteral("*.sql")}, QDir::Files))
        QFile::copy(shipped.filePath(name), TReplaceRecalcThread::TemplateDir() + name);
    SetLogFileName(home.filePath(QStringLiteral("velmar.log")));

    TestDatabase db;
    TDbConnection conn;
    conn.Open(db.connectionString());
    QElapsedTimer laying;
    laying.start();
    // Chain c has the parts c*11+1 .. c*11+11; its row k replaces part k by part k+1,
    // except that in every fourth chain the last row branches off the chain's sixth part.
    conn.Execute(QStringLiteral("INSERT INTO producers (prd_id, prd_name) VALUES (2, 'Bench')"));
    conn.Execute(QStringLiteral("INSERT INTO detail (detail_id, code, prd_id) SELECT seq, CONCAT('B', seq), 2 "
                                "FROM seq_1_to_%1").arg(chains * 11));
    conn.Execute(QStringLiteral(
        "INSERT INTO detail_replace (replace_id, replacelist_id, detail_id1, detail_id2) "
        "SELECT IF(c MOD 2 = 0, k, 9 - k) * %1 + c + 1, 1, "
        "       c * 11 + 1 + IF(k = 9 AND c MOD 4 = 3, 5, k), c * 11 + 2 + k "
        "FROM (SELECT (seq - 1) DIV 10 AS c, (seq - 1) MOD 10 AS k FROM seq_1_to_%2) s")
                     .arg(chains)
                     .arg(chains * 10));
    Out() << "laid out " << chains * 10 << " replacement rows in " << chains << " chains in "
          << QString::number(laying.elapsed() / 1000.0, 'f', 1) << " s" << Qt::endl;

    TStageLog view;
    view.clock.start();
    auto* thread = new TReplaceRecalcThread;
    QEventLoop loop;
    QObject::connect(thread, &TReplaceRecalcThread::Ended, &loop, &QEventLoop::quit);
    QString error;
    QObject::connect(thread, &TReplaceRecalcThread::Ended, thread, [&] {
        if (thread->ErrorFlag())
            error = thread->ErrorText();
    });
    thread->Start(view, conn, QStringLiteral("0"), [] {});
    loop.exec();
    const qint64 total = view.clock.elapsed();
    if (!error.isEmpty()) {
        Out() << "the run failed: " << error << Qt::endl;
        return 1;
    }

    int forward = 0;
    for (std::size_t i = 0; i < view.stages.size(); ++i) {
        const QString& stage = view.stages[i].first;
        if (stage.startsWith(QStringLiteral("Перебор вперед, итерация: ")))
            ++forward;
        const qint64 end = i + 1 < view.stages.size() ? view.stages[i + 1].second : total;
        Out() << QStringLiteral("  %1 s  %2").arg((end - view.stages[i].second) / 1000.0, 7, 'f', 2).arg(stage) << Qt::endl;
    }
    Out() << "numbering " << chains * 10 << " rows in " << chains << " chains: "
          << QString::number(total / 1000.0, 'f', 1) << " s, " << forward << " forward iterations" << Qt::endl;
    Out() << "chain numbers: " << conn.QueryValue(QStringLiteral("SELECT COUNT(DISTINCT graph_num) FROM detail_replace")).value_or(QString())
          << ", unnumbered rows: "
          << conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM detail_replace WHERE graph_num = 0")).value_or(QString())
          << Qt::endl;
    return 0;
}
