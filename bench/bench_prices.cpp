// A price list loaded through the engine as velmar-load runs it (load job, load thread,
// inserter, merge) into the private server, against what the server does with the rows:
//   upload  seconds of reading, cleaning and inserting into the work table;
//   merge   seconds of the server operations and the commit (of them: the delete of the
//           old positions, and keeping the old prices and counting what changed);
//   total   from the start of the job to its end;
//   (a) LOAD DATA LOCAL INFILE of the rows into an identical work table (mariadb client);
//   (b) one INSERT ... SELECT of that work table into price_raw;
// for a csv and an xlsx file, the csv loaded a second time over its own positions (the old
// ones deleted by one statement inside the load), and the peak resident memory at a tenth
// of the rows and at all.
// Each load and baseline starts once the server has written out and purged what the run
// before it left.
// Usage: bench_prices [ROWS] (default 1000000).
#include "automation/automatize.h"
#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "columns/listrecord.h"
#include "db/dbsession.h"
#include "loaders/listkinds.h"
#include "loading/listdata.h"
#include "loading/loadjob.h"
#include "loading/progressview.h"
#include "quietserver.h"
#include "stageclock.h"
#include "testdatabase.h"
#include "xlsxbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <soci/soci.h>

#include <functional>
#include <map>

using namespace velmar;
using namespace velmar::bench;
using velmar::test::TestDatabase;

namespace {

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

const char* const kProducers[] = {"ORVAN", "KESTREL", "ВОЛГАМАШ", "TARNOVA", "ORVAN FILTER"};

struct TRow {
    QString code, producer, price, group, stock;
};

TRow Row(int i)
{
    return {QStringLiteral("P%1").arg(i, 7, 10, QLatin1Char('0')), QString::fromUtf8(kProducers[i % 5]),
            QString::number(100 + (i % 100000) / 100.0, 'f', 2), QStringLiteral("Группа %1").arg(i % 10),
            QString::number(i % 50)};
}

void WriteCsv(const QString& path, int rows)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QStringEncoder cp1251("windows-1251");
    f.write(cp1251.encode(QStringLiteral("Код;Производитель;Цена;Группа;Наличие\r\n")));
    for (int i = 1; i <= rows; ++i) {
        const TRow r = Row(i);
        f.write(cp1251.encode(r.code + QLatin1Char(';') + r.producer + QLatin1Char(';') + r.price + QLatin1Char(';') +
                              r.group + QLatin1Char(';') + r.stock + QStringLiteral("\r\n")));
    }
}

// The rows as LOAD DATA reads them: the work table's columns, tab-separated, UTF-8.
void WriteTsv(const QString& path, int rows)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int i = 1; i <= rows; ++i) {
        const TRow r = Row(i);
        f.write((r.code + QLatin1Char('\t') + r.producer + QLatin1Char('\t') + r.price + QLatin1Char('\t') + r.group +
                 QLatin1Char('\t') + r.stock + QLatin1Char('\n'))
                    .toUtf8());
    }
}

// A workbook of one sheet "Prices", the header row first, with its recorded used range.
void WriteXlsx(const QString& path, int rows)
{
    velmar::test::WriteXlsxTable(path, QStringLiteral("Prices"),
                                 {QStringLiteral("Код"), QStringLiteral("Производитель"), QStringLiteral("Цена"),
                                  QStringLiteral("Группа"), QStringLiteral("Наличие")},
                                 rows, [](int i) {
                                     const TRow row = Row(i);
                                     return QStringList{row.code, row.producer, row.price, row.group, row.stock};
                                 });
}

double Seconds(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e9;
}

// A shop with the producers of the rows and a price list of provider 1 on the file,
// attached to the provider so that the discount groups get their rates.
struct TShop {
    TestDatabase db;
    int listId = 0;
};

std::unique_ptr<TShop> MakeShop(const QString& file, bool workbook)
{
    auto shop = std::make_unique<TShop>();
    soci::session& s = shop->db.sql();
    s << "INSERT INTO producers (prd_id, prd_name, isnew) VALUES (2, 'ORVAN', 0), (3, 'KESTREL', 0), "
         "(4, 'ВОЛГАМАШ', 0), (5, 'TARNOVA', 0)";
    s << "INSERT INTO producer_names (prd_id, name) VALUES (2, 'ORVAN'), (2, 'ORVAN FILTER'), (3, 'KESTREL'), "
         "(4, 'ВОЛГАМАШ'), (5, 'TARNOVA')";
    s << "INSERT INTO provider (provider_id, short_name) VALUES (1, 'bench')";
    s << ("INSERT INTO datafile (filename) VALUES ('" + file.toStdString() + "')");
    const std::string columns = workbook ? "'F1', 'F2', 'F3', 'F4', 'F5'"
                                         : "'Код', 'Производитель', 'Цена', 'Группа', 'Наличие'";
    const std::string table = workbook ? "Prices$" : QFileInfo(file).fileName().toStdString();
    s << ("INSERT INTO pricelist (datafile_id, name, tablename, skipstr_num, col_detail_code, col_producer, "
          "col_price_prov, col_ppg_name, col_det_exists, provider_id, for_provider) VALUES (LAST_INSERT_ID(), "
          "'bench', '" + table + "', " + (workbook ? "1" : "0") + ", " + columns + ", 1, 1)");
    s << "SELECT LAST_INSERT_ID()", soci::into(shop->listId);
    s << "INSERT INTO providers_prices (provider_id, pricelist_id) VALUES (1, " + std::to_string(shop->listId) + ")";
    return shop;
}

