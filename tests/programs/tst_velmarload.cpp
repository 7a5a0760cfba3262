// velmar-load end to end: the real program against the private server, logging in at the
// local authorization site, loading the committed nomenclature fixtures.
#include "automation/automatizescript.h"
#include "base/config.h"
#include "db/dbconnection.h"
#include "authsiteprocess.h"
#include "testdatabase.h"
#include "xlsxbook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace velmar;
using velmar::test::AuthSiteProcess;
using velmar::test::TestDatabase;

namespace {

// The operator the authorization site is started with (see the Shop constructor) and the one every
// run names in login=. The password reaches a run through VELMAR_PASSWORD or a password file.
// badParameters checks that it never ends up in the log.
const QString SiteUser = QStringLiteral("op");
const QString SitePassword = QStringLiteral("op-secret");

// What one run of the program left: its exit status and its standard output and error, decoded as
// UTF-8. exitCode stays -1 unless the process ended normally, so a crashed, killed or timed-out
// run never matches the statuses 0 to 3 that the tests expect.
struct TResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// One shop: its databases with a few producers and a language, and the site that hands
// out its account.
class Shop {
public:
    // Builds one independent shop in a fixed order. The database comes up first, the check
    // connection opens on it, and producers 1 to 5 with their spellings and the two languages are
    // seeded. Only then is the site started, with an account that points at this database. A test
    // that needs a second shop creates another Shop and lists its site in connect.ini, so each run
    // reaches the database its profile names.
    Shop()
    {
        // Every seed statement, every Register* call and every assertion of the tests goes through
        // this one connection. The LAST_INSERT_ID reads below depend on that.
        check.Open(db.connectionString());
        // Producer 2 gets a second spelling and producer 4 a short alias. crossList relies on
        // both: a row written with either one resolves to that producer's main name.
        for (const char* sql : {
                 "INSERT INTO producers (prd_id, prd_name, isnew) VALUES (1, 'Неизветный произв.', 0), "
                 "(2, 'ORVAN', 0), (3, 'KESTREL', 0), (4, 'ВОЛГАМАШ', 0), (5, 'TARNOVA', 0)",
                 "INSERT INTO producer_names (prd_id, name) VALUES (1, 'Неизветный произв.'), (2, 'ORVAN'), "
                 "(2, 'ORVAN FILTER'), (3, 'KESTREL'), (4, 'ВОЛГАМАШ'), (4, 'ВМЗ'), (5, 'TARNOVA')",
             })
            check.Execute(QString::fromUtf8(sql));
        // The languages live in the shop database, not the one the check connection reaches, so
        // they go in through runScript. Register later maps its translation column to the 'en'
        // row.
        db.runScript(db.shopDatabase(), {QStringLiteral("INSERT INTO _languages (lng_id, lng_name, lng_default) "
                                                        "VALUES ('ru', 'Русский', 1), ('en', 'English', 0)")});
        AuthSiteProcess::Options options;
        options.user = SiteUser;
        options.userPassword = SitePassword;
        // The account the site hands out after login carries the whole database connection: the
        // test server's credentials, host, port and driver, the main database as velmar_db and the
        // shop database as korvel_db. The port is turned into text because every account field is
        // a string.
        const OdbcAccount& a = db.account();
        options.account = {{QStringLiteral("login"), a.user},         {QStringLiteral("password"), a.password},
                           {QStringLiteral("host"), a.host},          {QStringLiteral("port"), QString::number(a.port)},
                           {QStringLiteral("driver"), a.driver},      {QStringLiteral("velmar_db"), a.database},
                           {QStringLiteral("korvel_db"), db.shopDatabase()}, {QStringLiteral("codepage"), QStringLiteral("-")}};
        // Started last, once the account it serves is complete. Its address() is what
        // WriteProfiles writes into connect.ini under a profile name.
        site = std::make_unique<AuthSiteProcess>(options);
    }

    // Reads the first column of the query's first row as text. When QueryValue gives an empty
    // optional, as for SQL NULL, the literal "<null>" is returned. The tests compare against that
    // text to assert that a column is still unset.
    QString value(const QString& sql) { return check.QueryValue(sql).value_or(QStringLiteral("<null>")); }
    // The argument is pasted after FROM, so it may carry its own filter or name another schema.
    // Examples are count("detail WHERE detaillist_id = 3") and the information_schema query of
    // sessionsAndWorkTables.
    int count(const QString& from) { return value(QStringLiteral("SELECT COUNT(*) FROM ") + from).toInt(); }

    // The parts as a comparable text: everything but the generated ids.
    QString details()
    {
        // Gives "rows/sum of CRC32" over every part's code, producer name, name, weight, volume,
        // list id and translation. SUM makes the result independent of row order, and no generated
        // id enters it, so a shop and a reference shop loaded differently compare equal.
        // detaillist_id does enter it, so the compared lists need equal ids. CONCAT_WS skips NULL
        // fields and a missing translation becomes '-'. An empty detail table makes SUM NULL,
        // which makes the whole CONCAT NULL, so value() returns "<null>".
        return value(QStringLiteral(
            "SELECT CONCAT(COUNT(*), '/', SUM(CRC32(CONCAT_WS('|', d.code, p.prd_name, d.name, d.weight, d.volume, "
            "d.detaillist_id, IFNULL(n.detail_name, '-'))))) FROM detail d JOIN producers p ON p.prd_id = d.prd_id "
            "LEFT JOIN detail_names_lng n ON n.detail_id = d.detail_id"));
    }

    // A data file and its nomenclature list, mapped as a text file with a header line
    // (column names) or as a workbook (F1.. and the header line skipped).
    int Register(const QString& path, bool workbook)
    {
        // The data file is registered first because the list row references it. Both
        // LAST_INSERT_ID reads run on the check connection, where MySQL keeps the id of that
        // connection's own last insert. They therefore return the datafile and then the list just
        // created.
        check.Execute(QStringLiteral("INSERT INTO datafile (filename) VALUES ('%1')").arg(path));
        const QString datafile = value(QStringLiteral("SELECT LAST_INSERT_ID()"));
        // A workbook is mapped by column position, so its header line is just a row to skip. A
        // text file is mapped by its header names.
        const QStringList columns = workbook ? QStringList{QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"),
                                                           QStringLiteral("F4"), QStringLiteral("F5")}
                                             : QStringList{QStringLiteral("Код"), QStringLiteral("Производитель"),
                                                           QStringLiteral("Наименование"), QStringLiteral("Вес"),
                                                           QStringLiteral("Перевод")};
        // For a text file, tablename is the bare file name and nothing is skipped. For a workbook
        // it is the sheet 'Номенклатура$', and skipstr_num 1 drops the header row. The five
        // columns fill the code, producer, name, weight and translation slots in that order.
        // weight_units, for_lng_id and lng_id 'en' are the same for every list.
        check.Execute(QStringLiteral("INSERT INTO detaillist (datafile_id, name, tablename, skipstr_num, col_detail_code, "
                                     "col_producer, col_detail_name, col_detail_weight, col_translate, weight_units, "
                                     "for_lng_id, lng_id) VALUES (%1, 'Номенклатура ORVAN', '%2', %3, '%4', '%5', '%6', "
                                     "'%7', '%8', 1000, 1, 'en')")
                          .arg(datafile, workbook ? QStringLiteral("Номенклатура$") : QFileInfo(path).fileName(),
                               workbook ? QStringLiteral("1") : QStringLiteral("0"), columns[0], columns[1], columns[2],
                               columns[3], columns[4]));
        // The new list's id, as the run receives it in detaillist_id=.
        return value(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    }

    // A data file and a list of another kind over it (a text file with a header line),
    // with the given mapping columns of the list table set.
    int RegisterList(const QString& table, const QString& path, const QString& mapping)
    {
        // The same two-step registration as Register, for any list table: the datafile row first,
        // then its id read back on the same connection.
        check.Execute(QStringLiteral("INSERT INTO datafile (filename) VALUES ('%1')").arg(path));
        const QString datafile = value(QStringLiteral("SELECT LAST_INSERT_ID()"));
        // The table name and the mapping are pasted into INSERT ... SET verbatim. mapping is
        // therefore a comma-separated run of column = value assignments, like the one
        // CrossMapping() gives, and may set any other column of that table. tablename is the
        // file's base name, as for a text file.
        check.Execute(QStringLiteral("INSERT INTO %1 SET datafile_id = %2, name = 'Список', tablename = '%3', %4")
                          .arg(table, datafile, QFileInfo(path).fileName(), mapping));
        return value(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    }

    // A price list over a text file with a header line: code, producer, price, discount
    // group, supplier article.
    int RegisterPrices(const QString& path)
    {
        // Maps the five header names that PriceRows and the tests' price files write: code,
        // producer, price, discount group and supplier article.
        return RegisterList(QStringLiteral("pricelist"), path,
                            QStringLiteral("col_detail_code = 'Код', col_producer = 'Производитель', col_price_prov = "
                                           "'Цена', col_ppg_name = 'Группа', col_artikul_provider = 'Артикул'"));
    }

    // What the loads of a test change, as comparable text without the generated ids.
    QString prices()
    {
        // Two parts joined by a space. The first is "rows/CRC32 sum" over the price positions,
        // leaving out the list and position ids. The second is the sorted brand|group pairs of
        // tmptbl_prdgrp. IFNULL turns an empty price_raw into "0/0", while an empty group table
        // makes GROUP_CONCAT NULL, which shows as "<null>".
        return value(QStringLiteral(
                   "SELECT CONCAT(COUNT(*), '/', IFNULL(SUM(CRC32(CONCAT_WS('|', code, prd_name, price_prov, "
                   "IFNULL(prodgrp, '-'), IFNULL(artikul_from_provider, '-')))), 0)) FROM price_raw")) +
               QLatin1Char(' ') +
               value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(brand, '|', prodgrp) ORDER BY brand, prodgrp) "
                                    "FROM tmptbl_prdgrp"));
    }
    // The upload sessions and the work tables there are, as "sessions/tables".
    QString sessionsAndWorkTables()
    {
        // "0/0" means nothing of any load is left. In the LIKE pattern, the C++ "\\_" reaches SQL
        // as \_, a literal underscore. So upload_session_17 matches, but upload_sessions itself
        // does not: its "s" stands where the pattern needs "_".
        return QStringLiteral("%1/%2").arg(count(QStringLiteral("upload_sessions"))).arg(count(QStringLiteral(
            "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME LIKE 'upload\\_session\\_%'")));
    }
    // Sessions whose server lock a connection still holds: a killed client's statement
    // goes on in the server until it ends.
    int heldSessions()
    {
        // Each session's lock name is "velmar_upl_" plus its guid with braces and dashes removed;
        // guid {1a2b-3c} gives velmar_upl_1a2b3c. IS_USED_LOCK is not NULL while any connection
        // still holds that lock, even after the client that took it was killed.
        return count(QStringLiteral("upload_sessions WHERE IS_USED_LOCK(CONCAT('velmar_upl_', "
                                    "REPLACE(REPLACE(REPLACE(guid, '{', ''), '}', ''), '-', ''))) IS NOT NULL"));
    }

    // Members are built in declaration order and destroyed in reverse. The database therefore
    // exists before the constructor body seeds it through check, and the site object is destroyed
    // before the connection and the database.
    TestDatabase db;
    TDbConnection check;
    std::unique_ptr<AuthSiteProcess> site;
};

// Supplier files are written in Windows-1251. Every Cyrillic header and value in the tests reaches
// the program this way, and the program must decode it back.
QByteArray Cp1251(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

// A price list of generated positions, all at one price, in two producers and groups.
QByteArray PriceRows(int count, const QString& price)
{
    // Each row is "P-<i padded to 6>;<producer>;<price>;G<i % 3>;A<same number>"; the first arg
    // fills both %1 markers with the padded number. For example, i = 4 gives P-000004, the
    // even-row producer, the given price, group G1 and article A000004. Odd rows take the other
    // producer, and the groups cycle G1, G2, G0.
    QString text = QStringLiteral("Код;Производитель;Цена;Группа;Артикул\r\n");
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("P-%1;%2;%3;G%4;A%1\r\n")
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i % 2 ? QStringLiteral("ORVAN") : QStringLiteral("KESTREL"), price)
                    .arg(i % 3);
    return Cp1251(text);
}

// The fixture's layout with rows of generated parts.
QByteArray GeneratedRows(int count, const QString& prefix)
{
    // Once the prefix fills %1, the padded number is the lowest marker left and fills all three
    // %2. With prefix "P", i = 7 gives code P-000007, name and translation numbered 000007, and
    // weight 7; i = 5000 gives weight 0. Codes are unique per prefix, so two different prefixes
    // give disjoint parts.
    QString text = QStringLiteral("Код;Производитель;Наименование;Вес;Перевод\r\n");
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("%1-%2;%3;Деталь %2;%4;Part %2\r\n")
                    .arg(prefix)
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i % 2 ? QStringLiteral("ORVAN") : QStringLiteral("KESTREL"))
                    .arg(i % 5000);
    return Cp1251(text);
}

}  // namespace

