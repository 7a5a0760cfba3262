// The desktop program started by a scheduler: the real program, offscreen, choosing its
// profile, logging in at the local authorization site and loading the lists of its
// parameters one after the other, then ending by itself.
#include "db/dbconnection.h"
#include "authsiteprocess.h"
#include "testdatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velmar;
using velmar::test::AuthSiteProcess;
using velmar::test::TestDatabase;

namespace {

// The login the authorization site is started with, passed to the program again on its command
// line.
const QString SiteUser = QStringLiteral("op");
const QString SitePassword = QStringLiteral("op-secret");

}  // namespace

class TestVelmarUnattended : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    // Given to the program as VELMAR_LOCK_DIR; it lives for the whole test case.
    QTemporaryDir locks_;
    // Recreated in init for each run: files_ holds the data files, and temp_ is the program's
    // TMPDIR.
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<AuthSiteProcess> site_;
    // The test's own connection, used to seed rows and read values back.
    TDbConnection check_;

    // Returns "<null>" when the query yields no value, so a failed comparison still prints
    // something.
    QString value(const QString& sql) { return check_.QueryValue(sql).value_or(QStringLiteral("<null>")); }

    // Writes a one-row Windows-1251 CSV into files_ and registers a datafile row and a pricelist
    // row for it, then returns the new pricelist id, or 0 when the file cannot be opened. The
    // pricelist insert takes LAST_INSERT_ID from the datafile insert, so both inserts must run in
    // order on this one connection.
    int RegisterPrices(const QString& name)
    {
        const QString path = files_->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        QStringEncoder cp1251("windows-1251");
        f.write(cp1251.encode(QStringLiteral("Код;Производитель;Цена\r\nOC100;ORVAN;10\r\n")));
        f.close();
        check_.Execute(QStringLiteral("INSERT INTO datafile (filename) VALUES ('%1')").arg(path));
        check_.Execute(QStringLiteral("INSERT INTO pricelist SET datafile_id = LAST_INSERT_ID(), name = '%1', tablename = "
                                      "'%1', col_detail_code = 'Код', col_producer = 'Производитель', col_price_prov = 'Цена'")
                           .arg(name));
        // After the pricelist insert, LAST_INSERT_ID is that list's id.
        return value(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
    }

    static void Write(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // The program run with the parameters until it ends by itself; false when it did not.
    bool RunProgram(const QString& parameters, int* exitCode)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen, so the program's windows need no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELMAR_HOME"), home_.path());
        env.insert(QStringLiteral("VELMAR_LOCK_DIR"), locks_.path());
        env.insert(QStringLiteral("TMPDIR"), temp_->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMAR_EXE), {parameters});
        // Waits up to 120 s; a program that is still running is killed.
        const bool ended = p.waitForFinished(120000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        *exitCode = p.exitCode();
        // False when the wait timed out or the process crashed; exitCode is written in either
        // case.
        return ended && p.exitStatus() == QProcess::NormalExit;
    }

    QStringList LoggedLists()
    {
        QFile log(home_.filePath(QStringLiteral("success.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // With the template $LIST_ID$, each successful load left one line holding its id.
        return QString::fromLatin1(log.readAll()).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Copied once, since home_ outlives every row.
        QVERIFY(QFile::copy(QStringLiteral(VELMAR_DATA_DIR "/schema.ini"), home_.filePath(QStringLiteral("schema.ini"))));
    }

    void init()
    {
        files_ = std::make_unique<QTemporaryDir>();
        temp_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<TestDatabase>();
        // Each run gets a new test database, and check_ opens it.
        check_.Open(db_->connectionString());
        // Producer 2, named ORVAN, matches the producer column of the CSVs written by
        // RegisterPrices.
        check_.Execute(QStringLiteral("INSERT INTO producers (prd_id, prd_name, isnew) VALUES (2, 'ORVAN', 0)"));
        check_.Execute(QStringLiteral("INSERT INTO producer_names (prd_id, name) VALUES (2, 'ORVAN')"));
        AuthSiteProcess::Options options;
        options.user = SiteUser;
        options.userPassword = SitePassword;
        const OdbcAccount& a = db_->account();
        // The database account the site gives the program after login.
        options.account = {{QStringLiteral("login"), a.user},         {QStringLiteral("password"), a.password},
                           {QStringLiteral("host"), a.host},          {QStringLiteral("port"), QString::number(a.port)},
                           {QStringLiteral("driver"), a.driver},      {QStringLiteral("velmar_db"), a.database},
                           {QStringLiteral("korvel_db"), db_->shopDatabase()}, {QStringLiteral("codepage"), QStringLiteral("-")}};
        site_ = std::make_unique<AuthSiteProcess>(options);
        // A single tab-separated profile, "Test Shop", pointing at this run's site.
        Write(home_.filePath(QStringLiteral("connect.ini")),
              "name\tUrl\r\nTest Shop\t" + site_->address().toLatin1() + "\r\n");
        // Turns on the upload log with an absolute path in home_, so each successful load appends
        // its list id to success.log.
        Write(home_.filePath(QStringLiteral("velmar.ini")),
              "[upload_log]\r\nuse_upload_log=1\r\nsuccess_file=" + home_.filePath(QStringLiteral("success.log")).toLocal8Bit() +
                  "\r\ntemplate=$LIST_ID$\r\n");
        // home_ outlives the data rows, so the previous row's log is removed here.
        QFile::remove(home_.filePath(QStringLiteral("success.log")));
    }
    void cleanup()
    {
        // The site, which was given this database's account, is stopped before the database is
        // released.
        site_.reset();
        check_.Close();
        db_.reset();
        files_.reset();
        temp_.reset();
    }

    // The numbered price lists, then "pricelist_id", in this order; a gap in the numbers
    // ends them. The program closes itself after the last load.
    void priceListSeries_data()
    {
        QTest::addColumn<QString>("lists");
        QTest::addColumn<QList<int>>("loaded");  // indexes of the three lists registered
        QTest::newRow("1, 2 and pricelist_id") << QStringLiteral("pricelist_id_1=%1,pricelist_id_2=%2,pricelist_id=%3")
                                               << QList<int>{0, 1, 2};
        // No list 2, so the series stops after list 1 and list 3 is never loaded.
        QTest::newRow("1 and 3") << QStringLiteral("pricelist_id_1=%1,pricelist_id_3=%2") << QList<int>{0};
    }
    void priceListSeries()
    {
        QFETCH(QString, lists);
        QFETCH(QList<int>, loaded);
        // Registered in the other order, so that the ids' order is not the load order.
        const int third = RegisterPrices(QStringLiteral("c.csv"));
        const int second = RegisterPrices(QStringLiteral("b.csv"));
        const int first = RegisterPrices(QStringLiteral("a.csv"));
        const QList<int> ids{first, second, third};
        // Puts the ids in place of %1 to %3, then adds the profile, the login and the flags for an
        // unattended run that closes itself.
        const QString parameters = QString(lists)
                                       .replace(QStringLiteral("%1"), QString::number(first))
                                       .replace(QStringLiteral("%2"), QString::number(second))
                                       .replace(QStringLiteral("%3"), QString::number(third)) +
                                   QStringLiteral(",connection=Test~Shop,login=%1,password=%2,YES=1,close=1")
                                       .arg(SiteUser, SitePassword);
        int exitCode = -1;
        QVERIFY2(RunProgram(parameters, &exitCode), "the program did not end by itself");
        QCOMPARE(exitCode, 0);
        QStringList expected;
        for (const int i : loaded)
            expected << QString::number(ids[i]);
        QFile log(home_.filePath(QStringLiteral("velmar.log")));
        // On a mismatch, prints the last 3000 characters of the program's own log to show why.
        if (LoggedLists() != expected && log.open(QIODevice::ReadOnly))
            qDebug().noquote() << QString::fromLatin1(log.readAll()).right(3000);
        QCOMPARE(LoggedLists(), expected);
    }
};

// No GUI here, since the windows belong to the separate program process.
QTEST_GUILESS_MAIN(TestVelmarUnattended)
#include "tst_velmar_unattended.moc"