void OpenSession(const TestDatabase& db)
{
    TDbSession& session = DbSession();
    session.DBConnectionString = db.connectionString();
    session.DBUsername = db.account().user;
    session.IM_Base = db.shopDatabase();
    session.AccessMode = QStringLiteral("all");
    session.Connection().Open(db.connectionString());
    session.Connection().Execute(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    session.Connection().Execute(QStringLiteral("SET AUTOCOMMIT=1"));
}

struct TEngineTimes {
    double uploadSeconds = 0;
    double mergeSeconds = 0;
    double totalSeconds = 0;
    double deleteSeconds = 0;  // of the merge: the delete of the old positions
    double reportSeconds = 0;  // of the merge: the old prices kept and the changes counted
    double peakMb = 0;
    QString inserter;  // the inserter's own account: writing, and waiting for file rows
};

TEngineTimes LoadThroughEngine(TShop& shop, int rows)
{
    OpenSession(shop.db);
    WaitForQuietServer();
    TStageTimes times;
    times.clock.start();
    ResetPeakRss();
    TLoadJob job(DbSession(), *FindListKind(TListKindId::Price), shop.listId,
                 [&times](const TLoadTitles&) { return std::make_unique<TStageClock>(times); });
    qint64 end = 0;
    QObject::connect(&job, &TLoadJob::Finished, [&] { end = times.clock.nsecsElapsed(); });
    job.Execute();
    job.WaitFinished();
    if (end == 0)
        end = times.clock.nsecsElapsed();
    if (job.Outcome() != TLoadJob::TOutcome::Loaded) {
        Out() << "the load failed: " << job.Message() << Qt::endl;
        std::exit(1);
    }
    int stored = 0;
    shop.db.sql() << "SELECT COUNT(*) FROM price_raw", soci::into(stored);
    if (stored != rows) {
        Out() << "the load stored " << stored << " positions of " << rows << Qt::endl;
        std::exit(1);
    }
    DbSession().Connection().Close();
    TEngineTimes figures;
    figures.peakMb = PeakRssMb();
    figures.uploadSeconds = double(times.starts.value(CheckStage) - times.starts.value(ReadingStage)) / 1e9;
    figures.mergeSeconds = double(end - times.starts.value(times.firstOperation)) / 1e9;
    figures.totalSeconds = double(end) / 1e9;
    figures.inserter = LastLogDetail(QStringLiteral("Вставка во временную таблицу"));
    figures.deleteSeconds = double(times.starts.value(QStringLiteral("Удаление групп скидок...")) -
                                   times.starts.value(QStringLiteral("Расстановка пометок на удаление..."))) /
                            1e9;
    const auto stage = [&](const char* caption) { return times.starts.value(QString::fromUtf8(caption)); };
    figures.reportSeconds = double(stage("Расстановка пометок на удаление...") - stage("Сохранение прежних цен...") +
                                   end - stage("Подсчёт изменений...")) /
                            1e9;
    return figures;
}

// LOAD DATA through the server's own client; its account goes in a file only we can read.
double LoadData(const TestDatabase& db, const QString& tsv, const QString& table, const QString& directory)
{
    const OdbcAccount& account = db.account();
    const QString options = directory + QStringLiteral("/client.cnf");
    {
        QFile f(options);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(QStringLiteral("[client]\nuser=%1\npassword=%2\nhost=%3\nport=%4\n")
                    .arg(account.user, account.password, account.host)
                    .arg(account.port)
                    .toUtf8());
    }
    QProcess client;
    const QString sql = QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2 CHARACTER SET utf8mb4 "
                                       "(code, producer, price_prov, ppg_name, det_exist)")
                            .arg(tsv, table);
    const double seconds = Seconds([&] {
        client.start(QStringLiteral("mariadb"), {QStringLiteral("--defaults-file=") + options,
                                                 QStringLiteral("--local-infile=1"), account.database,
                                                 QStringLiteral("-e"), sql});
        client.waitForFinished(-1);
    });
    QFile::remove(options);
    if (client.exitCode() != 0) {
        Out() << "LOAD DATA failed: " << client.readAllStandardError() << Qt::endl;
        std::exit(1);
    }
    return seconds;
}