// Each test drives the built program as a child process against the Shop made for it. home_ is the
// program's home (connect.ini, schema.ini, the log, settings, templates) and locks_ is its lock
// directory; both last for the whole run of tests. files_, temp_ and shop_ are created anew by
// init for each test function and data row, and dropped by cleanup.
class TestVelmarLoad : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Given to every run as VELMAR_LOCK_DIR, except in copiesFromDifferentEnvironments. LockFiles
    // reads it to check that a run leaves no lock file behind.
    QTemporaryDir locks_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<Shop> shop_;

    // Rewrites connect.ini whole: a "name\tUrl" header, then one tab-separated line per profile
    // holding its shop's site address, so connection=<name> in the parameters picks a shop. Tests
    // with a reference shop call it again to list both shops. A failed open ends only this
    // function, with the test marked failed.
    void WriteProfiles(const QList<QPair<QString, const Shop*>>& shops)
    {
        QByteArray text = "name\tUrl\r\n";
        for (const auto& [name, shop] : shops)
            text += name.toLatin1() + '\t' + shop->site->address().toLatin1() + "\r\n";
        QFile f(home_.filePath(QStringLiteral("connect.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // The target is removed first because QFile::copy does not overwrite an existing file. An
    // empty result means the copy failed; modes checks for it, while other callers pass the result
    // straight to Register.
    QString CopyFixture(const QString& name, const QString& as)
    {
        const QString target = files_->filePath(as);
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(VELMAR_TEST_DATA "/") + name, target))
            return QString();
        return target;
    }

    // The file is truncated, so writing the same name again replaces the content at the same path.
    // The rerun tests depend on this to change a registered file in place. The result is empty
    // when the file cannot be opened.
    QString WriteSupplierFile(const QString& name, const QByteArray& content)
    {
        const QString path = files_->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(content);
        return path;
    }

    // Points the program's home, locks, temporary files and configuration (XDG_CONFIG_HOME) into
    // the test's own directories, so nothing of the real user's setup is read. VELMAR_PASSWORD is
    // removed before being set again, so with withPassword false an inherited value cannot supply
    // a password. temp_ must exist, so this is only valid between init and cleanup.
    QProcessEnvironment Environment(bool withPassword = true) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMAR_HOME"), home_.path());
        env.insert(QStringLiteral("VELMAR_LOCK_DIR"), locks_.path());
        env.insert(QStringLiteral("TMPDIR"), temp_->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.remove(QStringLiteral("VELMAR_PASSWORD"));
        if (withPassword)
            env.insert(QStringLiteral("VELMAR_PASSWORD"), SitePassword);
        return env;
    }

    // Only starts the program; Finish or a polling loop must follow. The executable's path is
    // fixed at build time by VELMAR_LOAD_EXE.
    void Start(QProcess& p, const QStringList& args, const QProcessEnvironment& env) const
    {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMAR_LOAD_EXE), args);
    }

    // Synchronous: starts the run and returns once Finish has collected its outcome.
    TResult Run(const QStringList& args, const QProcessEnvironment& env)
    {
        QProcess p;
        Start(p, args, env);
        return Finish(p);
    }
    // The whole parameter string travels as one argument.
    TResult Run(const QString& parameters) { return Run({parameters}, Environment()); }

    // Waits up to five minutes, kills a run that is still going, then waits again within Qt's
    // default 30 s limit so the output can be collected. Output is read only after the end, so it
    // holds whatever the process wrote that the caller has not yet read. After StartUntil, that is
    // only the stderr written past the stage.
    static TResult Finish(QProcess& p)
    {
        TResult r;
        if (!p.waitForFinished(300000))
            p.kill();
        p.waitForFinished();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A data file and a list of another kind on it: a price list ("pricelist") or an
    // article list ("provider_article_lists") with the given settings.
    int RegisterList(const QString& table, const QString& path, const QString& settings)
    {
        // Same as Shop::RegisterList, but on the current shop. The article-list and workbook
        // price-list tests call this one directly.
        shop_->check.Execute(QStringLiteral("INSERT INTO datafile (filename) VALUES ('%1')").arg(path));
        const QString datafile = shop_->value(QStringLiteral("SELECT LAST_INSERT_ID()"));
        shop_->check.Execute(QStringLiteral("INSERT INTO %1 SET datafile_id = %2, name = 'Список', tablename = '%3', %4")
                                 .arg(table, datafile, QFileInfo(path).fileName(), settings));
        return shop_->value(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    }

    // Writes a Windows-1251 price file with the five standard columns, puts the given CRLF rows
    // under the header, and registers it. Empty rows give a file with the header alone, which is
    // what RegisterUpdate uses for P.
    int RegisterPrices(const QString& name, const QString& rows)
    {
        return shop_->RegisterPrices(
            WriteSupplierFile(name, Cp1251(QStringLiteral("Код;Производитель;Цена;Группа;Артикул\r\n") + rows)));
    }

    // Starts a load and waits until it shows the stage (or ends); the stderr read so far.
    QString StartUntil(QProcess& p, const QStringList& args, const QString& stage)
    {
        // Polls stderr in 100 ms steps until the stage text shows, the program ends, or 120 s
        // pass. The caller tells these cases apart by checking the returned text for the stage.
        // What is read here is consumed and never reaches Finish.
        Start(p, args, Environment());
        QString err;
        QElapsedTimer clock;
        clock.start();
        while (!err.contains(stage) && p.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
            p.waitForReadyRead(100);
            err += QString::fromUtf8(p.readAllStandardError());
        }
        return err;
    }

    // The shop's post-load template of the nomenclature: a pause the tests stop a load in.
    void PauseInTemplate(const QByteArray& sql)
    {
        // The first line's text "Пауза шаблона" is what the tests wait for on stderr;
        // windows1251Template shows that a template's comment line appears there. The statement
        // after it holds the load in the post-load step for as long as it runs. The UPDATE has no
        // WHERE, so every nomenclature list of the shop gets the template. Callers remove the file
        // afterwards because home_ is shared.
        QDir(home_.path()).mkpath(QStringLiteral("SQLTemplates/Details"));
        QFile pause(home_.filePath(QStringLiteral("SQLTemplates/Details/pause.sql")));
        QVERIFY(pause.open(QIODevice::WriteOnly | QIODevice::Truncate));
        pause.write("#Пауза шаблона\n" + sql + '\n');
        shop_->check.Execute(QStringLiteral("UPDATE detaillist SET use_post_template = 'pause.sql'"));
    }

    // Runs a load and kills it (kill -9) once its session records at least that many rows
    // stored; the rows it recorded last.
    int KillWhenStored(const QString& parameters, int rows)
    {
        // Polls the largest loaded count of any session every 20 ms. Once it reaches rows, the
        // program is killed outright (SIGKILL), leaving its session and work table behind. The
        // returned count is the last one polled; more rows may have been stored before the kill
        // landed, so callers reread the session. A run that ends on its own returns whatever was
        // last seen.
        QProcess p;
        Start(p, {parameters}, Environment());
        int loaded = 0;
        while (p.state() != QProcess::NotRunning && loaded < rows) {
            QTest::qWait(20);
            loaded = shop_->value(QStringLiteral("SELECT IFNULL(MAX(loaded), 0) FROM upload_sessions")).toInt();
        }
        p.kill();
        p.waitForFinished();
        return loaded;
    }

    // Waits until no killed client's statement holds a session any more.
    bool DeadSessionsReleased()
    {
        // A killed client's statement keeps running in the server, and its connection keeps the
        // session's lock. This polls heldSessions every 100 ms for up to a minute, then reports
        // the final state.
        QElapsedTimer clock;
        clock.start();
        while (shop_->heldSessions() > 0 && clock.elapsed() < 60000)
            QTest::qWait(100);
        return shop_->heldSessions() == 0;
    }

    // Hidden entries are included, so a dot-named lock file counts too.
    QStringList LockFiles() const { return QDir(locks_.path()).entryList(QDir::Files | QDir::Hidden); }

    // For example, Parameters(5) gives "detaillist_id=5,connection=Test,login=op,mode=0". The
    // two-string arg fills %2 and %3 in one step, then mode fills %4.
    static QString Parameters(int listId, int mode = 0, const QString& profile = QStringLiteral("Test"))
    {
        return QStringLiteral("detaillist_id=%1,connection=%2,login=%3,mode=%4").arg(listId).arg(profile, SiteUser).arg(mode);
    }
    // For example, ListParameters("crosslist_id", 3) gives
    // "crosslist_id=3,connection=Test,login=op". Unlike Parameters, no mode is passed.
    static QString ListParameters(const QString& idName, int listId)
    {
        return QStringLiteral("%1=%2,connection=Test,login=%3").arg(idName).arg(listId).arg(SiteUser);
    }

    // The pairs of a cross or replacement table as text: codes and producers, the list.
    QStringList Pairs(const QString& table, const QString& listColumn)
    {
        // Each pair becomes "code1|producer1|code2|producer2|list id", with producer names in
        // place of ids. ORDER BY 1 sorts by that text, so the expected lists are written in sorted
        // order. The inner joins drop any pair whose part or producer is missing.
        QStringList rows;
        for (TDbQuery q = shop_->check.Query(
                 QStringLiteral("SELECT CONCAT_WS('|', d1.code, p1.prd_name, d2.code, p2.prd_name, x.%1) FROM %2 x "
                                "JOIN detail d1 ON d1.detail_id = x.detail_id1 JOIN producers p1 ON p1.prd_id = d1.prd_id "
                                "JOIN detail d2 ON d2.detail_id = x.detail_id2 JOIN producers p2 ON p2.prd_id = d2.prd_id "
                                "ORDER BY 1")
                     .arg(listColumn, table));
             q.Next();)
            rows << q.Text(0);
        return rows;
    }

    // The main code and producer plus two more code/producer pairs, named by the header of the
    // cross files the tests write.
    static QString CrossMapping()
    {
        return QStringLiteral("col_detail_code = 'Код', col_producer = 'Бренд', col_detail_code1 = 'Код1', "
                              "col_producer1 = 'Бренд1', col_detail_code2 = 'Код2', col_producer2 = 'Бренд2'");
    }

    // Price list P with two positions and the update list U of its update file.
    QPair<int, int> RegisterUpdate(const QString& rows)
    {
        // Builds price list P over a header-only file and stores its two positions straight into
        // price_raw, with stock and one comment, so an update can be seen to keep them. Next come
        // the update file, whose datafile row has isupdate set to P's id, and the update list U
        // over it, with only code, producer and price mapped. Returns {P, U}.
        const int prices = RegisterPrices(QStringLiteral("Main.CSV"), QString());
        shop_->check.Execute(QStringLiteral("INSERT INTO price_raw (pricelist_id, code, prd_name, price_prov, det_exist, "
                                            "comment) VALUES (%1, 'OC100', 'ORVAN', 100, '5', 'масло'), "
                                            "(%1, 'BP300', 'KESTREL', 200, '3', NULL)")
                                 .arg(prices));
        const QString path =
            WriteSupplierFile(QStringLiteral("upd.csv"), Cp1251(QStringLiteral("Код;Производитель;Цена\r\n") + rows));
        // isupdate links the file to the price list it updates. updateOfAnotherListIsRefused and
        // hiddenListsAreRefused rewrite it to break or reuse that link.
        shop_->check.Execute(QStringLiteral("INSERT INTO datafile (filename, isupdate) VALUES ('%1', %2)").arg(path).arg(prices));
        const QString datafile = shop_->value(QStringLiteral("SELECT LAST_INSERT_ID()"));
        shop_->check.Execute(QStringLiteral("INSERT INTO pricelist SET datafile_id = %1, name = 'Обновление', tablename = "
                                            "'upd.csv', col_detail_code = 'Код', col_producer = 'Производитель', "
                                            "col_price_prov = 'Цена'")
                                 .arg(datafile));
        return {prices, shop_->value(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt()};
    }

    // For example, UpdateParameters(4, 3) gives
    // "updpricelist_id=4,pricelist_id=3,connection=Test,login=op".
    static QString UpdateParameters(int update, int prices)
    {
        return QStringLiteral("updpricelist_id=%1,pricelist_id=%2,connection=Test,login=%3").arg(update).arg(prices).arg(SiteUser);
    }

    // The positions of a price list: code, producer, price, stock, comment.
    QStringList Positions(int list)
    {
        // One "code|producer|price|stock|comment" entry per position of the list, sorted by code,
        // with a NULL stock or comment shown as '-'; for example "BP300|<producer>|200.00|3|-".
        QStringList rows;
        for (TDbQuery q = shop_->check.Query(QStringLiteral("SELECT CONCAT_WS('|', code, prd_name, price_prov, "
                                                            "IFNULL(det_exist, '-'), IFNULL(comment, '-')) FROM price_raw "
                                                            "WHERE pricelist_id = %1 ORDER BY code")
                                                 .arg(list));
             q.Next();)
            rows << q.Text(0);
        return rows;
    }

private Q_SLOTS:
    // Runs once for the whole run of tests. home_ outlives every test, and the program looks for
    // schema.ini in its home.
    void initTestCase()
    {
        QVERIFY(QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/schema.ini"), home_.filePath(QStringLiteral("schema.ini"))));
    }

    // QTest calls this before every test function and every data row. Each one therefore gets
    // empty file and temporary directories, a fresh shop, and a connect.ini holding only the
    // profile "Test".
    void init()
    {
        files_ = std::make_unique<QTemporaryDir>();
        temp_ = std::make_unique<QTemporaryDir>();
        shop_ = std::make_unique<Shop>();
        WriteProfiles({{QStringLiteral("Test"), shop_.get()}});
    }

    // The shop goes first, with its site and database objects, then the supplier files.
    void cleanup()
    {
        shop_.reset();
        files_.reset();
        // Whatever a run left in its temporary directory (a killed run leaves its copy).
        temp_.reset();
    }

    // Ten rows of which three name parts the shop has (one through a producer synonym):
    // every mode does what it says, mapped columns are written, unmapped ones kept.
    void modes_data()
    {
        // The columns are the fixture, the load mode, the number of parts afterwards, and the name
        // OC200 must carry. The shop starts with three parts (OC100, OC200, BP300) and the fixture
        // has ten rows. Modes 0 and 2 end with ten parts; mode 1 adds none and keeps three; mode 2
        // keeps the old name of a known part.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("knownName");
        QTest::newRow("text, all") << QStringLiteral("nomenclature.csv") << 0 << 10 << QStringLiteral("Фильтр воздушный");
        QTest::newRow("text, only known") << QStringLiteral("nomenclature.csv") << 1 << 3 << QStringLiteral("Фильтр воздушный");
        QTest::newRow("text, only new") << QStringLiteral("nomenclature.csv") << 2 << 10 << QStringLiteral("старое имя");
        QTest::newRow("workbook, all") << QStringLiteral("nomenclature.xlsx") << 0 << 10 << QStringLiteral("Фильтр воздушный");
    }
    void modes()
    {
        QFETCH(QString, fixture);
        QFETCH(int, mode);
        QFETCH(int, parts);
        QFETCH(QString, knownName);
        // The extension picks the mapping. A workbook keeps its name; a text file is copied as
        // parts.csv.
        const bool workbook = fixture.endsWith(QLatin1String(".xlsx"));
        const QString file = CopyFixture(fixture, workbook ? QStringLiteral("nomenclature.xlsx") : QStringLiteral("parts.csv"));
        QVERIFY(!file.isEmpty());
        // The known parts get an old name, a weight and a volume, so the checks below can tell
        // what each mode rewrote and what it kept.
        for (const char* code : {"OC100", "OC200"})
            shop_->check.Execute(QStringLiteral("INSERT INTO detail (code, prd_id, name, weight, volume) "
                                                "VALUES ('%1', 2, 'старое имя', 9.999, 0.25)").arg(QLatin1String(code)));
        shop_->check.Execute(QStringLiteral("INSERT INTO detail (code, prd_id, name, weight, volume) "
                                            "VALUES ('BP300', 3, 'старое имя', 9.999, 0.25)"));
        // The id is kept to prove that the part is updated in place, not deleted and added again.
        const QString knownId = shop_->value(QStringLiteral("SELECT detail_id FROM detail WHERE code = 'OC200'"));
        const int list = shop_->Register(file, workbook);

        // Besides exit 0, stdout must be a single summary line. Its row count is 11 for the
        // workbook, whose header row is skipped by skipstr_num, and 10 for the text file.
        const TResult r = Run(Parameters(list, mode));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: detaillist_id=%1: loaded, %2 rows in the file, ")
                                      .arg(list)
                                      .arg(workbook ? 11 : 10)),
                 qPrintable(r.out));
        QCOMPARE(r.out.count(QLatin1Char('\n')), 1);
        // The after-load question speaks of buttons a terminal does not have.
        QVERIFY2(r.err.contains(QStringLiteral("Загрузка прошла успешно.")) && !r.err.contains(QStringLiteral("нажмите")),
                 qPrintable(r.err));

        QCOMPARE(shop_->count(QStringLiteral("detail")), parts);
        // Written in the file with the synonym "ORVAN FILTER": the same part, rewritten or kept.
        QCOMPARE(shop_->value(QStringLiteral("SELECT CONCAT(detail_id, ' ', name) FROM detail WHERE code = 'OC200'")),
                 knownId + QLatin1Char(' ') + knownName);
        // The volume is not mapped: the stored one stays.
        QCOMPARE(shop_->value(QStringLiteral("SELECT CAST(volume AS CHAR) FROM detail WHERE code = 'OC100'")), QStringLiteral("0.250"));
        // Mode 2 adds only new parts, so the weights and translations of known parts are checked
        // in modes 0 and 1 only. OC100's weight 1.500 comes from the file.
        if (mode != 2) {
            QCOMPARE(shop_->value(QStringLiteral("SELECT CAST(weight AS CHAR) FROM detail WHERE code = 'OC100'")), QStringLiteral("1.500"));
            QCOMPARE(shop_->value(QStringLiteral("SELECT detail_name FROM detail_names_lng n JOIN detail d "
                                                 "ON d.detail_id = n.detail_id WHERE d.code = 'BP300' AND n.lng = 'en'")),
                     QStringLiteral("Brake pads"));
        }
        // Mode 1 touches only known parts. The new parts VM402 and TR502, and the producer the
        // fixture introduces, therefore exist only in modes 0 and 2. VM402 lands under producer 4.
        if (mode != 1) {
            QCOMPARE(shop_->value(QStringLiteral("SELECT CONCAT(p.prd_name, ' ', d.weight) FROM detail d JOIN producers p "
                                                 "ON p.prd_id = d.prd_id WHERE d.code = 'VM402'")),
                     QStringLiteral("ВОЛГАМАШ 0.420"));
            QCOMPARE(shop_->value(QStringLiteral("SELECT detail_name FROM detail_names_lng n JOIN detail d "
                                                 "ON d.detail_id = n.detail_id WHERE d.code = 'TR502'")),
                     QStringLiteral("Rear shock absorber"));
            QCOMPARE(shop_->count(QStringLiteral("producers WHERE prd_name = 'НОВАТОР'")), 1);
        }
        // A successful load leaves load_comment NULL, sets load_time, and drops its upload
        // session.
        QCOMPARE(shop_->value(QStringLiteral("SELECT load_comment FROM detaillist")), QStringLiteral("<null>"));
        QVERIFY(shop_->value(QStringLiteral("SELECT load_time FROM detaillist")) != QLatin1String("<null>"));
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
        // The run's log is where the program keeps it.
        QVERIFY(QFile::exists(home_.filePath(QStringLiteral("velmar.log"))));
    }

    // A cross list: the parts the rows name are added, the pairs written for the list; an
    // empty cross code skips its pair only; a long cross producer finds its producer.
    void crossList()
    {
        // Producer 6 has a long name, written in the file exactly as stored. OC100 already exists,
        // so the first row's main part is found, not added.
        shop_->check.Execute(QStringLiteral("INSERT INTO producers (prd_id, prd_name, isnew) VALUES "
                                            "(6, 'KESTREL BRAKE SYSTEMS GMBH', 0)"));
        shop_->check.Execute(QStringLiteral("INSERT INTO producer_names (prd_id, name) VALUES (6, 'KESTREL BRAKE SYSTEMS GMBH')"));
        shop_->check.Execute(QStringLiteral("INSERT INTO detail (code, prd_id) VALUES ('OC100', 2)"));
        // Row 1: main part OC-100, under producer 2's second spelling, resolves to the existing
        // OC100; its pairs are BP 300 and VM402, the latter under producer 4's alias. Row 2: an
        // empty first code drops that pair only, and the second pair names producer 6. Row 3:
        // brings a new producer and has an empty second pair.
        const QString file = WriteSupplierFile(
            QStringLiteral("cross.csv"),
            Cp1251(QStringLiteral("Код;Бренд;Код1;Бренд1;Код2;Бренд2\r\n"
                                  "OC-100;ORVAN FILTER;BP 300;KESTREL;VM402;ВМЗ\r\n"
                                  "OC200;ORVAN;;KESTREL;KB7;KESTREL BRAKE SYSTEMS GMBH\r\n"
                                  "OC300;ORVAN;N1;НОВАТОР;;\r\n")));
        const int list = shop_->RegisterList(QStringLiteral("crosslist"), file, CrossMapping());
        const TResult r = Run(ListParameters(QStringLiteral("crosslist_id"), list));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: crosslist_id=%1: loaded, 3 rows in the file, ").arg(list)),
                 qPrintable(r.out));
        const QString id = QString::number(list);
        // The codes come out without the dash and space written in the file, and each pair carries
        // the list id.
        QCOMPARE(Pairs(QStringLiteral("detail_cross"), QStringLiteral("crosslist_id")),
                 (QStringList{QStringLiteral("OC100|ORVAN|BP300|KESTREL|") + id,
                              QStringLiteral("OC100|ORVAN|VM402|ВОЛГАМАШ|") + id,
                              QStringLiteral("OC200|ORVAN|KB7|KESTREL BRAKE SYSTEMS GMBH|") + id,
                              QStringLiteral("OC300|ORVAN|N1|НОВАТОР|") + id}));
        // Seven parts: OC100, BP300, VM402, OC200, KB7, OC300 and N1. Seven producers: the five
        // seeded ones, producer 6, and the one row 3 introduces.
        QCOMPARE(shop_->count(QStringLiteral("detail")), 7);
        QCOMPARE(shop_->count(QStringLiteral("producers")), 7);
        QCOMPARE(shop_->value(QStringLiteral("SELECT load_comment FROM crosslist")), QStringLiteral("<null>"));
        QVERIFY(shop_->value(QStringLiteral("SELECT loaded_file_date FROM crosslist")) != QLatin1String("<null>"));
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
    }

    // A replacement list, loaded only by this program: both parts of a row exist afterwards
    // under the row's producer, a row without a new code is dropped.
    void replacementList()
    {
        // OC-100, under producer 2's second spelling, is replaced by OC-101; OC200 has no new
        // code; BP300 is replaced by BP301.
        const QString file = WriteSupplierFile(QStringLiteral("zam.csv"),
                                               Cp1251(QStringLiteral("Код;Бренд;Новый\r\n"
                                                                     "OC-100;ORVAN FILTER;OC-101\r\n"
                                                                     "OC200;ORVAN;\r\n"
                                                                     "BP300;KESTREL;BP301\r\n")));
        const int list = shop_->RegisterList(QStringLiteral("replacelist"), file,
                                             QStringLiteral("col_detail_code = 'Код', col_producer = 'Бренд', "
                                                            "col_detail_code1 = 'Новый'"));
        const TResult r = Run(ListParameters(QStringLiteral("replacelist_id"), list));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: replacelist_id=%1: loaded, 3 rows in the file, ").arg(list)),
                 qPrintable(r.out));
        const QString id = QString::number(list);
        // Both parts of each kept row take that row's producer, and the codes lose their dashes.
        QCOMPARE(Pairs(QStringLiteral("detail_replace"), QStringLiteral("replacelist_id")),
                 (QStringList{QStringLiteral("BP300|KESTREL|BP301|KESTREL|") + id,
                              QStringLiteral("OC100|ORVAN|OC101|ORVAN|") + id}));
        // Four parts, the parts of the two pairs. OC200's row is dropped whole, so its part is
        // never added.
        QCOMPARE(shop_->count(QStringLiteral("detail")), 4);
        QCOMPARE(shop_->count(QStringLiteral("detail_replace WHERE graph_num = 0")), 2);
        QCOMPARE(shop_->value(QStringLiteral("SELECT load_comment FROM replacelist")), QStringLiteral("<null>"));
        QVERIFY(shop_->value(QStringLiteral("SELECT refresh_date FROM replacelist")) != QLatin1String("<null>"));
    }

    // Producers and codes swapped in the mapping: the column check stops the unattended
    // load with its text, nothing is stored.
    void swappedColumnsCancel_data()
    {
        // idName is the run's parameter name, table the list table, and mapping the SET fragment.
        // Row 1 swaps the main code and producer columns. Row 2 swaps the first pair's columns.
        // Row 3 reads the replacement's new code from a producer column.
        QTest::addColumn<QString>("idName");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("mapping");
        QTest::newRow("cross, main columns")
            << QStringLiteral("crosslist_id") << QStringLiteral("crosslist")
            << QStringLiteral("col_detail_code = 'Бренд', col_producer = 'Код', col_detail_code1 = 'Код1', "
                              "col_producer1 = 'Бренд1'");
        QTest::newRow("cross, a pair")
            << QStringLiteral("crosslist_id") << QStringLiteral("crosslist")
            << QStringLiteral("col_detail_code = 'Код', col_producer = 'Бренд', col_detail_code1 = 'Бренд1', "
                              "col_producer1 = 'Код1'");
        QTest::newRow("replacement") << QStringLiteral("replacelist_id") << QStringLiteral("replacelist")
                                     << QStringLiteral("col_detail_code = 'Код', col_producer = 'Бренд1', "
                                                       "col_detail_code1 = 'Бренд'");
    }
    void swappedColumnsCancel()
    {
        QFETCH(QString, idName);
        QFETCH(QString, table);
        QFETCH(QString, mapping);
        // Three rows with codes in Код/Код1 and producers in Бренд/Бренд1, so any of the swaps
        // puts producer text where codes are expected.
        const QString file = WriteSupplierFile(QStringLiteral("swapped.csv"),
                                               Cp1251(QStringLiteral("Код;Бренд;Код1;Бренд1\r\n"
                                                                     "A1;ORVAN;B1;KESTREL\r\n"
                                                                     "A2;ORVAN;B2;KESTREL\r\n"
                                                                     "A3;ORVAN;B3;TARNOVA\r\n")));
        const int list = shop_->RegisterList(table, file, mapping);
        const TResult r = Run(ListParameters(idName, list));
        // Exit 1 with the exact summary. No part is stored and no producer is added.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QStringLiteral("velmar-load: %1=%2: failed: Загрузка в командном режиме отменена: Число "
                                       "производителей превышает число кодов деталей!\n")
                            .arg(idName)
                            .arg(list));
        QCOMPARE(shop_->count(QStringLiteral("detail")), 0);
        QCOMPARE(shop_->count(QStringLiteral("producers")), 5);
        // As after any failure, the rows read stay for a resume.
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 1);
    }

    // Two cross lists loaded at once, their merges overlapping: the parts and pairs come out
    // as two loads one after the other make them.
    void twoCrossListsAtOnce()
    {
        // Row i with prefix p is "p-<i padded>;<producer 2>;X<i padded>;<producer>;C<i %
        // 700>;<producer 3>". For example, i = 3 gives main part 0-000003, X000003 under the new
        // producer that every third row names, and C3. The X codes and the 700 C codes do not
        // depend on the prefix, so both files name the same parts and their merges collide on
        // them.
        const auto content = [](const QString& prefix) {
            QString text = QStringLiteral("Код;Бренд;Код1;Бренд1;Код2;Бренд2\r\n");
            for (int i = 1; i <= 20000; ++i)
                text += QStringLiteral("%1-%2;ORVAN;X%2;%3;C%4;KESTREL\r\n")
                            .arg(prefix)
                            .arg(i, 6, 10, QLatin1Char('0'))
                            .arg(i % 3 ? QStringLiteral("TARNOVA") : QStringLiteral("НОВАТОР"))
                            .arg(i % 700);
            return Cp1251(text);
        };
        // The reference shop loads the same two files one after the other, through the profile
        // "Reference".
        Shop reference;
        WriteProfiles({{QStringLiteral("Test"), shop_.get()}, {QStringLiteral("Reference"), &reference}});
        int referenceLists[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("ref%1.csv").arg(i);
            referenceLists[i] = reference.RegisterList(QStringLiteral("crosslist"),
                                                       WriteSupplierFile(name, content(QString::number(i))), CrossMapping());
            const TResult r = Run(QStringLiteral("crosslist_id=%1,connection=Reference,login=%2").arg(referenceLists[i]).arg(SiteUser));
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        }

        const int a = shop_->RegisterList(QStringLiteral("crosslist"), WriteSupplierFile(QStringLiteral("a.csv"), content(QStringLiteral("0"))),
                                          CrossMapping());
        const int b = shop_->RegisterList(QStringLiteral("crosslist"), WriteSupplierFile(QStringLiteral("b.csv"), content(QStringLiteral("1"))),
                                          CrossMapping());
        // The pairs hash includes crosslist_id, so the shop's lists must get the same ids as the
        // reference's.
        QCOMPARE(a, referenceLists[0]);
        QCOMPARE(b, referenceLists[1]);
        // Both runs start before either is waited for, so their loads overlap.
        QProcess pa, pb;
        Start(pa, {ListParameters(QStringLiteral("crosslist_id"), a)}, Environment());
        Start(pb, {ListParameters(QStringLiteral("crosslist_id"), b)}, Environment());
        const TResult ra = Finish(pa);
        const TResult rb = Finish(pb);
        QVERIFY2(ra.exitCode == 0, qPrintable(ra.out + ra.err));
        QVERIFY2(rb.exitCode == 0, qPrintable(rb.out + rb.err));
        // 20000 rows with two pairs each, in two lists, give 80000 pairs.
        QCOMPARE(shop_->count(QStringLiteral("detail_cross")), 80000);
        // Hashed the same way as details(): over the pairs, with codes and producer names in place
        // of ids.
        const QString pairs = QStringLiteral(
            "SELECT CONCAT(COUNT(*), '/', SUM(CRC32(CONCAT_WS('|', d1.code, p1.prd_name, d2.code, p2.prd_name, "
            "x.crosslist_id)))) FROM detail_cross x JOIN detail d1 ON d1.detail_id = x.detail_id1 JOIN producers p1 "
            "ON p1.prd_id = d1.prd_id JOIN detail d2 ON d2.detail_id = x.detail_id2 JOIN producers p2 ON p2.prd_id = "
            "d2.prd_id");
        QCOMPARE(shop_->value(pairs), reference.value(pairs));
        const QString parts = QStringLiteral("SELECT CONCAT(COUNT(*), '/', SUM(CRC32(CONCAT_WS('|', d.code, p.prd_name)))) "
                                             "FROM detail d JOIN producers p ON p.prd_id = d.prd_id");
        QCOMPARE(shop_->value(parts), reference.value(parts));
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
    }

    void badParameters_data()
    {
        // args are the program's arguments, password says whether VELMAR_PASSWORD is set, and
        // summary is a text the output must contain. Every row must end with exit status 2 before
        // any load.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("summary");
        const QString good = Parameters(1);
        // A password written into the parameters is refused even though the environment also
        // supplies it.
        QTest::newRow("password given") << QStringList{good + QStringLiteral(",password=") + SitePassword} << true
                                        << QStringLiteral("a password on the command line is refused");
        QTest::newRow("no password") << QStringList{good} << false << QStringLiteral("no password in VELMAR_PASSWORD");
        QTest::newRow("no list") << QStringList{QStringLiteral("connection=Test,login=op")} << true
                                 << QStringLiteral("a list id and connection= are needed");
        // List 3 does not exist in the fresh shop, so the update is refused by its name.
        QTest::newRow("price update") << QStringList{QStringLiteral("updpricelist_id=3,pricelist_id=2,connection=Test,login=op")}
                                      << true << QStringLiteral("updpricelist_id=3: there is no such price list");
        const QString onePriceList = QStringLiteral("updpricelist_id= goes with exactly one pricelist_id=");
        QTest::newRow("price update alone") << QStringList{QStringLiteral("updpricelist_id=3,connection=Test,login=op")}
                                            << true << onePriceList;
        // An update with two price lists (a numbered pricelist_id_1 and a plain pricelist_id) gets
        // the same message as an update with none.
        QTest::newRow("price update of two price lists")
            << QStringList{QStringLiteral("pricelist_id_1=2,pricelist_id=4,updpricelist_id=3,connection=Test,login=op")} << true
            << onePriceList;
        QTest::newRow("unknown profile") << QStringList{Parameters(1, 0, QStringLiteral("Other"))} << true
                                         << QStringLiteral("no connection profile \"Other\"");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), good} << true
                                        << QStringLiteral("unknown option --fast");
        // mode=7 is out of range. The message only has to repeat the bad value.
        QTest::newRow("mode out of range") << QStringList{QString(good).replace(QStringLiteral("mode=0"), QStringLiteral("mode=7"))}
                                           << true << QStringLiteral("mode=7");
        QTest::newRow("mode not a number")
            << QStringList{QString(good).replace(QStringLiteral("mode=0"), QStringLiteral("mode=abc"))} << true
            << QStringLiteral("mode=abc");
        QTest::newRow("minutes not a number") << QStringList{good + QStringLiteral(",UpdateOnly=abc")} << true
                                              << QStringLiteral("UpdateOnly=abc");
        // The refusal of an unknown name must also list the names the program knows.
        const QString known = QStringLiteral("; the parameters are pricelist_id, pricelist_id_N, updpricelist_id, "
                                             "detaillist_id, crosslist_id, replacelist_id, articlelist_id, connection,");
        QTest::newRow("unknown name") << QStringList{good + QStringLiteral(",foo=bar")} << true
                                      << QStringLiteral("unknown parameter foo") + known;
        QTest::newRow("misspelled list id") << QStringList{QStringLiteral("pricelist_ld=5,connection=Test,login=op")} << true
                                            << QStringLiteral("unknown parameter pricelist_ld") + known;
        QTest::newRow("negative list id") << QStringList{QStringLiteral("detaillist_id=-4,connection=Test,login=op")}
                                          << true << QStringLiteral("detaillist_id=-4");
    }
    void badParameters()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, password);
        QFETCH(QString, summary);
        // Each row's arguments are passed as separate items, so an option such as --fast stays
        // apart from the parameter string.
        const TResult r = Run(args, Environment(password));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: bad parameters: ")) && r.out.contains(summary),
                 qPrintable(r.out));
        // If the run wrote a log, it must not contain the password, not even in the row that put
        // the password on the command line.
        QFile log(home_.filePath(QStringLiteral("velmar.log")));
        if (log.open(QIODevice::ReadOnly))
            QVERIFY(!log.readAll().contains(SitePassword.toUtf8()));
    }

    void passwordFile()
    {
        const int list = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        // The file holds the password plus a trailing newline and is readable by its owner only.
        // VELMAR_PASSWORD is left unset, so the file is the only source, and the ten-row fixture
        // must still load.
        const QString secret = files_->filePath(QStringLiteral("secret"));
        {
            QFile f(secret);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(SitePassword.toUtf8() + "\n");
        }
        QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
        const TResult r = Run({QStringLiteral("--password-file"), secret, Parameters(list)}, Environment(false));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(shop_->count(QStringLiteral("detail")), 10);
    }

    void help()
    {
        const TResult r = Run({QStringLiteral("--help")}, Environment());
        QCOMPARE(r.exitCode, 0);
        // Each topic must appear in the --help output, which exits 0. A missing topic is named in
        // the failure message.
        for (const char* topic : {"VELMAR_PASSWORD", "--password-file", "UpdateOnly", "Exit status", "pricelist_id=",
                                  "pricelist_id_1=", "updpricelist_id=", "detaillist_id=", "crosslist_id=",
                                  "replacelist_id=", "articlelist_id=", "connection=", "login=", "mode=",
                                  "root's files", "update files", "сайт отказал в авторизации",
                                  "connection was lost", "unknown parameter name"})
            QVERIFY2(r.out.contains(QString::fromUtf8(topic)), topic);
    }

    void noConnection()
    {
        const int list = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        QProcessEnvironment env = Environment();
        // A wrong password gets the site's HTTP 401 refusal: exit 3, reported on the list's own
        // summary line.
        env.insert(QStringLiteral("VELMAR_PASSWORD"), QStringLiteral("wrong"));
        const TResult r = Run({Parameters(list)}, env);
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.out, QStringLiteral("velmar-load: detaillist_id=%1: сайт отказал в авторизации (HTTP 401)\n").arg(list));
    }

    void failedLoad()
    {
        const QString file = CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv"));
        const int list = shop_->Register(file, false);
        // The file is deleted after registering, so the run fails with exit 1. Unlike
        // swappedColumnsCancel, which keeps its session, this failure leaves neither a session nor
        // a work table.
        QVERIFY(QFile::remove(file));
        const TResult r = Run(Parameters(list));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: detaillist_id=%1: failed: Ошибка при получении строки "
                                                 "подключения ").arg(list)),
                 qPrintable(r.out));
        QCOMPARE(shop_->count(QStringLiteral("detail")), 0);
        QCOMPARE(shop_->sessionsAndWorkTables(), QStringLiteral("0/0"));
    }

    // A list whose mapping lacks a mandatory column is refused before anything is read: in
    // "only known" mode it would detach every part of the list and store nothing.
    void incompleteMappingIsRefused()
    {
        const int list = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        // KEPT is attached to the list before the producer column is unmapped. Its survival shows
        // that the mode 1 run detached nothing, and no session is opened either.
        shop_->check.Execute(QStringLiteral("INSERT INTO detail (detaillist_id, code, prd_id) VALUES (%1, 'KEPT', 2)").arg(list));
        shop_->check.Execute(QStringLiteral("UPDATE detaillist SET col_producer = NULL"));
        const TResult r = Run(Parameters(list, 1));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("не задана обязательная колонка \"Производитель\"")), qPrintable(r.out));
        QCOMPARE(shop_->count(QStringLiteral("detail WHERE detaillist_id = %1").arg(list)), 1);
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
    }

    void updateOnlySkips()
    {
        const int list = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        QCOMPARE(Run(Parameters(list)).exitCode, 0);
        // All parts are deleted after the first load, so a run that loaded again would bring the
        // count back to ten. With the file unchanged, UpdateOnly=30 skips the load and still exits
        // 0.
        shop_->check.Execute(QStringLiteral("DELETE FROM detail"));
        const TResult r = Run(Parameters(list) + QStringLiteral(",UpdateOnly=30"));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("velmar-load: detaillist_id=%1: skipped, the file changed less than 30 minutes "
                                       "from the one loaded last\n").arg(list));
        QCOMPARE(shop_->count(QStringLiteral("detail")), 0);
    }

    // Killed in the middle of the upload, the next run resumes from the rows stored: the
    // parts come out as those of a load that was never interrupted.
    void killedDuringUploadThenResumed()
    {
        // 100000 generated rows, first loaded whole in a reference shop for the final comparison.
        const int rows = 100000;
        const QByteArray content = GeneratedRows(rows, QStringLiteral("P"));
        Shop reference;
        WriteProfiles({{QStringLiteral("Test"), shop_.get()}, {QStringLiteral("Reference"), &reference}});
        const int referenceList = reference.Register(WriteSupplierFile(QStringLiteral("reference.csv"), content), false);
        const TResult whole = Run(Parameters(referenceList, 0, QStringLiteral("Reference")));
        QVERIFY2(whole.exitCode == 0, qPrintable(whole.out + whole.err));

        const int list = shop_->Register(WriteSupplierFile(QStringLiteral("parts.csv"), content), false);
        // Killed once the session shows at least 10 * 501 = 5010 rows stored, and before all
        // 100000 are.
        int loaded = KillWhenStored(Parameters(list), 10 * 501);
        QVERIFY2(loaded >= 10 * 501 && loaded < rows, qPrintable(QString::number(loaded)));
        // What the session says is stored is exactly what the work table holds.
        const QString session = shop_->value(QStringLiteral("SELECT id FROM upload_sessions"));
        // Reread, because rows may have been stored between the last poll and the kill.
        loaded = shop_->value(QStringLiteral("SELECT loaded FROM upload_sessions")).toInt();
        QCOMPARE(shop_->count(QStringLiteral("upload_session_") + session), loaded);
        QCOMPARE(shop_->count(QStringLiteral("detail")), 0);

        // The rerun reports the interrupted load on stderr, resumes, and merges. Its parts must
        // then hash exactly as the reference's do.
        const TResult resumed = Run(Parameters(list));
        QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.out + resumed.err));
        QVERIFY2(resumed.err.contains(QStringLiteral("Была прервана загрузка: Номенклатура ")), qPrintable(resumed.err));
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
        QCOMPARE(shop_->count(QStringLiteral("detail")), rows);
        QCOMPARE(shop_->details(), reference.details());
    }

    // SIGTERM (a service stop, Ctrl-C) cancels the load at whatever stage it is: rolled back,
    // recorded, summed up, in a few seconds.
    void terminatedAtEachStage_data()
    {
        // 200000 rows keep the reading stage long enough to catch. 10 rows are enough when the
        // template's 60 s sleep holds the load.
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("rows");
        QTest::newRow("reading") << QStringLiteral("Чтение файла...") << 200000;
        QTest::newRow("merge statement") << QStringLiteral("Пауза шаблона") << 10;
    }
    void terminatedAtEachStage()
    {
        QFETCH(QString, stage);
        QFETCH(int, rows);
        const int list = shop_->Register(WriteSupplierFile(QStringLiteral("parts.csv"), GeneratedRows(rows, QStringLiteral("T"))),
                                         false);
        // The sleeping template is set in both rows; the reading row is stopped before the
        // template ever runs.
        PauseInTemplate("DO SLEEP(60)");

        QProcess p;
        const QString err = StartUntil(p, {Parameters(list)}, stage);
        QVERIFY2(err.contains(stage), qPrintable(err));
        QElapsedTimer clock;
        clock.start();
        // terminate() sends SIGTERM. The whole shutdown, rollback and summary included, must
        // finish in under 10 s, even with a 60 s statement running in the server.
        p.terminate();
        const TResult r = Finish(p);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // The template is removed right after the run because home_ is shared by later tests.
        QFile::remove(home_.filePath(QStringLiteral("SQLTemplates/Details/pause.sql")));
        // Exit 1 with "cancelled", nothing stored, no session left, and the list's load_comment
        // recording the cancellation.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: detaillist_id=%1: cancelled: ").arg(list)), qPrintable(r.out));
        QCOMPARE(shop_->count(QStringLiteral("detail")), 0);
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
        QVERIFY(shop_->value(QStringLiteral("SELECT load_comment FROM detaillist"))
                    .startsWith(QStringLiteral("Загрузка отменена пользователем!")));
    }

    // Two large lists loaded at once, their merges overlapping: the parts come out as two
    // loads one after the other make them.
    void twoLargeListsAtOnce()
    {
        // Two disjoint 200000-row files (prefixes F and S), loaded one after the other in the
        // reference and at the same time in the shop. The shop registers them in the same order as
        // the reference, since details() includes the list id.
        const int rows = 200000;
        const QByteArray first = GeneratedRows(rows, QStringLiteral("F"));
        const QByteArray second = GeneratedRows(rows, QStringLiteral("S"));
        Shop reference;
        WriteProfiles({{QStringLiteral("Test"), shop_.get()}, {QStringLiteral("Reference"), &reference}});
        for (const auto& [name, content] : {std::pair{QStringLiteral("ref1.csv"), first}, {QStringLiteral("ref2.csv"), second}}) {
            const int list = reference.Register(WriteSupplierFile(name, content), false);
            const TResult r = Run(Parameters(list, 0, QStringLiteral("Reference")));
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        }

        const int a = shop_->Register(WriteSupplierFile(QStringLiteral("first.csv"), first), false);
        const int b = shop_->Register(WriteSupplierFile(QStringLiteral("second.csv"), second), false);
        QProcess pa, pb;
        // Both runs start before either is waited for, so their merges overlap.
        Start(pa, {Parameters(a)}, Environment());
        Start(pb, {Parameters(b)}, Environment());
        const TResult ra = Finish(pa);
        const TResult rb = Finish(pb);
        QVERIFY2(ra.exitCode == 0, qPrintable(ra.out + ra.err));
        QVERIFY2(rb.exitCode == 0, qPrintable(rb.out + rb.err));
        QCOMPARE(shop_->details(), reference.details());
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
    }

    void twoProcessesAtOnce()
    {
        // A ten-row list and a 20000-row list loaded by two processes at once. Each list must end
        // with exactly its own parts, and no session may be left.
        const int first = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        const int second =
            shop_->Register(WriteSupplierFile(QStringLiteral("more.csv"), GeneratedRows(20000, QStringLiteral("M"))), false);
        QProcess a, b;
        Start(a, {Parameters(first)}, Environment());
        Start(b, {Parameters(second)}, Environment());
        const TResult ra = Finish(a);
        const TResult rb = Finish(b);
        QVERIFY2(ra.exitCode == 0, qPrintable(ra.out + ra.err));
        QVERIFY2(rb.exitCode == 0, qPrintable(rb.out + rb.err));
        QCOMPARE(shop_->count(QStringLiteral("detail WHERE detaillist_id = %1").arg(first)), 10);
        QCOMPARE(shop_->count(QStringLiteral("detail WHERE detaillist_id = %1").arg(second)), 20000);
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
    }

    // Copies of one user started from different environments (a cron run and a terminal:
    // other runtime and temporary directories, no lock directory given) still see each
    // other: the second never takes over the live session of the first, nor its work table.
    void copiesFromDifferentEnvironments()
    {
        const int rows = 100000;
        const int list = shop_->Register(WriteSupplierFile(QStringLiteral("parts.csv"), GeneratedRows(rows, QStringLiteral("P"))), false);
        QTemporaryDir dirs;
        QVERIFY(dirs.isValid());
        // The copies use the user's own lock directory: what they leave there goes with the test.
        const QString userLocks = QStringLiteral("/tmp/velmar-locks-%1").arg(::getuid());
        const bool hadLocks = QFileInfo::exists(userLocks);
        const auto removeLocks = qScopeGuard([&] {
            if (!hadLocks)
                QDir(userLocks).removeRecursively();
        });
        // Each copy gets its own owner-only XDG_RUNTIME_DIR, its own TMPDIR, and no lock
        // directory. What they share is the per-user lock directory and the database.
        auto environment = [&](const QString& which) {
            QProcessEnvironment env = Environment();
            env.remove(QStringLiteral("VELMAR_LOCK_DIR"));
            const QString runtime = dirs.filePath(QStringLiteral("runtime-") + which);
            const QString tmp = dirs.filePath(QStringLiteral("tmp-") + which);
            QDir().mkpath(runtime);
            QDir().mkpath(tmp);
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            env.insert(QStringLiteral("TMPDIR"), tmp);
            return env;
        };
        QProcess first;
        Start(first, {Parameters(list)}, environment(QStringLiteral("cron")));
        QVERIFY(first.waitForStarted());
        int loaded = 0;
        // Waits until the first copy has stored at least 2 * 501 = 1002 rows.
        while (first.state() == QProcess::Running && loaded < 2 * 501) {
            QTest::qWait(20);
            loaded = shop_->value(QStringLiteral("SELECT IFNULL(MAX(loaded), 0) FROM upload_sessions")).toInt();
        }
        // Held still mid-upload, its locks held: to the second copy it is a live load.
        QVERIFY(::kill(pid_t(first.processId()), SIGSTOP) == 0);
        // A unit the server was still committing when the copy stopped lands meanwhile.
        QTest::qWait(200);
        QVERIFY2(loaded >= 2 * 501 && loaded < rows, qPrintable(QString::number(loaded)));
        // The session id and stored count are read after the pause, so the checks below can prove
        // the second copy left them as they were.
        const QString session = shop_->value(QStringLiteral("SELECT id FROM upload_sessions"));
        loaded = shop_->value(QStringLiteral("SELECT loaded FROM upload_sessions")).toInt();

        // Let go whatever the checks below say, but only after them: it goes on inserting.
        const auto resume = qScopeGuard([&first] { ::kill(pid_t(first.processId()), SIGCONT); });
        // The second copy, from another environment, must load normally without treating the
        // stopped session as an interrupted one to resume.
        const TResult second = Run({Parameters(list)}, environment(QStringLiteral("terminal")));
        QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
        QVERIFY2(!second.err.contains(QStringLiteral("Была прервана загрузка")), qPrintable(second.err));
        // The first session and its rows are as the first copy left them.
        QCOMPARE(shop_->value(QStringLiteral("SELECT GROUP_CONCAT(id) FROM upload_sessions")), session);
        QCOMPARE(shop_->count(QStringLiteral("upload_session_") + session), loaded);
        // The second copy alone loaded all 100000 parts.
        QCOMPARE(shop_->count(QStringLiteral("detail")), rows);

        ::kill(pid_t(first.processId()), SIGCONT);
        // Once resumed, the first copy finishes with exit 0 and drops its session. The part count
        // stays at 100000, so nothing was added twice.
        const TResult resumed = Finish(first);
        QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.out + resumed.err));
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
        QCOMPARE(shop_->count(QStringLiteral("detail")), rows);
    }

    // The cleanup follows the settings the run reads at its start.
    void cleanupFollowsTheSettings()
    {
        const QString store = home_.filePath(QStringLiteral("config"));
        // Points QSettings' user scope at home_/config, the directory every run receives as
        // XDG_CONFIG_HOME. The settings saved here are therefore the ones the run reads.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store);
        TConfig settings;
        settings.TrimSpecSymbols = true;
        settings.RemoveDoubleSpecSymbols = true;
        // With '-' as the special symbol, trimmed at the ends and with doubles collapsed,
        // "--Фильтр--масляный--" becomes "Фильтр-масляный".
        settings.SpecSymbols = QStringLiteral("-");
        settings.Save();
        const int list = shop_->Register(
            WriteSupplierFile(QStringLiteral("parts.csv"),
                              Cp1251(QStringLiteral("Код;Производитель;Наименование;Вес;Перевод\r\n"
                                                    "OC100;ORVAN;--Фильтр--масляный--;100;Oil filter\r\n"))),
            false);
        const TResult r = Run(Parameters(list));
        // The settings are removed straight after the run, so later tests do not inherit them.
        QDir(store).removeRecursively();
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(shop_->value(QStringLiteral("SELECT name FROM detail")), QStringLiteral("Фильтр-масляный"));
    }

    // A post-load template saved in Windows-1251 reaches the server as written.
    void windows1251Template()
    {
        const QString file = CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv"));
        const int list = shop_->Register(file, false);
        // The template name has Cyrillic letters and a space. The file is written in Windows-1251
        // with CRLF lines, and its statement holds «, » and №. The stored list name proves the
        // program decoded the file as written, and its comment line appears on stderr.
        shop_->check.Execute(QStringLiteral("UPDATE detaillist SET use_post_template = 'после загрузки.sql'"));
        const QString templates = home_.filePath(QStringLiteral("SQLTemplates/Details"));
        QVERIFY(QDir().mkpath(templates));
        {
            QFile t(templates + QStringLiteral("/после загрузки.sql"));
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write(Cp1251(QStringLiteral("#Пометка списка\r\nUPDATE detaillist SET name = 'Проверено «шаблоном» №1'\r\n"
                                          "WHERE detaillist_id = %1\r\n").arg(list)));
        }
        const TResult r = Run(Parameters(list));
        // SQLTemplates is removed whole because home_ is shared by later tests.
        QDir(home_.filePath(QStringLiteral("SQLTemplates"))).removeRecursively();
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Пометка списка")), qPrintable(r.err));
        QCOMPARE(shop_->value(QStringLiteral("SELECT name FROM detaillist")), QStringLiteral("Проверено «шаблоном» №1"));
    }

    // A password file that others may read or change is refused before anything starts.
    void passwordFileOpenToOthers_data()
    {
        // Each set of bits gives the group or others read or write access; the owner can read in
        // all three.
        QTest::addColumn<int>("permissions");
        QTest::newRow("readable by all") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QTest::newRow("readable by the group") << int(QFile::ReadOwner | QFile::ReadGroup);
        QTest::newRow("writable by others") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    }
    void passwordFileOpenToOthers()
    {
        QFETCH(int, permissions);
        const int list = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        const QString secret = files_->filePath(QStringLiteral("secret"));
        {
            QFile f(secret);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(SitePassword.toUtf8() + "\n");
        }
        QVERIFY(QFile::setPermissions(secret, QFile::Permissions(permissions)));
        // Exit 2, an exact stdout line, the explanation on stderr, and nothing loaded.
        const TResult r = Run({QStringLiteral("--password-file"), secret, Parameters(list)}, Environment(false));
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QStringLiteral("velmar-load: bad parameters: cannot read the password file %1\n").arg(secret));
        QVERIFY2(r.err.contains(QStringLiteral("the password file %1 may be read or changed by other users; allow only "
                                               "its owner (chmod 600)").arg(secret)),
                 qPrintable(r.err));
        QCOMPARE(shop_->count(QStringLiteral("detail")), 0);
    }

    // A series of price lists loads in the order given, one summary line each; the one
    // whose file is gone fails and the next still loads.
    void priceListSeries()
    {
        // Three price lists, with two positions, one and one. The second's file is deleted before
        // the run. The first already holds an old position, OLD, that its new file no longer has.
        const int first = RegisterPrices(QStringLiteral("first.csv"),
                                         QStringLiteral("OC-100;ORVAN;100.5;Фильтры;\r\nBP300;ВМЗ;2500;Тормоза;\r\n"));
        const int second = RegisterPrices(QStringLiteral("second.csv"), QStringLiteral("X1;ORVAN;1;;\r\n"));
        const int third = RegisterPrices(QStringLiteral("third.csv"), QStringLiteral("K1;KESTREL;7;;\r\n"));
        shop_->check.Execute(QStringLiteral("INSERT INTO price_raw (pricelist_id, code, prd_name) VALUES (%1, 'OLD', 'ORVAN')")
                                 .arg(first));
        QVERIFY(QFile::remove(files_->filePath(QStringLiteral("second.csv"))));
        // The first list loses its one old position: the guard is switched off for that.
        const QString store = home_.filePath(QStringLiteral("config"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store);
        TConfig settings;
        settings.GuardRemovedPercent = 0;
        settings.Save();
        // The settings directory is removed when the test ends, even after a failed check.
        const auto removeSettings = qScopeGuard([&] { QDir(store).removeRecursively(); });
        // pricelist_id_1, pricelist_id_2, then plain pricelist_id. The output lines come in that
        // order. The one failure makes the whole run exit 1, while the other lists still load.
        const TResult r = Run(QStringLiteral("pricelist_id_1=%1,pricelist_id_2=%2,pricelist_id=%3,connection=Test,login=%4")
                                  .arg(first)
                                  .arg(second)
                                  .arg(third)
                                  .arg(SiteUser));
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(QStringLiteral("velmar-load: pricelist_id=%1: loaded, 2 rows in the file").arg(first)),
                 qPrintable(r.out));
        QVERIFY2(lines[1].startsWith(QStringLiteral("velmar-load: pricelist_id=%1: failed: ").arg(second)), qPrintable(r.out));
        QVERIFY2(lines[2].startsWith(QStringLiteral("velmar-load: pricelist_id=%1: loaded, 1 rows in the file").arg(third)),
                 qPrintable(r.out));
        // Codes lose their dash and prices get two decimals: "OC-100;...;100.5" is stored as OC100
        // at 100.50. The old position is gone.
        QCOMPARE(shop_->value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(code, ' ', prd_name, ' ', price_prov, ' ', prodgrp) "
                                             "ORDER BY code) FROM price_raw WHERE pricelist_id = %1").arg(first)),
                 QStringLiteral("BP300 ВМЗ 2500.00 Тормоза,OC100 ORVAN 100.50 Фильтры"));
        QCOMPARE(shop_->count(QStringLiteral("price_raw WHERE pricelist_id = %1").arg(third)), 1);
        // The failed list keeps a load_comment.
        QVERIFY(shop_->value(QStringLiteral("SELECT load_comment FROM pricelist WHERE pricelist_id = %1").arg(second)) !=
                QLatin1String("<null>"));
    }

    // Supplier files as they come: title lines above the header of a text file, UTF-8
    // without a mark, a workbook whose recorded range is a lone cell or narrower than its
    // rows. Each price list is mapped as the mapping dialog shows the file and skips the
    // rows above its data.
    void supplierFileShapes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");   // a text file; empty for a workbook
        QTest::addColumn<QString>("dimension");    // the workbook's recorded range
        QTest::addColumn<QString>("mapping");
        // Two positions under a six-column header, with a decimal comma in one price.
        const QString body = QStringLiteral("Код;Производитель;Цена;Группа;Артикул;Наличие\r\n"
                                            "OC-100;ORVAN;100,5;Фильтры;A1;5\r\n"
                                            "BP300;ВМЗ;2500;Тормоза;A2;1\r\n");
        const QString title = QStringLiteral("Прайс-лист ООО «Ромашка» на 12.12.2026");
        // Each row fills in the code column itself and appends the number of lines to skip after
        // "skipstr_num =".
        const QString positional = QStringLiteral("col_producer = 'F2', col_price_prov = 'F3', col_ppg_name = 'F4', skipstr_num = ");
        // Two title lines above the header. The code column is named by the first title line's
        // text, as a header taken from the file's first line would name it. The other columns go
        // by position, and skipstr_num 2 passes the second title line and the real header.
        QTest::newRow("text, two title lines")
            << QStringLiteral("titled.csv") << Cp1251(title + QStringLiteral("\r\nЦены указаны в рублях с НДС\r\n") + body)
            << QString() << QStringLiteral("col_detail_code = '%1', %2 2").arg(title, positional);
        // UTF-8 without a byte order mark, mapped by header names.
        QTest::newRow("text, UTF-8 without a mark")
            << QStringLiteral("utf8.csv") << body.toUtf8() << QString()
            << QStringLiteral("col_detail_code = 'Код', col_producer = 'Производитель', col_price_prov = 'Цена', "
                              "col_ppg_name = 'Группа'");
        // Three workbooks that differ only in the range recorded for the sheet: a lone cell, a
        // range narrower than the rows, and none at all. Each has a title row and the header,
        // skipped by skipstr_num 2.
        for (const QString& dimension : {QStringLiteral("A1"), QStringLiteral("A1:B3"), QString()})
            QTest::newRow(qPrintable(QStringLiteral("workbook with a title row, range '%1'").arg(dimension)))
                << QStringLiteral("titled.xlsx") << QByteArray() << dimension
                << QStringLiteral("col_detail_code = 'F1', %1 2").arg(positional);
    }
    void supplierFileShapes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, dimension);
        QFETCH(QString, mapping);
        QString path;
        // An empty content column marks the workbook rows. These are written here with the test's
        // xlsx writer and the row's recorded range.
        if (!content.isEmpty()) {
            path = WriteSupplierFile(name, content);
        } else {
            path = files_->filePath(name);
            const QList<QStringList> rows{
                {QStringLiteral("Прайс-лист ООО «Ромашка»")},
                QStringLiteral("Код;Производитель;Цена;Группа;Артикул;Наличие").split(QLatin1Char(';')),
                {QStringLiteral("OC-100"), QStringLiteral("ORVAN"), QStringLiteral("100.5"), QStringLiteral("Фильтры")},
                {QStringLiteral("BP300"), QStringLiteral("ВМЗ"), QStringLiteral("2500"), QStringLiteral("Тормоза")}};
            test::WriteXlsxRows(path, QStringLiteral("Прайс"), rows, dimension);
        }
        const bool workbook = content.isEmpty();
        const int list = RegisterList(QStringLiteral("pricelist"), path, mapping);
        // A workbook list names its sheet rather than the file.
        if (workbook)
            shop_->check.Execute(QStringLiteral("UPDATE pricelist SET tablename = 'Прайс$' WHERE pricelist_id = %1").arg(list));
        const TResult r = Run(QStringLiteral("pricelist_id=%1,connection=Test,login=%2").arg(list).arg(SiteUser));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // Every shape must store the same two positions.
        QCOMPARE(shop_->value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(code, ' ', prd_name, ' ', price_prov, ' ', prodgrp) "
                                             "ORDER BY code) FROM price_raw WHERE pricelist_id = %1").arg(list)),
                 QStringLiteral("BP300 ВМЗ 2500.00 Тормоза,OC100 ORVAN 100.50 Фильтры"));
    }

    // A price list mapped in month 1 (the mapping positional, the header under a title
    // line) and its supplier's file of month 2: moved columns and header rows are followed
    // and the mapping follows them; a header that is gone refuses the file, nothing stored.
    void changedLayoutOfNextMonth_data()
    {
        // rows is month 2's workbook, prices is what price_raw holds afterwards, and said is a
        // text the run's stdout or stderr must contain.
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("prices");  // stored afterwards; month 1's when refused
        QTest::addColumn<QString>("said");    // in the run's output
        const QStringList title{QStringLiteral("Прайс-лист ООО «Ромашка»")};
        const QStringList header = QStringLiteral("Код;Бренд;Наименование;Цена;Остаток").split(QLatin1Char(';'));
        // row() builds a data row: code, producer, name, then the two values in the order given.
        const auto row = [](const char* code, const char* price, const char* stock) {
            return QStringList{QLatin1String(code), QStringLiteral("ORVAN"), QStringLiteral("Деталь"),
                               QLatin1String(price), QLatin1String(stock)};
        };
        const QString monthOne = QStringLiteral("A1 ORVAN 100.00,B2 ORVAN 200.00");
        const QString monthTwo = QStringLiteral("A1 ORVAN 110.00,B2 ORVAN 220.00");
        // (a) The header's price and stock titles trade places, and the rows carry 110 and 220 in
        // the fifth column, so the price is now in F5.
        QList<QStringList> swapped{title, header, row("A1", "7", "110"), row("B2", "8", "220")};
        swapped[1].swapItemsAt(3, 4);
        QTest::newRow("(a) price and stock swapped") << swapped << monthTwo << QStringLiteral("«Цена» была в F4, теперь в F5");
        QList<QStringList> inserted{title, header, row("A1", "110", "7"), row("B2", "220", "8")};
        // (b) A column is inserted at index 3 of every row with more than one cell: "Артикул" in
        // the header and "X" in the data. This pushes the price to F5; the one-cell title row is
        // left alone.
        for (QStringList& r : inserted) {
            if (r.size() > 1)
                r.insert(3, &r == &inserted[1] ? QStringLiteral("Артикул") : QStringLiteral("X"));
        }
        QTest::newRow("(b) a column inserted before the price") << inserted << monthTwo
                                                                << QStringLiteral("«Цена» была в F4, теперь в F5");
        // (c) A second title line moves the header from row 2 to row 3.
        QTest::newRow("(c) a title line added")
            << QList<QStringList>{title, {QStringLiteral("Цены с НДС")}, header, row("A1", "110", "7"), row("B2", "220", "8")}
            << monthTwo << QStringLiteral("строка заголовков была 2-й, теперь 3-я");
        QList<QStringList> renamed{title, header, row("A1", "110", "7"), row("B2", "220", "8")};
        // (d) The price header now reads "Цена, руб." in F4. Without the header words file the run
        // does not accept it as the price and refuses the file, so month 1 stays. With the file,
        // the run recognises it and loads.
        renamed[1][3] = QStringLiteral("Цена, руб.");
        QTest::newRow("(d) price renamed, no header words") << renamed << monthOne
                                           << QStringLiteral("не найдены заголовки «Цена» (в F4 теперь «Цена, руб.»)");
        QTest::newRow("(d) price renamed, with the header words")
            << renamed << monthTwo << QStringLiteral("«Цена» теперь «Цена, руб.»");
        // (e) The price column is removed from every row with more than one cell. No header
        // matches the price, so the file is refused.
        QList<QStringList> deleted{title, header, row("A1", "110", "7"), row("B2", "220", "8")};
        for (QStringList& r : deleted) {
            if (r.size() > 1)
                r.removeAt(3);
        }
        QTest::newRow("(e) price deleted") << deleted << monthOne << QStringLiteral("не найдены заголовки «Цена»");
        // A list set not to compare loads its mapping as it stands.
        QTest::newRow("(f) price renamed, comparison off") << renamed << monthTwo << QStringLiteral("loaded");
    }
    void changedLayoutOfNextMonth()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, prices);
        QFETCH(QString, said);
        // The shipped header words, beside schema.ini, where the row says so.
        const QString words = home_.filePath(QStringLiteral("headerwords.txt"));
        const auto removeWords = qScopeGuard([&] { QFile::remove(words); });
        // Only the row tagged "with the header words" gets the shipped file, copied into home_.
        // The scope guard removes it again for the next row.
        if (QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("with the header words")))
            QVERIFY(QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/headerwords.txt"), words));
        const QString path = files_->filePath(QStringLiteral("monthly.xlsx"));
        const QStringList header = QStringLiteral("Код;Бренд;Наименование;Цена;Остаток").split(QLatin1Char(';'));
        // Month 1: a title row, the header in row 2, and two positions priced 100 and 200. The
        // mapping reads code from F1, producer from F2 and price from F4, skipping two rows.
        test::WriteXlsxRows(path, QStringLiteral("Прайс"),
                            {{QStringLiteral("Прайс-лист ООО «Ромашка»")}, header,
                             {QStringLiteral("A1"), QStringLiteral("ORVAN"), QStringLiteral("Деталь"), QStringLiteral("100"),
                              QStringLiteral("5")},
                             {QStringLiteral("B2"), QStringLiteral("ORVAN"), QStringLiteral("Деталь"), QStringLiteral("200"),
                              QStringLiteral("6")}},
                            QString());
        const int list = RegisterList(QStringLiteral("pricelist"), path,
                                      QStringLiteral("col_detail_code = 'F1', col_producer = 'F2', col_price_prov = 'F4', "
                                                     "skipstr_num = 2"));
        shop_->check.Execute(QStringLiteral("UPDATE pricelist SET tablename = 'Прайс$' WHERE pricelist_id = %1").arg(list));
        const QString run = QStringLiteral("pricelist_id=%1,connection=Test,login=%2").arg(list).arg(SiteUser);
        const auto stored = [&] {
            return shop_->value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(code, ' ', prd_name, ' ', price_prov) ORDER BY "
                                               "code) FROM price_raw WHERE pricelist_id = %1").arg(list));
        };
        TResult r = Run(run);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(stored(), QStringLiteral("A1 ORVAN 100.00,B2 ORVAN 200.00"));
        // The first load kept what the header looked like.
        QCOMPARE(shop_->value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(field, '=', file_column, ':', header_text, '@', "
                                             "header_row) ORDER BY field) FROM list_header_signature")),
                 QStringLiteral("col_detail_code=F1:Код@2,col_price_prov=F4:Цена@2,col_producer=F2:Бренд@2"));

        // For row (f), the list is put into list_header_unchecked, so the second run skips the
        // comparison and reads F4 as mapped. In the renamed file, F4 still holds the price.
        if (QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("comparison off")))
            shop_->check.Execute(QStringLiteral("INSERT INTO list_header_unchecked VALUES ('pricelist', %1)").arg(list));
        test::WriteXlsxRows(path, QStringLiteral("Прайс"), rows, QString());
        r = Run(run);
        // Any expected result other than month 2's prices means the file must be refused with exit
        // 1.
        const bool refused = prices != QLatin1String("A1 ORVAN 110.00,B2 ORVAN 220.00");
        QVERIFY2(r.exitCode == (refused ? 1 : 0), qPrintable(r.out + r.err));
        QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
        QCOMPARE(stored(), prices);
        if (!refused) {
            // The mapping follows the file; a third load of the same file is plain.
            r = Run(run);
            QVERIFY2(r.exitCode == 0 && !(r.out + r.err).contains(QStringLiteral("последовала")), qPrintable(r.out + r.err));
            QCOMPARE(stored(), prices);
        }
    }

    // A price list of ten positions loaded, then month two's file: every load reports what
    // it changed (stderr and --report), and the guard holds a file that looks wrong: not
    // saved, status 1. The first load, with nothing before it, is never held.
    void figuresAndTheGuard_data()
    {
        QTest::addColumn<QString>("rows");      // month two; %1 is the row number, %2 its price
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("positions");  // new/changed/unchanged/removed/before
        QTest::addColumn<QString>("prices");     // up/down/share over 10 %/median ratio/histogram
        QTest::addColumn<QString>("reason");     // of the guard
        // (a) The same file: ten unchanged, median ratio 1, every histogram bucket empty.
        QTest::newRow("(a) the same file") << QStringLiteral("same") << QStringLiteral("loaded")
                                           << QStringLiteral("0/0/10/0/10") << QStringLiteral("0/0/0/1/0,0,0,0,0,0,0,0")
                                           << QString();
        // (b) Every price times 100: ten changed and up, 100 % of them beyond 10 %, median ratio
        // 100, and all ten in the last bucket. The guard holds the load.
        QTest::newRow("(b) prices times 100")
            << QStringLiteral("x100") << QStringLiteral("held") << QStringLiteral("0/10/0/0/10")
            << QStringLiteral("10/0/100/100/0,0,0,0,0,0,0,10") << QStringLiteral("медиана отношения новой цены к прежней 100,000");
        // (c) Rows 7 to 10 dropped: six unchanged and four removed, 40 % of the list, which the
        // guard holds.
        QTest::newRow("(c) the file cut to 60 %")
            << QStringLiteral("cut") << QStringLiteral("held") << QStringLiteral("0/0/6/4/10")
            << QStringLiteral("0/0/0/1/0,0,0,0,0,0,0,0") << QStringLiteral("удалено 40,0 % позиций прайс-листа");
        // (e) The same change as (b), but a list_guard row for this list lets it through.
        QTest::newRow("(e) prices times 100, the list's own limits allow it")
            << QStringLiteral("x100, allowed") << QStringLiteral("loaded") << QStringLiteral("0/10/0/0/10")
            << QStringLiteral("10/0/100/100/0,0,0,0,0,0,0,10") << QString();
        // (d) Row 3's price goes from 300 to 360 and row N01 is added: one new, one changed, nine
        // unchanged. The one raised price gives up 1 and share 10, and falls in the sixth bucket.
        QTest::newRow("(d) one price in ten up by a fifth, one position new")
            << QStringLiteral("fifth") << QStringLiteral("loaded") << QStringLiteral("1/1/9/0/10")
            << QStringLiteral("1/0/10/1/0,0,0,0,0,1,0,0") << QString();
    }
    void figuresAndTheGuard()
    {
        QFETCH(QString, rows);
        QFETCH(QString, outcome);
        QFETCH(QString, positions);
        QFETCH(QString, prices);
        QFETCH(QString, reason);
        // file(change) gives rows "P<i padded to 2>;<producer>;<price>;;" for i = 1..10 at price i
        // * 100, e.g. "P03;...;300;;". "x100" multiplies every price, "cut" stops after row 6, and
        // "fifth" makes row 3 cost 360 and adds N01 at 5. The data table's rows column holds this
        // change key.
        const auto file = [](const QString& change) {
            QString text;
            for (int i = 1; i <= 10; ++i) {
                double price = i * 100;
                if (change.startsWith(QLatin1String("x100")))
                    price *= 100;
                else if (change == QLatin1String("cut") && i > 6)
                    break;
                else if (change == QLatin1String("fifth") && i == 3)
                    price *= 1.2;
                text += QStringLiteral("P%1;ORVAN;%2;;\r\n").arg(i, 2, 10, QLatin1Char('0')).arg(price);
            }
            if (change == QLatin1String("fifth"))
                text += QStringLiteral("N01;ORVAN;5;;\r\n");
            return text;
        };
        // Month 1 is the unchanged file. Row (e)'s list_guard entry is added before any load.
        const int list = RegisterPrices(QStringLiteral("guarded.csv"), file(QString()));
        if (rows.endsWith(QLatin1String("allowed")))
            shop_->check.Execute(QStringLiteral("INSERT INTO list_guard (list_table, list_id, changed_percent, ratio_factor) "
                                                "VALUES ('pricelist', %1, 0, 1000)")
                                     .arg(list));
        // --report writes the load's figures as JSON, here into the test's temporary directory.
        // The first load is all new and is never held.
        const QString report = temp_->filePath(QStringLiteral("report.json"));
        const QString run = QStringLiteral("pricelist_id=%1,connection=Test,login=%2").arg(list).arg(SiteUser);
        TResult r = Run({QStringLiteral("--report"), report, run}, Environment());
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Позиций: новых 10, изменённых 0, без изменений 0, удалено 0 (было 0).")),
                 qPrintable(r.err));
        const QString monthOne = shop_->value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(code, '=', price_prov) ORDER BY code) "
                                                             "FROM price_raw"));

        // Month 2 rewrites the same file, and this run rewrites the report.
        WriteSupplierFile(QStringLiteral("guarded.csv"),
                          Cp1251(QStringLiteral("Код;Производитель;Цена;Группа;Артикул\r\n") + file(rows)));
        r = Run({QStringLiteral("--report"), report, run}, Environment());
        const bool held = outcome == QLatin1String("held");
        QVERIFY2(r.exitCode == (held ? 1 : 0), qPrintable(r.out + r.err));
        QFile json(report);
        QVERIFY(json.open(QIODevice::ReadOnly));
        // The report is an array with one object per list of the run; this run has one.
        const QJsonArray lists = QJsonDocument::fromJson(json.readAll()).array();
        QCOMPARE(lists.size(), 1);
        const QJsonObject figures = lists[0].toObject();
        QCOMPARE(figures[u"id"].toInt(), list);
        QCOMPARE(figures[u"kind"].toString(), QStringLiteral("pricelist"));
        QCOMPARE(figures[u"outcome"].toString(), outcome);
        const QJsonObject p = figures[u"positions"].toObject();
        QCOMPARE(QStringLiteral("%1/%2/%3/%4/%5")
                     .arg(p[u"new"].toInteger())
                     .arg(p[u"changed"].toInteger())
                     .arg(p[u"unchanged"].toInteger())
                     .arg(p[u"removed"].toInteger())
                     .arg(p[u"before"].toInteger()),
                 positions);
        const QJsonObject c = figures[u"prices"].toObject();
        QStringList buckets;
        for (const QJsonValue& n : c[u"histogram"].toArray())
            buckets << QString::number(n.toInteger());
        QCOMPARE(QStringLiteral("%1/%2/%3/%4/%5")
                     .arg(c[u"up"].toInteger())
                     .arg(c[u"down"].toInteger())
                     .arg(c[u"share_over_10"].toDouble())
                     .arg(c[u"median_ratio"].toDouble())
                     .arg(buckets.join(QLatin1Char(','))),
                 prices);
        const QJsonObject guard = figures[u"guard"].toObject();
        QCOMPARE(guard[u"held"].toBool(), held);
        QVERIFY2(guard[u"reason"].toString().contains(reason), qPrintable(guard[u"reason"].toString()));
        // The file's row count: 6 for the cut file, 11 with the added row, otherwise 10.
        QCOMPARE(figures[u"rows"].toObject()[u"file"].toInteger(), rows == QLatin1String("cut") ? 6 : rows == QLatin1String("fifth") ? 11 : 10);
        if (held) {
            // Nothing of month two is stored; the summary and stderr say why.
            QCOMPARE(shop_->value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(code, '=', price_prov) ORDER BY code) FROM price_raw")),
                     monthOne);
            QVERIFY2(r.out.contains(QStringLiteral(": cancelled: Загрузка задержана: ")), qPrintable(r.out));
        }
    }

    // The provider's article list, then its price list by supplier article.
    void articlesThenPricesByArticle()
    {
        shop_->check.Execute(QStringLiteral("INSERT INTO provider (provider_id, short_name) VALUES (7, 'Поставщик')"));
        // Two article rows. "OC 100", under producer 2's second spelling, resolves to OC100; NEW5
        // becomes a new part.
        const QString articles = WriteSupplierFile(
            QStringLiteral("articles.csv"),
            Cp1251(QStringLiteral("Код;Производитель;Артикул\r\nOC 100;ORVAN FILTER;ART-1\r\nNEW5;KESTREL;ART-2\r\n")));
        // The mapping ties the list to provider 7. The stored articles are then looked up per
        // provider and per list.
        const int articleList = RegisterList(QStringLiteral("provider_article_lists"), articles,
                                             QStringLiteral("col_detail_code = 'Код', col_producer = 'Производитель', "
                                                            "col_prov_article = 'Артикул', for_provider = 1, provider_id = 7"));
        TResult r = Run(QStringLiteral("articlelist_id=%1,connection=Test,login=%2,mode=0").arg(articleList).arg(SiteUser));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: articlelist_id=%1: loaded, 2 rows").arg(articleList)),
                 qPrintable(r.out));
        QCOMPARE(shop_->value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(pa.pra_article, ' ', d.code) ORDER BY 1) FROM "
                                             "provider_articles pa JOIN detail d ON d.detail_id = pa.pra_detail_id "
                                             "WHERE pa.pra_provider_id = 7 AND pa.pra_prl_id = %1").arg(articleList)),
                 QStringLiteral("ART-1 OC100,ART-2 NEW5"));

        // These price rows give only a price and an article. With load_mode 1, provider 7, and the
        // code and producer columns unmapped, each row is found through the provider's article.
        // ART-1 and ART-2 are stored under their parts; ART-9 has no part and is not stored.
        const int prices = RegisterPrices(QStringLiteral("byarticle.csv"),
                                          QStringLiteral(";;10;;ART-1\r\n;;20;;ART-2\r\n;;30;;ART-9\r\n"));
        shop_->check.Execute(QStringLiteral("UPDATE pricelist SET load_mode = 1, for_provider = 1, provider_id = 7, col_detail_code = NULL, "
                                            "col_producer = NULL WHERE "
                                            "pricelist_id = %1").arg(prices));
        r = Run(QStringLiteral("pricelist_id=%1,connection=Test,login=%2").arg(prices).arg(SiteUser));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(shop_->value(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(code, ' ', prd_name, ' ', price_prov) ORDER BY "
                                             "code) FROM price_raw")),
                 QStringLiteral("NEW5 KESTREL 20.00,OC100 ORVAN 10.00"));
    }

    // An update of a price list: a row with only a new price changes the price of its
    // position in place and keeps the stock; a row without a position is added. The
    // progress names the updated list's file and sheet.
    void priceUpdate()
    {
        // The update rows are OC-100 at 150, and NEW1, which P does not have.
        const auto [prices, update] = RegisterUpdate(QStringLiteral("OC-100;ORVAN;150\r\nNEW1;KESTREL;7\r\n"));
        // pos_id is kept to prove the update changes the row in place.
        const QString position = shop_->value(QStringLiteral("SELECT pos_id FROM price_raw WHERE code = 'OC100'"));
        const TResult r = Run(UpdateParameters(update, prices));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: updpricelist_id=%1: loaded, 2 rows in the file, ").arg(update)),
                 qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("Загрузка обновления для main.csv\\Main.CSV\n")), qPrintable(r.err));
        // An update changes prices in place: it has no positions of its own to count.
        QVERIFY2(!r.err.contains(QStringLiteral("Позиций: ")), qPrintable(r.err));
        // OC100 takes the new price but keeps stock 5 and its comment. NEW1 has no stock. BP300 is
        // untouched.
        QCOMPARE(Positions(prices), (QStringList{QStringLiteral("BP300|KESTREL|200.00|3|-"),
                                                 QStringLiteral("NEW1|KESTREL|7.00|-|-"),
                                                 QStringLiteral("OC100|ORVAN|150.00|5|масло")}));
        QCOMPARE(shop_->value(QStringLiteral("SELECT pos_id FROM price_raw WHERE code = 'OC100'")), position);
        QCOMPARE(shop_->count(QStringLiteral("price_raw")), 3);
        // The update list gets a load_time and no load_comment. P's loaded_file_date stays NULL,
        // since P's own file was not loaded.
        QCOMPARE(shop_->value(QStringLiteral("SELECT load_comment FROM pricelist WHERE pricelist_id = %1").arg(update)),
                 QStringLiteral("<null>"));
        QVERIFY(shop_->value(QStringLiteral("SELECT load_time FROM pricelist WHERE pricelist_id = %1").arg(update)) !=
                QLatin1String("<null>"));
        QCOMPARE(shop_->value(QStringLiteral("SELECT loaded_file_date FROM pricelist WHERE pricelist_id = %1").arg(prices)),
                 QStringLiteral("<null>"));
        QCOMPARE(shop_->count(QStringLiteral("upload_sessions")), 0);
    }

    // An update list goes only with the price list its data file updates; any other pair
    // is refused before anything is loaded.
    void updateOfAnotherListIsRefused_data()
    {
        QTest::addColumn<bool>("updatesAnother");
        QTest::newRow("no update file") << false;
        QTest::newRow("update of another list") << true;
    }
    void updateOfAnotherListIsRefused()
    {
        QFETCH(bool, updatesAnother);
        const auto [prices, update] = RegisterUpdate(QStringLiteral("OC100;ORVAN;150\r\n"));
        const int other = RegisterPrices(QStringLiteral("other.csv"), QString());
        // Either unlinks the update file or links it to a third list, other.
        shop_->check.Execute(QStringLiteral("UPDATE datafile SET isupdate = %1 WHERE isupdate = %2")
                                 .arg(updatesAnother ? QString::number(other) : QStringLiteral("NULL"))
                                 .arg(prices));
        const QStringList before = Positions(prices);
        const TResult r = Run(UpdateParameters(update, prices));
        // Exit 2 with the exact reason. P's positions stay as they were, and U never gets a load
        // time.
        QCOMPARE(r.exitCode, 2);
        const QString reason = updatesAnother
                                   ? QStringLiteral("updates the price list %1, not pricelist_id=%2").arg(other).arg(prices)
                                   : QStringLiteral("is no update: its data file updates no price list");
        QCOMPARE(r.out, QStringLiteral("velmar-load: bad parameters: updpricelist_id=%1 %2\n").arg(update).arg(reason));
        QCOMPARE(Positions(prices), before);
        QVERIFY(shop_->value(QStringLiteral("SELECT load_time FROM pricelist WHERE pricelist_id = %1").arg(update)) ==
                QLatin1String("<null>"));
    }

    // A list is loaded only when the desktop program would show it to the operator: not
    // a list of root's file or of an update file, not one that does not exist; an operator
    // with restricted access loads only price lists of his own files. The next list of the
    // run still loads.
    void hiddenListsAreRefused_data()
    {
        // setup is a statement run before the load. The test replaces @f, @p and @l with the data
        // file, own price list and nomenclature list ids; they are not SQL variables. restricted
        // gives the operator a price-upload mode, and reason is text the refusal line must
        // contain.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("root's file") << QStringLiteral("UPDATE datafile SET file_owner = 'root' WHERE datafile_id = @f") << false
                                     << QStringLiteral("its data file belongs to root");
        QTest::newRow("update file") << QStringLiteral("UPDATE datafile SET isupdate = @p WHERE datafile_id = @f") << false
                                     << QStringLiteral("its data file is an update file");
        QTest::newRow("not found") << QStringLiteral("DELETE FROM detaillist WHERE detaillist_id = @l") << false
                                   << QStringLiteral("not found");
        QTest::newRow("restricted, nomenclature") << QString() << true
                                                  << QStringLiteral("may load only price lists and updates");
        // This setup is never executed. A setup starting with "SET" only marks that the refused
        // list is the second price list rather than the nomenclature.
        QTest::newRow("restricted, another's price list") << QStringLiteral("SET @l = 0") << true
                                                          << QStringLiteral("is not one of the operator op");
    }
    void hiddenListsAreRefused()
    {
        QFETCH(QString, setup);
        QFETCH(bool, restricted);
        QFETCH(QString, reason);
        // Three lists: the nomenclature fixture, a price list whose file is given to op below, and
        // a price list whose file owner this test does not set.
        const int list = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        const int own = RegisterPrices(QStringLiteral("own.csv"), QStringLiteral("OC-100;ORVAN;100;;\r\n"));
        const int another = RegisterPrices(QStringLiteral("another.csv"), QStringLiteral("OC-100;ORVAN;100;;\r\n"));
        shop_->check.Execute(QStringLiteral("UPDATE datafile f JOIN pricelist l ON l.datafile_id = f.datafile_id SET "
                                            "f.file_owner = 'op' WHERE l.pricelist_id = %1").arg(own));
        // Restricted rows add op to cfg_velmar_users with mode price_upload.
        if (restricted)
            shop_->db.runScript(shop_->db.shopDatabase(), {QStringLiteral("INSERT INTO cfg_velmar_users (vlm_login, vlm_mode) "
                                                                          "VALUES ('op', 'price_upload')")});
        const bool priceList = setup.startsWith(QLatin1String("SET"));
        // The list expected to be refused: the other price list in the price-list row, otherwise
        // the nomenclature.
        const int refused = priceList ? another : list;
        const QString file = shop_->value(QStringLiteral("SELECT datafile_id FROM %1 WHERE %1_id = %2")
                                              .arg(priceList ? QStringLiteral("pricelist") : QStringLiteral("detaillist"))
                                              .arg(refused));
        // The row's statement runs with its markers filled in; the price-list row runs nothing.
        if (!setup.isEmpty() && !priceList)
            shop_->check.Execute(QString(setup)
                                     .replace(QStringLiteral("@f"), file)
                                     .replace(QStringLiteral("@p"), QString::number(own))
                                     .replace(QStringLiteral("@l"), QString::number(list)));
        const QString first = priceList ? QStringLiteral("pricelist_id_1=%1").arg(another)
                                        : QStringLiteral("detaillist_id=%1").arg(list);
        // Each run names the refused list and the own price list. The refusal makes it exit 1,
        // with two summary lines.
        const TResult r = Run(QStringLiteral("%1,pricelist_id=%2,connection=Test,login=%3").arg(first).arg(own).arg(SiteUser));
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        const QString label = priceList ? QStringLiteral("pricelist_id=%1").arg(another) : QStringLiteral("detaillist_id=%1").arg(list);
        // The price lists come first, as in the desktop program's order of the parameters.
        const QString refusedLine = priceList ? lines[0] : lines[1];
        const QString loadedLine = priceList ? lines[1] : lines[0];
        QVERIFY2(refusedLine.startsWith(QStringLiteral("velmar-load: ") + label + QStringLiteral(": not loaded: ")) &&
                     refusedLine.contains(reason),
                 qPrintable(r.out));
        QVERIFY2(loadedLine.startsWith(QStringLiteral("velmar-load: pricelist_id=%1: loaded").arg(own)), qPrintable(r.out));
        // Neither refused list gets any data.
        QCOMPARE(shop_->count(QStringLiteral("detail WHERE detaillist_id = %1").arg(list)), 0);
        QCOMPARE(shop_->count(QStringLiteral("price_raw WHERE pricelist_id = %1").arg(another)), 0);
    }

    // The script that "Получить параметры ..." writes, run by a scheduler with the password
    // in its environment: the list loads.
    void generatedScript()
    {
        const int list = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        // The options go to AutomatizeParameters, which builds the parameter string for the
        // script's command line.
        const TAutomatizeOptions options{QStringLiteral("Test"), SiteUser, 0, true, true, 0};
        const QString parameters = AutomatizeParameters(QStringLiteral("detaillist_id=%1").arg(list), options);
        const QString script = files_->filePath(QStringLiteral("nightly.sh"));
        // WriteAutomatizeScript returns an empty string when it has written the script. The script
        // is then started directly, with the password only in its environment.
        QCOMPARE(WriteAutomatizeScript(script, ScriptCommandLine(QStringLiteral(VELMAR_LOAD_EXE), parameters, QString()), false),
                 QString());
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(script, {});
        const TResult r = Finish(p);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: detaillist_id=%1: loaded").arg(list)), qPrintable(r.out));
        QCOMPARE(shop_->count(QStringLiteral("detail")), 10);
    }

    // A price list by supplier article without its provider would delete the positions and
    // store none: refused before anything is read.
    void priceListWithoutProviderIsRefused()
    {
        const int prices = RegisterPrices(QStringLiteral("byarticle.csv"), QStringLiteral(";;10;;ART-1\r\n"));
        // load_mode 1 with no provider set. The existing position KEPT must survive the refused
        // run.
        shop_->check.Execute(QStringLiteral("UPDATE pricelist SET load_mode = 1"));
        shop_->check.Execute(QStringLiteral("INSERT INTO price_raw (pricelist_id, code, prd_name) VALUES (%1, 'KEPT', 'ORVAN')")
                                 .arg(prices));
        const TResult r = Run(QStringLiteral("pricelist_id=%1,connection=Test,login=%2").arg(prices).arg(SiteUser));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("не задана обязательная колонка \"Поставщик\"")), qPrintable(r.out));
        QCOMPARE(shop_->count(QStringLiteral("price_raw")), 1);
    }

    // A load killed at any stage, run again at once, then run over the supplier's next file
    // (same row count): the shop holds exactly that file, as a clean load makes it, and no
    // session, work table or lock file is left.
    void killedThenRerunThenChangedFile_data()
    {
        // prices picks a price list or a nomenclature list; stage is the progress text on which
        // the run is killed.
        QTest::addColumn<bool>("prices");
        QTest::addColumn<QString>("stage");
        // In the shop's template the killed client's statement goes on in the server, holding
        // the session: the rerun loads beside it.
        for (const char* stage : {"Чтение файла...", "Ожидание окончания процесса вставки данных...",
                                  "Пауза шаблона", "Добавление новых деталей...", "Добавление перевода..."})
            QTest::addRow("nomenclature, %s", stage) << false << QString::fromUtf8(stage);
        for (const char* stage : {"Чтение файла...", "Расстановка пометок на удаление...", "Наполнение групп скидок...",
                                  "Обновление цен..."})
            QTest::addRow("price list, %s", stage) << true << QString::fromUtf8(stage);
    }
    void killedThenRerunThenChangedFile()
    {
        QFETCH(bool, prices);
        QFETCH(QString, stage);
        // 60000 rows in each file. The nomenclature files differ by prefix (A, then B), so the
        // second adds parts beside the first's. The price files differ only in price: 12,50, then
        // 13,00.
        const int rows = 60000;
        const QByteArray before = prices ? PriceRows(rows, QStringLiteral("12,50")) : GeneratedRows(rows, QStringLiteral("A"));
        // Another price, not far enough from the first for the guard to hold the load.
        const QByteArray after = prices ? PriceRows(rows, QStringLiteral("13,00")) : GeneratedRows(rows, QStringLiteral("B"));
        const QString name = prices ? QStringLiteral("prices.csv") : QStringLiteral("parts.csv");
        Shop reference;
        WriteProfiles({{QStringLiteral("Test"), shop_.get()}, {QStringLiteral("Reference"), &reference}});
        // The reference loads both files without a fault: a nomenclature keeps the parts of
        // the first, a price list holds the second alone.
        const QString referenceFile = WriteSupplierFile(QStringLiteral("reference.csv"), before);
        // The reference loads before, then after, through the same list and file.
        const int referenceList = prices ? reference.RegisterPrices(referenceFile) : reference.Register(referenceFile, false);
        const QString referenceParameters = prices ? QStringLiteral("pricelist_id=%1,connection=Reference,login=%2")
                                                         .arg(referenceList)
                                                         .arg(SiteUser)
                                                   : Parameters(referenceList, 0, QStringLiteral("Reference"));
        for (const QByteArray& content : {before, after}) {
            WriteSupplierFile(QStringLiteral("reference.csv"), content);
            const TResult clean = Run(referenceParameters);
            QVERIFY2(clean.exitCode == 0, qPrintable(clean.out + clean.err));
        }

        // The shop starts from before.
        const QString file = WriteSupplierFile(name, before);
        const int list = prices ? shop_->RegisterPrices(file) : shop_->Register(file, false);
        const bool paused = stage == QStringLiteral("Пауза шаблона");
        // Only the template stage needs a pause, 4 s, long enough to kill the run inside it. The
        // scope guard removes the file in every row, for later tests sharing home_.
        if (paused)
            PauseInTemplate("DO SLEEP(4)");
        const auto removePause = qScopeGuard(
            [this] { QFile::remove(home_.filePath(QStringLiteral("SQLTemplates/Details/pause.sql"))); });
        const QString parameters = prices ? ListParameters(QStringLiteral("pricelist_id"), list) : Parameters(list);
        QProcess killed;
        const QString err = StartUntil(killed, {parameters}, stage);
        QVERIFY2(err.contains(stage), qPrintable(err));
        // SIGKILL at the stage. The session, the work table, and possibly a statement still
        // running in the server are left behind.
        killed.kill();
        killed.waitForFinished();

        // The rerun happens at once, possibly beside the killed client's statement, and must
        // succeed.
        const TResult rerun = Run(parameters);
        QVERIFY2(rerun.exitCode == 0, qPrintable(rerun.out + rerun.err));
        // No dead connection may still hold a session before the next file is loaded.
        QVERIFY(DeadSessionsReleased());
        // The same path proves the file is replaced in place, under the registered list.
        QCOMPARE(WriteSupplierFile(name, after), file);
        const TResult changed = Run(parameters);
        QVERIFY2(changed.exitCode == 0, qPrintable(changed.out + changed.err));
        // The shop is compared with the reference after both files: prices() for price lists,
        // details() for nomenclature. Then no session, no work table and no lock file may remain.
        if (prices)
            QCOMPARE(shop_->prices(), reference.prices());
        else
            QCOMPARE(shop_->details(), reference.details());
        QCOMPARE(shop_->sessionsAndWorkTables(), QStringLiteral("0/0"));
        QCOMPARE(LockFiles(), QStringList());
    }

    // The file changes between a kill in the upload and the rerun: the stored rows are
    // dropped and the new file is loaded whole. Only a change that size and time do not
    // show is asked about; the bytes tell it then.
    void fileChangedBeforeTheRerun_data()
    {
        // The new file is the one the reference loads. With prefix NEW each code is two bytes
        // longer than with P, so the size changes while the row count stays the same. N is as long
        // as P, so the size stays and only the bytes differ. The last row also restores the
        // modification time.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("timeTouchedBack");
        QTest::newRow("same row count") << QStringLiteral("NEW") << false;
        QTest::newRow("same size, other bytes") << QStringLiteral("N") << false;
        QTest::newRow("same size and time touched back") << QStringLiteral("N") << true;
    }
    void fileChangedBeforeTheRerun()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, timeTouchedBack);
        const int rows = 100000;
        Shop reference;
        WriteProfiles({{QStringLiteral("Test"), shop_.get()}, {QStringLiteral("Reference"), &reference}});
        const QByteArray after = GeneratedRows(rows, prefix);
        const int referenceList = reference.Register(WriteSupplierFile(QStringLiteral("reference.csv"), after), false);
        const TResult clean = Run(Parameters(referenceList, 0, QStringLiteral("Reference")));
        QVERIFY2(clean.exitCode == 0, qPrintable(clean.out + clean.err));

        const QString file = WriteSupplierFile(QStringLiteral("parts.csv"), GeneratedRows(rows, QStringLiteral("P")));
        const int list = shop_->Register(file, false);
        // Killed as soon as any row is stored.
        KillWhenStored(Parameters(list), 1);
        QVERIFY(shop_->value(QStringLiteral("SELECT loaded FROM upload_sessions")).toInt() > 0);

        // The old modification time is kept so it can be put back on the new content.
        const QDateTime written = QFileInfo(file).lastModified();
        WriteSupplierFile(QStringLiteral("parts.csv"), after);
        if (timeTouchedBack) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
        }
        QVERIFY(DeadSessionsReleased());
        const TResult rerun = Run(Parameters(list));
        QVERIFY2(rerun.exitCode == 0, qPrintable(rerun.out + rerun.err));
        // The interrupted-load message appears only when size and time both match; otherwise the
        // stored rows are dropped without asking. Either way the rerun ends with the reference's
        // parts and nothing left behind.
        QCOMPARE(rerun.err.contains(QStringLiteral("Была прервана загрузка")), timeTouchedBack);
        QCOMPARE(shop_->details(), reference.details());
        QCOMPARE(shop_->sessionsAndWorkTables(), QStringLiteral("0/0"));
    }

    // One producer or group in several spellings that the group table's key takes as one.
    void producerSpellingsInOnePriceList()
    {
        // Rows A1 to A3 write the producer as "Orvan", "ORVAN" and "ORVAN ", and the group as G1,
        // g1 and "G1 ". Case and trailing space differ, and the group key takes them as one. A4's
        // G2 is the second entry, giving 2 rows.
        const int prices = RegisterPrices(QStringLiteral("spellings.csv"),
                                          QStringLiteral("A1;Orvan;1;G1;\r\nA2;ORVAN;2;g1;\r\nA3;ORVAN ;3;G1 ;\r\n"
                                                         "A4;ORVAN;4;G2;\r\n"));
        const TResult r = Run(ListParameters(QStringLiteral("pricelist_id"), prices));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(shop_->count(QStringLiteral("tmptbl_prdgrp WHERE pricelist_id = %1").arg(prices)), 2);
        QCOMPARE(shop_->sessionsAndWorkTables(), QStringLiteral("0/0"));
    }

    // The connection dies during the merge: the load is undone and the run ends with the
    // status of a missing database.
    void connectionLostDuringALoad()
    {
        const int list = shop_->Register(CopyFixture(QStringLiteral("nomenclature.csv"), QStringLiteral("parts.csv")), false);
        // A 31 s sleep. The program's connection is found in the process list by that statement
        // text and killed from the check connection.
        PauseInTemplate("DO SLEEP(31)");
        QProcess p;
        const QString err = StartUntil(p, {Parameters(list)}, QStringLiteral("Пауза шаблона"));
        QVERIFY2(err.contains(QStringLiteral("Пауза шаблона")), qPrintable(err));
        QString victim;
        QElapsedTimer clock;
        clock.start();
        // Polls every 50 ms for up to 30 s, since the statement only appears in the list once the
        // template runs.
        while (victim.isEmpty() && clock.elapsed() < 30000) {
            victim = shop_->check.QueryValue(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO = "
                                                            "'DO SLEEP(31)'"))
                         .value_or(QString());
            QTest::qWait(50);
        }
        QVERIFY(!victim.isEmpty());
        shop_->check.Execute(QStringLiteral("KILL CONNECTION ") + victim);
        const TResult r = Finish(p);
        QFile::remove(home_.filePath(QStringLiteral("SQLTemplates/Details/pause.sql")));
        // Exit 3, the status of a missing database, and the lost-connection summary. No part is
        // stored.
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.out.startsWith(QStringLiteral("velmar-load: detaillist_id=%1: the connection to the database was lost: ")
                                      .arg(list)),
                 qPrintable(r.out));
        QCOMPARE(shop_->count(QStringLiteral("detail")), 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestVelmarLoad)
#include "tst_velmarload.moc"
