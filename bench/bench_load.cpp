// A nomenclature file loaded through the real engine (load job, load thread, inserter)
// into the private server, against what the server can do at best with the same rows:
//   upload  seconds of reading, cleaning and filling the work table;
//   merge   seconds of the server operations and the commit;
//   total   seconds of the whole load (read, upload, checks, merge, commit);
//   (a) LOAD DATA LOCAL INFILE of the rows into an identical work table (mariadb client);
//   (c) INSERT ... SELECT of that work table into empty copies of detail and of the
//       translations;
// each round runs the csv and the xlsx load, then (a) and (c) on a fresh database: every
// ratio compares a load with the baselines run just before and just after it, as the
// machine's speed drifts. Figures are medians of the rounds. Once: a load by 501-tuple
// INSERTs (the bulk path off), and the peak memory of the csv load of all rows and of a
// tenth of them, each in a process of its own.
// The reload: the same list loaded again from a changed file (every name, weight and
// translation differs), its merge against
//   (u) UPDATE ... JOIN of detail on (code, prd_id) from a work table filled by LOAD DATA,
//       plus INSERT ... ON DUPLICATE KEY UPDATE of the translations, on a fresh database
//       in the state the first load left;
// again paired with (u) run just before and just after each reload.
// Usage: bench_load [ROWS] [ROUNDS] [all|reload|first] [latency] (default 1000000, 3 and all;
// "reload" runs only the reload figures, "first" only the first loads; "latency" sends every
// connection, the baselines' too, through a proxy that holds each chunk 1 ms each way, as a
// server on another machine would).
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
#include "latencyproxy.h"
#include "quietserver.h"
#include "sources/filedata.h"
#include "sources/sourcereader.h"
#include "stageclock.h"
#include "testdatabase.h"
#include "xlsxbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <soci/soci.h>

#include <algorithm>


using namespace velmar;
using namespace velmar::bench;
using velmar::test::TestDatabase;
using velmar::test::WriteXlsxTable;

namespace {

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

const char* const kProducers[] = {"ORVAN", "KESTREL", "ВОЛГАМАШ", "TARNOVA", "ORVAN FILTER"};

struct TRow {
    QString code, producer, name, weight, translation;
};

// Row i of the file; the changed file (changed set) carries the same parts with other values.
TRow Row(int i, bool changed = false)
{
    if (changed)
        return {QStringLiteral("P%1").arg(i, 7, 10, QLatin1Char('0')), QString::fromUtf8(kProducers[i % 5]),
                QStringLiteral("Деталь, ред. 2, номер %1").arg(i), QString::number(i % 5000 + 1),
                QStringLiteral("Part, rev. 2, number %1").arg(i)};
    return {QStringLiteral("P%1").arg(i, 7, 10, QLatin1Char('0')), QString::fromUtf8(kProducers[i % 5]),
            QStringLiteral("Деталь номер %1").arg(i), QString::number(i % 5000), QStringLiteral("Part number %1").arg(i)};
}

void WriteCsv(const QString& path, int rows, bool changed = false)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QStringEncoder cp1251("windows-1251");
    f.write(cp1251.encode(QStringLiteral("Код;Производитель;Наименование;Вес;Перевод\r\n")));
    for (int i = 1; i <= rows; ++i) {
        const TRow r = Row(i, changed);
        f.write(cp1251.encode(r.code + QLatin1Char(';') + r.producer + QLatin1Char(';') + r.name + QLatin1Char(';') +
                              r.weight + QLatin1Char(';') + r.translation + QStringLiteral("\r\n")));
    }
}

// The rows as LOAD DATA reads them: the work table's columns, tab-separated, UTF-8.
void WriteTsv(const QString& path, int rows, bool changed = false)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (int i = 1; i <= rows; ++i) {
        const TRow r = Row(i, changed);
        f.write((r.code + QLatin1Char('\t') + r.producer + QLatin1Char('\t') + r.name + QLatin1Char('\t') + r.weight +
                 QLatin1Char('\t') + r.translation + QLatin1Char('\n'))
                    .toUtf8());
    }
}