void Print(const char* name, const TEngineTimes& f, int rows)
{
    Out() << "engine " << name << ": upload " << f.uploadSeconds << " s = " << qRound(rows / f.uploadSeconds)
          << " rows/s (inserter: " << f.inserter << "); merge " << f.mergeSeconds
          << " s (delete of the old positions " << f.deleteSeconds << " s; what the load changed, kept and counted "
          << f.reportSeconds << " s = " << qRound(f.reportSeconds * 100 / f.totalSeconds) << " % of the total); total "
          << f.totalSeconds
          << " s; peak RSS " << f.peakMb << " MB" << Qt::endl;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir work, home, locks, config;
    qputenv("VELMAR_HOME", home.path().toLocal8Bit());
    qputenv("VELMAR_LOCK_DIR", locks.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/schema.ini"), home.filePath(QStringLiteral("schema.ini")));
    SetLogFileName(work.filePath(QStringLiteral("velmar.log")));
    App().TmpDir = work.path() + QLatin1Char('/');
    App().DeletePriceRawLimit = 50000;
    App().automation = std::make_unique<Automatize>(QStringLiteral("pricelist_id=1,connection=Bench,YES=1"));
    App().automation->runStarted = true;
    App().automation->runInProgress = true;
    Config().ConfirmPriceLoad = true;

    const QString csv = work.filePath(QStringLiteral("prices.csv"));
    const QString smallCsv = work.filePath(QStringLiteral("small.csv"));
    const QString xlsx = work.filePath(QStringLiteral("prices.xlsx"));
    const QString tsv = work.filePath(QStringLiteral("prices.tsv"));
    const double generated = Seconds([&] {
        WriteCsv(csv, rows);
        WriteCsv(smallCsv, rows / 10);
        WriteXlsx(xlsx, rows);
        WriteTsv(tsv, rows);
    });
    Out() << "bench_prices: " << rows << " rows; files written in " << generated << " s (csv "
          << QFileInfo(csv).size() / 1048576 << " MB, xlsx " << QFileInfo(xlsx).size() / 1048576 << " MB)"
          << Qt::endl;

    const TEngineTimes small = LoadThroughEngine(*MakeShop(smallCsv, false), rows / 10);
    std::unique_ptr<TShop> shop = MakeShop(csv, false);
    const TEngineTimes text = LoadThroughEngine(*shop, rows);
    const TEngineTimes again = LoadThroughEngine(*shop, rows);
    const TEngineTimes book = LoadThroughEngine(*MakeShop(xlsx, true), rows);
    Print("csv, a tenth", small, rows / 10);
    Print("csv", text, rows);
    Print("csv again, replacing its positions", again, rows);
    Print("xlsx", book, rows);

    // The same rows without the engine, on the database of the csv load.
    OpenSession(shop->db);
    TDbConnection& connection = DbSession().Connection();
    TListRecord record;
    record.Load(connection, QStringLiteral("pricelist"), QStringLiteral("pricelist_id"), shop->listId,
                FindListKind(TListKindId::Price)->extraSelect(DbSession(), shop->listId));
    std::unique_ptr<TListData> loader = FindListKind(TListKindId::Price)->create(&record, nullptr);
    loader->LoadSettings();
    loader->SessionId = 999999;
    loader->CreateTempTable(connection);
    const QString table = loader->GetTempTableName();
    WaitForQuietServer();
    const double loadData = LoadData(shop->db, tsv, table, work.path());
    const double insertSelect = Seconds([&] {
        connection.Execute(QStringLiteral("INSERT INTO price_raw (pricelist_id, code, prd_name, price_prov, prodgrp, "
                                          "det_exist) SELECT 999, pft.code, pft.producer, pft.price_prov, "
                                          "pft.ppg_name, pft.det_exist FROM %1 pft")
                               .arg(table));
    });
    connection.Execute(QStringLiteral("DROP TABLE ") + table);
    connection.Close();

    Out() << "(a) LOAD DATA LOCAL INFILE: " << loadData << " s = " << qRound(rows / loadData) << " rows/s" << Qt::endl;
    Out() << "(b) INSERT ... SELECT into price_raw: " << insertSelect << " s" << Qt::endl;
    Out() << "ratios: merge / (b): csv " << text.mergeSeconds / insertSelect << ", csv again "
          << again.mergeSeconds / insertSelect << ", xlsx " << book.mergeSeconds / insertSelect
          << "; upload / (a): csv " << text.uploadSeconds / loadData << "; peak RSS full / tenth: "
          << text.peakMb / small.peakMb << Qt::endl;
    return 0;
}