// A workbook of one sheet "Parts", the header row first, with its recorded used range.
void WriteXlsx(const QString& path, int rows)
{
    WriteXlsxTable(path, QStringLiteral("Parts"),
                   {QStringLiteral("Код"), QStringLiteral("Производитель"), QStringLiteral("Наименование"),
                    QStringLiteral("Вес"), QStringLiteral("Перевод")},
                   rows, [](int i) {
                       const TRow row = Row(i);
                       return QStringList{row.code, row.producer, row.name, row.weight, row.translation};
                   });
}

struct TShop {
    TestDatabase db;
    int listId = 0;
};

std::unique_ptr<TShop> MakeShop(const QString& file, bool workbook)
{
    auto shop = std::make_unique<TShop>();
    soci::session& s = shop->db.sql();
    s << "INSERT INTO producers (prd_id, prd_name, isnew) VALUES (1, 'Неизветный произв.', 0), (2, 'ORVAN', 0), "
         "(3, 'KESTREL', 0), (4, 'ВОЛГАМАШ', 0), (5, 'TARNOVA', 0)";
    s << "INSERT INTO producer_names (prd_id, name) VALUES (1, 'Неизветный произв.'), (2, 'ORVAN'), "
         "(2, 'ORVAN FILTER'), (3, 'KESTREL'), (4, 'ВОЛГАМАШ'), (5, 'TARNOVA')";
    shop->db.runScript(shop->db.shopDatabase(),
                       {QStringLiteral("INSERT INTO _languages (lng_id, lng_name) VALUES ('en', 'English')")});
    s << ("INSERT INTO datafile (filename) VALUES ('" + file.toStdString() + "')");
    const std::string columns = workbook ? "'F1', 'F2', 'F3', 'F4', 'F5'"
                                         : "'Код', 'Производитель', 'Наименование', 'Вес', 'Перевод'";
    const std::string table = workbook ? "Parts$" : QFileInfo(file).fileName().toStdString();
    s << ("INSERT INTO detaillist (datafile_id, name, tablename, skipstr_num, col_detail_code, col_producer, "
          "col_detail_name, col_detail_weight, col_translate, weight_units, for_lng_id, lng_id) VALUES "
          "(LAST_INSERT_ID(), 'bench', '" + table + "', " + (workbook ? "1" : "0") + ", " + columns +
          ", 1000, 1, 'en')");
    s << "SELECT LAST_INSERT_ID()", soci::into(shop->listId);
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
    double peakMb = 0;
    QString inserter;  // the inserter's own account: writing, and waiting for file rows
};

TEngineTimes LoadIntoShop(TShop& shop, int rows);

TEngineTimes LoadThroughEngine(const QString& file, bool workbook, int rows, std::unique_ptr<TShop>* keep = nullptr)
{
    std::unique_ptr<TShop> shop = MakeShop(file, workbook);
    const TEngineTimes figures = LoadIntoShop(*shop, rows);
    if (keep)
        *keep = std::move(shop);
    return figures;
}

// A load of the shop's list through the engine, from the file its data file names.
TEngineTimes LoadIntoShop(TShop& shop, int rows)
{
    OpenSession(shop.db);
    WaitForQuietServer();
    TStageTimes times;
    times.clock.start();
    ResetPeakRss();
    TLoadJob job(DbSession(), *FindListKind(TListKindId::Nomenclature), shop.listId,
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
    shop.db.sql() << "SELECT COUNT(*) FROM detail", soci::into(stored);
    if (stored != rows) {
        Out() << "the load stored " << stored << " parts of " << rows << Qt::endl;
        std::exit(1);
    }
    DbSession().Connection().Close();
    TEngineTimes figures;
    figures.peakMb = PeakRssMb();
    figures.uploadSeconds = double(times.starts.value(CheckStage) - times.starts.value(ReadingStage)) / 1e9;
    figures.mergeSeconds = double(end - times.starts.value(times.firstOperation)) / 1e9;
    figures.totalSeconds = double(end) / 1e9;
    figures.inserter = LastLogDetail(QStringLiteral("Вставка во временную таблицу"));
    return figures;
}

double Seconds(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e9;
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
                                       "(code, producer, name, detail_weight, translate)")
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

struct TBaseline {
    double loadData = 0;
    double insertSelect = 0;
};

// (a) and (c) on a fresh database, in the state a first load meets.
TBaseline Baselines(const QString& csv, const QString& tsv, int rows, const QString& directory)
{
    std::unique_ptr<TShop> shop = MakeShop(csv, false);
    OpenSession(shop->db);
    TDbConnection& connection = DbSession().Connection();
    TListRecord record;
    record.Load(connection, QStringLiteral("detaillist"), QStringLiteral("detaillist_id"), shop->listId,
                FindListKind(TListKindId::Nomenclature)->extraSelect(DbSession(), shop->listId));
    std::unique_ptr<TListData> loader = FindListKind(TListKindId::Nomenclature)->create(&record, nullptr);
    loader->LoadSettings();
    loader->SessionId = 999999;
    loader->CreateTempTable(connection);
    const QString table = loader->GetTempTableName();
    connection.Execute(QStringLiteral("CREATE TABLE detail_copy LIKE detail"));
    connection.Execute(QStringLiteral("CREATE TABLE names_copy LIKE detail_names_lng"));
    TBaseline b;
    WaitForQuietServer();
    b.loadData = LoadData(shop->db, tsv, table, directory);
    const std::optional<QString> stored = connection.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    if (stored.value_or(QString()).toInt() != rows) {
        Out() << "LOAD DATA stored " << stored.value_or(QString()) << " rows of " << rows << Qt::endl;
        std::exit(1);
    }
    WaitForQuietServer();
    b.insertSelect = Seconds([&] {
        connection.Execute(QStringLiteral("INSERT INTO detail_copy (detaillist_id, code, prd_id, name, weight) "
                                          "SELECT %1, pft.code, pn.prd_id, pft.name, pft.detail_weight FROM %2 pft "
                                          "INNER JOIN producer_names pn ON pn.name = pft.producer")
                               .arg(shop->listId)
                               .arg(table));
        connection.Execute(QStringLiteral("INSERT INTO names_copy (detail_id, detail_name, lng) "
                                          "SELECT d.detail_id, pft.translate, 'en' FROM %1 pft "
                                          "INNER JOIN producer_names pn ON pn.name = pft.producer "
                                          "INNER JOIN detail_copy d ON d.code = pft.code AND d.prd_id = pn.prd_id")
                               .arg(table));
    });
    connection.Close();
    return b;
}

// The list's data file becomes file: the next load of the shop reads it.
void PointAt(TShop& shop, const QString& file)
{
    soci::session& s = shop.db.sql();
    s << ("UPDATE datafile SET filename = '" + file.toStdString() + "'");
    s << ("UPDATE detaillist SET tablename = '" + QFileInfo(file).fileName().toStdString() +
          "' WHERE detaillist_id = " + std::to_string(shop.listId));
}

// (u) on a fresh database: the parts and translations of the first file stored as by its
// load, the changed rows in a work table by LOAD DATA; timed are the UPDATE ... JOIN of the
// parts and the upsert of the translations.
double ReloadBaseline(const QString& csv, const QString& tsv, const QString& changedTsv, int rows,
                      const QString& directory)
{
    std::unique_ptr<TShop> shop = MakeShop(csv, false);
    OpenSession(shop->db);
    TDbConnection& connection = DbSession().Connection();
    TListRecord record;
    record.Load(connection, QStringLiteral("detaillist"), QStringLiteral("detaillist_id"), shop->listId,
                FindListKind(TListKindId::Nomenclature)->extraSelect(DbSession(), shop->listId));
    const auto workTable = [&](int session) {
        std::unique_ptr<TListData> loader = FindListKind(TListKindId::Nomenclature)->create(&record, nullptr);
        loader->LoadSettings();
        loader->SessionId = session;
        loader->CreateTempTable(connection);
        return loader->GetTempTableName();
    };
    const QString first = workTable(999998);
    const QString changed = workTable(999999);
    LoadData(shop->db, tsv, first, directory);
    LoadData(shop->db, changedTsv, changed, directory);
    connection.Execute(QStringLiteral("INSERT INTO detail (detaillist_id, code, prd_id, name, weight, "
                                      "tmp_translate_id) SELECT %1, pft.code, pn.prd_id, pft.name, "
                                      "pft.detail_weight, pft.tmp_translate_id FROM %2 pft "
                                      "INNER JOIN producer_names pn ON pn.name = pft.producer")
                           .arg(shop->listId)
                           .arg(first));
    connection.Execute(QStringLiteral("INSERT INTO detail_names_lng (detail_id, detail_name, lng) "
                                      "SELECT d.detail_id, pft.translate, 'en' FROM %1 pft "
                                      "INNER JOIN detail d ON d.tmp_translate_id = pft.tmp_translate_id")
                           .arg(first));
    int stored = 0;
    shop->db.sql() << "SELECT COUNT(*) FROM detail_names_lng", soci::into(stored);
    if (stored != rows) {
        Out() << "the reload's baseline stored " << stored << " translations of " << rows << Qt::endl;
        std::exit(1);
    }
    // Fresh statistics, or the optimizer takes the just-filled tables for empty ones and
    // joins them by scans.
    connection.Execute(QStringLiteral("ANALYZE TABLE detail, detail_names_lng, ") + changed);
    WaitForQuietServer();
    const double seconds = Seconds([&] {
        connection.Execute(QStringLiteral("UPDATE detail d INNER JOIN %1 pft ON pft.code = d.code "
                                          "INNER JOIN producer_names pn ON pn.name = pft.producer AND "
                                          "pn.prd_id = d.prd_id SET d.detaillist_id = %2, d.name = pft.name, "
                                          "d.weight = pft.detail_weight, d.tmp_translate_id = pft.tmp_translate_id")
                               .arg(changed)
                               .arg(shop->listId));
        connection.Execute(QStringLiteral("INSERT INTO detail_names_lng (detail_id, detail_name, lng) "
                                          "SELECT d.detail_id, pft.translate, 'en' FROM %1 pft "
                                          "INNER JOIN producer_names pn ON pn.name = pft.producer "
                                          "INNER JOIN detail d ON d.code = pft.code AND d.prd_id = pn.prd_id "
                                          "ON DUPLICATE KEY UPDATE detail_name = VALUES(detail_name)")
                               .arg(changed));
    });
    connection.Close();
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The peak memory of a process that runs only the load of the csv file (bench_load rss).
double PeakOfOwnProcess(const QString& csv, int rows)
{
    QProcess load;
    load.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    load.start(QCoreApplication::applicationFilePath(), {QStringLiteral("rss"), csv, QString::number(rows)});
    load.waitForFinished(-1);
    const double peakMb = load.readAllStandardOutput().trimmed().toDouble();
    if (load.exitStatus() != QProcess::NormalExit || load.exitCode() != 0 || peakMb <= 0) {
        Out() << "the memory load of " << csv << " failed" << Qt::endl;
        std::exit(1);
    }
    return peakMb;
}

// The first loads of the csv and the xlsx against (a) and (c), the INSERT path once, and
// the peak memory of all rows and of a tenth of them.
void FirstLoads(const QString& csv, const QString& smallCsv, const QString& xlsx, const QString& tsv, int rows,
                int rounds, const QString& directory)
{
    std::vector<double> uploadRatio, bookUploadRatio, mergeRatio, totalRatio, bookTotalRatio, bookToText;
    std::vector<double> textUpload, bookUpload, textTotal, bookTotal, loadDatas, insertSelects;
    TEngineTimes text;
    TBaseline before = Baselines(csv, tsv, rows, directory);
    for (int round = 0; round < rounds; ++round) {
        text = LoadThroughEngine(csv, false, rows);
        const TEngineTimes book = LoadThroughEngine(xlsx, true, rows);
        const TBaseline after = Baselines(csv, tsv, rows, directory);
        const double loadData = (before.loadData + after.loadData) / 2;
        const double insertSelect = (before.insertSelect + after.insertSelect) / 2;
        Out() << "round " << round + 1 << ": (a) " << before.loadData << " s and " << after.loadData << " s, (c) "
              << before.insertSelect << " s and " << after.insertSelect << " s; csv upload " << text.uploadSeconds
              << " s (inserter: " << text.inserter << "), merge " << text.mergeSeconds << " s, total "
              << text.totalSeconds << " s; xlsx upload " << book.uploadSeconds << " s, merge " << book.mergeSeconds
              << " s, total " << book.totalSeconds << " s" << Qt::endl;
        uploadRatio.push_back(loadData / text.uploadSeconds);
        bookUploadRatio.push_back(loadData / book.uploadSeconds);
        mergeRatio.push_back(text.mergeSeconds / insertSelect);
        totalRatio.push_back(text.totalSeconds / (loadData + insertSelect));
        bookTotalRatio.push_back(book.totalSeconds / (loadData + insertSelect));
        bookToText.push_back(book.totalSeconds / text.totalSeconds);
        textUpload.push_back(text.uploadSeconds);
        bookUpload.push_back(book.uploadSeconds);
        textTotal.push_back(text.totalSeconds);
        bookTotal.push_back(book.totalSeconds);
        loadDatas.push_back(loadData);
        insertSelects.push_back(insertSelect);
        before = after;
    }

    // Once: the INSERT path on the same file, and a tenth of the rows for the memory.
    Config().BulkUpload = false;
    const TEngineTimes inserts = LoadThroughEngine(csv, false, rows);
    Config().BulkUpload = true;
    // Each memory figure comes from a process of its own: one that has loaded before keeps
    // the freed heap of those loads, and its peak tells more of its past than of the load.
    const double peakMb = PeakOfOwnProcess(csv, rows);
    const double smallPeakMb = PeakOfOwnProcess(smallCsv, rows / 10);

    Out() << "medians of " << rounds << " rounds, " << rows << " rows:" << Qt::endl;
    Out() << "  (a) LOAD DATA LOCAL " << Median(loadDatas) << " s, (c) INSERT ... SELECT " << Median(insertSelects)
          << " s" << Qt::endl;
    Out() << "  csv: upload " << Median(textUpload) << " s = " << qRound(rows / Median(textUpload))
          << " rows/s, total " << Median(textTotal) << " s; xlsx: upload " << Median(bookUpload) << " s, total "
          << Median(bookTotal) << " s" << Qt::endl;
    Out() << "  (a) / upload: csv " << Median(uploadRatio) << ", xlsx " << Median(bookUploadRatio)
          << " (target >= 0.9)" << Qt::endl;
    Out() << "  merge / (c): csv " << Median(mergeRatio) << " (target <= 1.1)" << Qt::endl;
    Out() << "  total / ((a) + (c)): csv " << Median(totalRatio) << ", xlsx " << Median(bookTotalRatio)
          << " (target <= 1.2)" << Qt::endl;
    Out() << "  xlsx total / csv total: " << Median(bookToText) << " (target <= 1.1)" << Qt::endl;
    Out() << "once: csv by 501-tuple INSERTs: upload " << inserts.uploadSeconds << " s, total " << inserts.totalSeconds
          << " s; peak RSS " << peakMb << " MB, a tenth of the rows " << smallPeakMb << " MB, ratio "
          << peakMb / smallPeakMb << " (target <= 1.1)" << Qt::endl;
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
    App().automation = std::make_unique<Automatize>(QStringLiteral("detaillist_id=1,connection=Bench,YES=1"));
    App().automation->runStarted = true;
    App().automation->runInProgress = true;
    Config().ConfirmPriceLoad = true;

    // A child of PeakOfOwnProcess: one load of the given csv file (written first when
    // missing), its peak memory printed.
    if (argc == 4 && QByteArray(argv[1]) == "rss") {
        const QString file = QString::fromLocal8Bit(argv[2]);
        if (!QFileInfo::exists(file))
            WriteCsv(file, std::atoi(argv[3]));
        const TEngineTimes figures = LoadThroughEngine(file, false, std::atoi(argv[3]));
        Out() << figures.peakMb << Qt::endl;
        return 0;
    }

    const QString csv = work.filePath(QStringLiteral("parts.csv"));
    const QString smallCsv = work.filePath(QStringLiteral("small.csv"));
    const QString xlsx = work.filePath(QStringLiteral("parts.xlsx"));
    const QString tsv = work.filePath(QStringLiteral("parts.tsv"));
    const QString changedCsv = work.filePath(QStringLiteral("parts2.csv"));
    const QString changedTsv = work.filePath(QStringLiteral("parts2.tsv"));
    const bool onlyReload = argc > 3 && QByteArray(argv[3]) == "reload";
    const bool onlyFirst = argc > 3 && QByteArray(argv[3]) == "first";
    const double generated = Seconds([&] {
        WriteCsv(csv, rows);
        WriteTsv(tsv, rows);
        WriteCsv(changedCsv, rows, true);
        WriteTsv(changedTsv, rows, true);
        if (!onlyReload) {
            WriteCsv(smallCsv, rows / 10);
            WriteXlsx(xlsx, rows);
        }
    });
    Out() << "bench_load: " << rows << " rows; files written in " << generated << " s (csv "
          << QFileInfo(csv).size() / 1048576 << " MB, xlsx " << QFileInfo(xlsx).size() / 1048576 << " MB)"
          << Qt::endl;

    std::unique_ptr<TLatencyProxy> proxy;
    if (argc > 4 && QByteArray(argv[4]) == "latency") {
        const OdbcAccount server = TestDatabase::serverAccount();
        proxy = std::make_unique<TLatencyProxy>(server.host.toStdString(), server.port, std::chrono::milliseconds(1));
        qputenv("VELMAR_DB_PORT", QByteArray::number(proxy->port()));
        Out() << "every connection through a proxy holding each chunk 1 ms each way" << Qt::endl;
    }

    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!onlyReload)
        FirstLoads(csv, smallCsv, xlsx, tsv, rows, rounds, work.path());
    if (onlyFirst)
        return 0;

    // The reload of the changed file onto the parts of the first one.
    std::vector<double> reloadMerge, reloadTotal, updates, reloadRatio;
    double beforeUpdate = ReloadBaseline(csv, tsv, changedTsv, rows, work.path());
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<TShop> shop;
        const TEngineTimes firstLoad = LoadThroughEngine(csv, false, rows, &shop);
        PointAt(*shop, changedCsv);
        const TEngineTimes reload = LoadIntoShop(*shop, rows);
        int rewritten = 0;
        shop->db.sql() << "SELECT COUNT(*) FROM detail d JOIN detail_names_lng n ON n.detail_id = d.detail_id "
                          "WHERE d.name LIKE '%ред. 2%' AND n.detail_name LIKE '%rev. 2%'",
            soci::into(rewritten);
        if (rewritten != rows) {
            Out() << "the reload rewrote " << rewritten << " parts of " << rows << Qt::endl;
            std::exit(1);
        }
        shop.reset();
        const double afterUpdate = ReloadBaseline(csv, tsv, changedTsv, rows, work.path());
        const double update = (beforeUpdate + afterUpdate) / 2;
        Out() << "reload round " << round + 1 << ": (u) " << beforeUpdate << " s and " << afterUpdate
              << " s; first load merge " << firstLoad.mergeSeconds << " s; reload upload " << reload.uploadSeconds
              << " s, merge " << reload.mergeSeconds << " s, total " << reload.totalSeconds << " s" << Qt::endl;
        reloadMerge.push_back(reload.mergeSeconds);
        reloadTotal.push_back(reload.totalSeconds);
        updates.push_back(update);
        reloadRatio.push_back(reload.mergeSeconds / update);
        beforeUpdate = afterUpdate;
    }
    Out() << "reload, medians of " << rounds << " rounds, " << rows << " rows: (u) UPDATE ... JOIN + upsert "
          << Median(updates) << " s; merge " << Median(reloadMerge) << " s, total " << Median(reloadTotal)
          << " s; merge / (u) " << Median(reloadRatio) << " (target <= 1.2)" << Qt::endl;
    return 0;
}
