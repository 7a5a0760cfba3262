/*
 * Qt tests for TDbSession. They cover logging in through a site authorizer and opening the
 * databases the site answer names. They also cover reading the operator's mode and price-upload
 * rights, keep-alive probing, and the reconnect offer after a lost connection, plus the texts
 * shown when any of these fail. Each slot starts from cleared settings, a default config, a fresh
 * test database with loader and shop databases, scripted prompts, and a new session whose
 * authorizer SiteOf answers from that database. SessionPrompts types the login, answers the boxes
 * and records each one. own_ is a second connection, opened on first use, that reads or changes
 * the databases apart from the session.
 */
#include "base/codepage.h"
#include "base/config.h"
#include "db/dbsession.h"
#include "db/offerreconnect.h"
#include "site/httpclient.h"
#include "sessionprompts.h"
#include "testdatabase.h"
#include "settingsstore.h"
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using velmar::test::TestSettingsStore;
using velmar::test::SessionPrompts;
using velmar::test::SiteOf;
using velmar::test::TestDatabase;

namespace {

// A failed connection box's caption begins with this text.
const QString ConnectFailurePrefix =
    QStringLiteral("Нажмите CTRL+C чтобы скопировать сообщение об ошибке в буфер обмена");
// The exact question the reconnect offer shows. The slots pass their own 50 ms time-out.
const QString ReconnectQuestion = QStringLiteral(
    "Связь с сервером базы данных прервалась!\nПовторить попытку соединения?\n\n"
    "По истечении 30 секунд сеанс завершится автоматически.");

// Loads a fresh TConfig from the settings store, so it reports what was saved rather than the
// in-memory Config().
bool StoredAutoClose()
{
    TConfig stored;
    stored.Load();
    return stored.AutoClose;
}

}  // namespace

class TestDbSession : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<SessionPrompts> prompts_;
    std::unique_ptr<TDbSession> session_;
    std::unique_ptr<TDbConnection> own_;  // the test's own look at the databases
    // Checked private in initTestCase before any slot clears it.
    TestSettingsStore store_;

    // Opened on first use with the test database's own account, independent of the session's
    // connection.
    TDbConnection& Own()
    {
        if (!own_) {
            own_ = std::make_unique<TDbConnection>();
            own_->Open(db_->connectionString());
        }
        return *own_;
    }
    // Replaces %shop with the shop database name, which differs between test databases.
    QString Shop(const QString& sql) { return QString(sql).replace(QStringLiteral("%shop"), db_->shopDatabase()); }
    // A missing row or a NULL both read as "<null>".
    QString Value(const QString& sql) { return Own().QueryValue(Shop(sql)).value_or(QStringLiteral("<null>")); }

    // Ends the session's connection from the server side, as a network failure would.
    void KillSessionConnection()
    {
        // The id of the session's server connection. KILL on it ends that connection from the
        // server side.
        const QString id = session_->Connection().QueryValue(QStringLiteral("SELECT CONNECTION_ID()")).value();
        Own().Execute(QStringLiteral("KILL ") + id);
        // Polls until the server no longer lists the connection, so the session is checked only
        // after it is really gone.
        QTRY_COMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ") + id),
                     QStringLiteral("0"));
    }

    // The prompts type this login at the next OpenSession.
    bool OpenAs(const QString& login)
    {
        prompts_->user = login;
        return session_->OpenSession();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(store_.IsPrivate());
    }

    void init()
    {
        // Settings are cleared and the config reset before the session is built, so no stored
        // login or auto-close flag carries over from an earlier slot.
        TestSettingsStore::Clear();
        Config() = TConfig();
        db_ = std::make_unique<TestDatabase>();
        prompts_ = std::make_unique<SessionPrompts>();
        session_ = std::make_unique<TDbSession>();
        // The address handed to the authorizer, as the first slot checks.
        session_->DBSelectedUrl = QStringLiteral("shop.example");
        session_->SetSiteAuthorizer(SiteOf(*db_));
    }
    void cleanup()
    {
        session_.reset();
        own_.reset();
        prompts_.reset();
        db_.reset();
        TestSettingsStore::Clear();
    }

    void opensTheSessionFromTheSitesAnswer()
    {
        QStringList asked;
        const auto site = SiteOf(*db_);
        // Wraps the normal authorizer to record what the session passes it.
        session_->SetSiteAuthorizer([&](const QString& address, const QString& user, const QString& password) {
            asked << address << user << password;
            return site(address, user, password);
        });
        prompts_->user = QStringLiteral("ivanov");
        // A semicolon and an apostrophe in the password must reach the site as typed.
        prompts_->password = QStringLiteral("pa;ss'word");
        QSignalSpy opened(session_.get(), &TDbSession::ConnectionOpened);

        QVERIFY(session_->OpenSession());
        QCOMPARE(asked, (QStringList{QStringLiteral("shop.example"), QStringLiteral("ivanov"),
                                     QStringLiteral("pa;ss'word")}));
        QCOMPARE(session_->AccessUser, QStringLiteral("ivanov"));
        QCOMPARE(session_->DBDatabase, db_->loaderDatabase());
        QCOMPARE(session_->IM_Base, db_->shopDatabase());
        QCOMPARE(session_->DBConnectionString, db_->connectionString());
        QCOMPARE(opened.count(), 1);
        QVERIFY(prompts_->boxes.isEmpty());

        TDbConnection& c = session_->Connection();
        QCOMPARE(c.QueryValue(QStringLiteral("SELECT DATABASE()")), db_->loaderDatabase());
        // The session's connection runs with autocommit on and READ-COMMITTED isolation.
        QCOMPARE(c.QueryValue(QStringLiteral("SELECT @@autocommit")), QStringLiteral("1"));
        QCOMPARE(c.QueryValue(QStringLiteral("SELECT @@tx_isolation")), QStringLiteral("READ-COMMITTED"));
        // The next login for this site offers the one accepted now.
        QCOMPARE(prompts_->offeredUser, QString());
        QVERIFY(session_->OpenSession());
        QCOMPARE(prompts_->offeredUser, QStringLiteral("ivanov"));
    }

    void operatorModeAndRights_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("hasRights");
        QTest::addColumn<int>("providerId");  // -1: none
        QTest::addColumn<int>("stockId");     // -1: none

        // Login "operator", mode price_upload, customer 7.
        const QString priceUpload7 = QStringLiteral(
            "INSERT INTO %shop.cfg_velmar_users VALUES ('operator', 'price_upload', 7)");
        // Provider 12 and stock 5 belong to customer 7, while 3 and 4 belong to 8. Rights are
        // found through the customer, not by taking any row.
        const QString provider12 = QStringLiteral(
            "INSERT INTO provider (provider_id, short_name, prv_cst_id) VALUES (3, 'other', 8), (12, 'own', 7)");
        const QString stock5 = QStringLiteral(
            "INSERT INTO %shop.stocks (stc_id, stc_name, stc_cst_id) VALUES (4, 'other', 8), (5, 'own', 7)");

        // No row for the login gives mode "all" and no rights object.
        QTest::newRow("no users row") << QStringList{provider12, stock5} << QStringLiteral("all") << false << -1 << -1;
        QTest::newRow("other login only")
            << QStringList{QStringLiteral("INSERT INTO %shop.cfg_velmar_users VALUES ('someone', 'price_upload', 7)")}
            << QStringLiteral("all") << false << -1 << -1;
        // The mode comes from the row, but a NULL customer leaves no rights.
        QTest::newRow("price_upload without customer")
            << QStringList{QStringLiteral("INSERT INTO %shop.cfg_velmar_users VALUES ('operator', 'price_upload', NULL)"),
                           provider12, stock5}
            << QStringLiteral("price_upload") << false << -1 << -1;
        QTest::newRow("provider without stock")
            << QStringList{priceUpload7, provider12} << QStringLiteral("price_upload") << true << 12 << -1;
        QTest::newRow("stock without provider")
            << QStringList{priceUpload7, stock5} << QStringLiteral("price_upload") << true << -1 << 5;
        QTest::newRow("provider and stock")
            << QStringList{priceUpload7, provider12, stock5} << QStringLiteral("price_upload") << true << 12 << 5;
        // Only price_upload gets rights, even with customer 7 and matching rows.
        QTest::newRow("another mode gets no rights")
            << QStringList{QStringLiteral("INSERT INTO %shop.cfg_velmar_users VALUES ('operator', 'viewer', 7)"),
                           provider12, stock5}
            << QStringLiteral("viewer") << false << -1 << -1;
    }
    void operatorModeAndRights()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, mode);
        QFETCH(bool, hasRights);
        QFETCH(int, providerId);
        QFETCH(int, stockId);
        for (const QString& statement : setup)
            Own().Execute(Shop(statement));

        QVERIFY(OpenAs(QStringLiteral("operator")));
        QCOMPARE(session_->AccessMode, mode);
        QCOMPARE(session_->PriceUploadRights != nullptr, hasRights);
        if (!hasRights)
            return;
        const TPriceUploadRights& rights = *session_->PriceUploadRights;
        QCOMPARE(rights.HasProvider, providerId != -1);
        QCOMPARE(rights.ProviderId, providerId);
        QCOMPARE(rights.HasStock, stockId != -1);
        QCOMPARE(rights.StockId, stockId);
        // Complete only when both a provider and a stock were found.
        QCOMPARE(rights.IsComplete(), providerId != -1 && stockId != -1);
    }

    void loggingInAgainReplacesModeAndRights()
    {
        Own().Execute(Shop(QStringLiteral("INSERT INTO %shop.cfg_velmar_users VALUES ('uploader', 'price_upload', 7)")));
        Own().Execute(QStringLiteral("INSERT INTO provider (provider_id, prv_cst_id) VALUES (12, 7)"));
        Own().Execute(Shop(QStringLiteral("INSERT INTO %shop.stocks (stc_id, stc_cst_id) VALUES (5, 7)")));

        QVERIFY(OpenAs(QStringLiteral("uploader")));
        QVERIFY(session_->PriceUploadRights && session_->PriceUploadRights->IsComplete());
        // A login with no users row resets the mode to "all" and clears the rights held from the
        // previous login.
        QVERIFY(OpenAs(QStringLiteral("manager")));
        QCOMPARE(session_->AccessUser, QStringLiteral("manager"));
        QCOMPARE(session_->AccessMode, QStringLiteral("all"));
        QVERIFY(!session_->PriceUploadRights);
        // Logging in as the uploader again restores both.
        QVERIFY(OpenAs(QStringLiteral("uploader")));
        QCOMPARE(session_->AccessMode, QStringLiteral("price_upload"));
        QVERIFY(session_->PriceUploadRights && session_->PriceUploadRights->IsComplete());
    }

    // The users query compares the login as a value; nothing typed changes the statement.
    void loginCannotChangeTheUsersQuery_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("mode");
        // Each of these logins finds no users row and falls to "all".
        QTest::newRow("or true") << QStringLiteral("x' OR '1'='1") << QStringLiteral("all");
        QTest::newRow("or another login") << QStringLiteral("x' OR vlm_login = 'uploader") << QStringLiteral("all");
        QTest::newRow("backslash escape") << QStringLiteral("x\\' OR 1=1 -- ") << QStringLiteral("all");
        QTest::newRow("union") << QStringLiteral("' UNION SELECT 'price_upload', 7 -- ") << QStringLiteral("all");
        QTest::newRow("trailing backslash") << QStringLiteral("uploader\\") << QStringLiteral("all");
        // The last login matches the stored login containing an apostrophe and a backslash
        // exactly, and gets "viewer".
        QTest::newRow("stored apostrophe and backslash") << QStringLiteral("o'brien\\x") << QStringLiteral("viewer");
    }
    void loginCannotChangeTheUsersQuery()
    {
        QFETCH(QString, login);
        QFETCH(QString, mode);
        Own().Execute(Shop(QStringLiteral(
            "INSERT INTO %shop.cfg_velmar_users VALUES ('uploader', 'price_upload', NULL), ('o''brien\\\\x', 'viewer', NULL)")));

        QVERIFY(OpenAs(login));
        QVERIFY(prompts_->boxes.isEmpty());
        // AccessUser keeps the login exactly as typed.
        QCOMPARE(session_->AccessUser, login);
        QCOMPARE(session_->AccessMode, mode);
    }

    void unknownProducerIsAddedOnce_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("expected");  // prd_id, prd_name, unknown, isnew of every row
        // An empty table gets row 1 with unknown 1 and isnew 0.
        QTest::newRow("empty table") << QString() << QStringLiteral("1|Неизветный произв.|1|0");
        // An existing row 1 is left as it was and no other row is added.
        QTest::newRow("row 1 exists") << QStringLiteral("INSERT INTO producers (prd_id, prd_name) VALUES (1, 'BOSCH')")
                                      << QStringLiteral("1|BOSCH|0|1");
        // Row 1 is added beside the existing row 2.
        QTest::newRow("other rows only") << QStringLiteral("INSERT INTO producers (prd_id, prd_name) VALUES (2, 'MANN')")
                                         << QStringLiteral("1|Неизветный произв.|1|0,2|MANN|0|1");
    }
    void unknownProducerIsAddedOnce()
    {
        QFETCH(QString, existing);
        QFETCH(QString, expected);
        if (!existing.isEmpty())
            Own().Execute(existing);
        QVERIFY(session_->OpenSession());
        // Opening twice runs the check twice, yet row 1 is added once.
        QVERIFY(session_->OpenSession());
        QCOMPARE(Value(QStringLiteral(
                     "SELECT GROUP_CONCAT(CONCAT_WS('|', prd_id, prd_name, unknown, isnew) ORDER BY prd_id) FROM producers")),
                 expected);
    }

    // Whatever character set the site names, Cyrillic arrives in both databases as typed.
    void cyrillicRoundTripsWhateverTheCodepage_data()
    {
        QTest::addColumn<QString>("codepage");
        // "-" and the empty string are both accepted as a codepage name.
        QTest::newRow("none") << QStringLiteral("-");
        QTest::newRow("cp1251") << QStringLiteral("cp1251");
        QTest::newRow("utf8") << QStringLiteral("utf8");
        QTest::newRow("empty") << QString();
    }
    void cyrillicRoundTripsWhateverTheCodepage()
    {
        QFETCH(QString, codepage);
        session_->SetSiteAuthorizer(SiteOf(*db_, codepage));
        QVERIFY(session_->OpenSession());
        // CODEPAGE holds the name exactly as the site gave it.
        QCOMPARE(session_->CODEPAGE, codepage);

        const QString text = QStringLiteral("Фильтр масляный «ВАЗ» Ёё №5");
        TDbConnection& c = session_->Connection();
        // The text contains no apostrophe, so pasting it between quotes is enough here.
        c.Execute(QStringLiteral("INSERT INTO producers (prd_id, prd_name) VALUES (7, '%1')").arg(text));
        c.Execute(Shop(QStringLiteral("INSERT INTO %shop.stocks (stc_id, stc_name) VALUES (7, '%1')")).arg(text));
        QCOMPARE(c.QueryValue(QStringLiteral("SELECT prd_name FROM producers WHERE prd_id = 7")), text);
        QCOMPARE(c.QueryValue(Shop(QStringLiteral("SELECT stc_name FROM %shop.stocks WHERE stc_id = 7"))), text);
        // The stored bytes themselves, not only a symmetric round trip.
        QCOMPARE(Value(QStringLiteral("SELECT HEX(prd_name) FROM producers WHERE prd_id = 7")),
                 QString::fromLatin1(ToCp1251(text).toHex().toUpper()));
        QCOMPARE(Value(QStringLiteral("SELECT HEX(stc_name) FROM %shop.stocks WHERE stc_id = 7")),
                 QString::fromLatin1(text.toUtf8().toHex().toUpper()));
        // Row 1 was written by the session itself and reads back as the exact expected name.
        QCOMPARE(Value(QStringLiteral("SELECT prd_name FROM producers WHERE prd_id = 1")),
                 QStringLiteral("Неизветный произв."));
    }

    void failedConnectionIsReported_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");  // a part of the error text
        // A cancelled login tries the data source that only a developer sets up, never the
        // account of an earlier login.
        const QString noDataSource = QStringLiteral("Data source name not found");
        // Both cancel rows expect the data source error.
        QTest::newRow("login cancelled") << QStringLiteral("cancel") << noDataSource;
        QTest::newRow("login cancelled after a session") << QStringLiteral("cancel again") << noDataSource;
        QTest::newRow("site refuses") << QStringLiteral("site") << QStringLiteral("Сайт отказал в доступе");
        QTest::newRow("wrong database password") << QStringLiteral("password") << QStringLiteral("SQL state");
        QTest::newRow("no server on the port") << QStringLiteral("port") << QStringLiteral("SQL state");
    }
    void failedConnectionIsReported()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        const QString wrongPassword = QStringLiteral("wrong-pass-4711");
        const auto site = SiteOf(*db_);
        // The earlier session leaves an account behind, and a cancelled login must not reuse it.
        if (failure == QLatin1String("cancel again")) {
            QVERIFY(session_->OpenSession());
            prompts_->user = QStringLiteral("somebody");
        }
        // Both cancel rows decline the login prompt.
        prompts_->loginConfirmed = !failure.startsWith(QLatin1String("cancel"));
        session_->SetSiteAuthorizer([&](const QString& a, const QString& u, const QString& p) {
            if (failure == QLatin1String("site"))
                throw TError(QStringLiteral("Сайт отказал в доступе"));
            TSiteAnswer answer = site(a, u, p);
            if (failure == QLatin1String("password"))
                answer.DBPass = wrongPassword;
            if (failure == QLatin1String("port"))
                answer.port = QStringLiteral("1");
            return answer;
        });

        QVERIFY(!session_->OpenSession());
        QVERIFY(!session_->Connection().IsOpen());
        // A login the site did not accept is nobody's.
        QCOMPARE(session_->AccessUser, failure == QLatin1String("site") ? QString() : prompts_->user);
        QCOMPARE(prompts_->boxes.size(), 1);
        const SessionPrompts::Box& box = prompts_->boxes.front();
        QVERIFY2(box.caption.startsWith(ConnectFailurePrefix), qPrintable(box.caption));
        QVERIFY2(box.text.startsWith(QStringLiteral("Не удается соединиться с базой данных!\n\n")), qPrintable(box.text));
        QVERIFY(box.text.endsWith(QStringLiteral("\n\n")));
        QVERIFY2(box.text.contains(reason, Qt::CaseInsensitive), qPrintable(box.text));
        // Neither the wrong password nor the real one appears in the text.
        QVERIFY(!box.text.contains(wrongPassword));
        QVERIFY(!box.text.contains(db_->account().password));
        QCOMPARE(box.timeoutMs, 0);
        // Only the icon bits of the flags are compared.
        QCOMPARE(box.flags & mb::IconMask, mb::IconError);
    }

    // A password the site refuses is asked again where an operator answers, and the session
    // in use goes on meanwhile; where nobody can answer, the refusal is said once.
    void refusedLoginIsAskedAgain_data()
    {
        QTest::addColumn<bool>("operatorAnswers");
        QTest::addColumn<bool>("thenCancels");
        QTest::newRow("operator retypes") << true << false;
        QTest::newRow("operator gives up") << true << true;
        QTest::newRow("no operator") << false << false;
    }
    void refusedLoginIsAskedAgain()
    {
        QFETCH(bool, operatorAnswers);
        QFETCH(bool, thenCancels);
        const auto site = SiteOf(*db_);
        // Anything but "secret" is refused with HTTP 401.
        session_->SetSiteAuthorizer([&](const QString& a, const QString& u, const QString& p) {
            if (p != QStringLiteral("secret"))
                throw THttpStatusError(401, QStringLiteral("Unauthorized"));
            return site(a, u, p);
        });
        // Succeeds with the prompts' default password, so that password passes the check above.
        QVERIFY(session_->OpenSession());
        TDbConnection& c = session_->Connection();
        // Kept so a later comparison can tell whether the session switched connections.
        const QString connectionId = c.QueryValue(QStringLiteral("SELECT CONNECTION_ID()")).value_or(QString());

        prompts_->canAskAgain = operatorAnswers;
        // Typed before the default login; "secert" is refused.
        prompts_->typedFirst = {{QStringLiteral("operator"), QStringLiteral("secert")}};
        // A second wrong password, after which the declined prompt cancels.
        if (thenCancels)
            prompts_->typedFirst << std::pair{QStringLiteral("operator"), QStringLiteral("sercet")};
        prompts_->loginConfirmed = !thenCancels;
        // Returning Cancel if the connection id changed while the box was up makes the checks
        // below fail.
        prompts_->answer = [&](const SessionPrompts::Box&) {
            // While the operator reads the refusal, the working session is still there.
            if (c.QueryValue(QStringLiteral("SELECT CONNECTION_ID()")) != connectionId)
                return id::Cancel;
            return id::Ok;
        };
        const bool opened = session_->OpenSession();

        const QString refusal = QStringLiteral("Сайт отказал в авторизации (HTTP 401): неверное имя пользователя или пароль.");
        // 401 is kept when the login finally failed and reset to 0 on success.
        QCOMPARE(session_->SiteRefusalStatus, opened ? 0 : 401);
        if (!operatorAnswers) {
            QVERIFY(!opened);
            QCOMPARE(prompts_->boxes.size(), 1);
            QVERIFY(prompts_->boxes[0].text.contains(refusal));
            // The refusal is worded for the operator, without a raw HTTP status line.
            QVERIFY(!prompts_->boxes[0].text.contains(QStringLiteral("HTTP/1.1")));
        } else {
            QCOMPARE(prompts_->boxes.size(), thenCancels ? 2 : 1);
            // When the operator can answer, the box asks for the login again.
            QCOMPARE(prompts_->boxes[0].text, refusal + QStringLiteral("\n\nВведите их снова."));
            QCOMPARE(opened, !thenCancels);
        }
        // A new session on success; the one in use, untouched, otherwise.
        QVERIFY(c.IsOpen());
        // Same id only when the open failed, so the session in use was kept.
        QCOMPARE(c.QueryValue(QStringLiteral("SELECT CONNECTION_ID()")) == connectionId, !opened);
    }

    // The connection stays, but the failed login must not keep the previous operator's mode.
    void failedModeQueryKeepsTheConnectionWithoutRights()
    {
        QVERIFY(session_->OpenSession());
        QCOMPARE(session_->AccessMode, QStringLiteral("all"));
        // Dropping the users table makes the mode query fail. Emptying producers shows whether the
        // producer check still ran.
        Own().Execute(Shop(QStringLiteral("DROP TABLE %shop.cfg_velmar_users")));
        Own().Execute(QStringLiteral("DELETE FROM producers"));

        QVERIFY(!session_->OpenSession());
        QCOMPARE(prompts_->boxes.size(), 1);
        QVERIFY(prompts_->boxes.front().text.contains(QStringLiteral("cfg_velmar_users")));
        QVERIFY(session_->Connection().IsOpen());
        // The previous "all" mode is not kept after the failed login.
        QVERIFY(session_->AccessMode.isEmpty());
        QVERIFY(!session_->PriceUploadRights);
        // Row 1 was added back, so the producer check ran before the mode query failed.
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM producers WHERE prd_id = 1")), QStringLiteral("1"));
    }

    // An empty shop database name is said as such, not as the server's syntax error.
    void emptyShopDatabaseIsNamed()
    {
        const auto site = SiteOf(*db_);
        session_->SetSiteAuthorizer([&](const QString& a, const QString& u, const QString& p) {
            TSiteAnswer answer = site(a, u, p);
            // A name of only a space counts as empty.
            answer.IM_Base = QStringLiteral(" ");
            return answer;
        });
        QVERIFY(!session_->OpenSession());
        QCOMPARE(prompts_->boxes.size(), 1);
        QVERIFY2(prompts_->boxes[0].text.contains(QStringLiteral("не указана база данных интернет-магазина")),
                 qPrintable(prompts_->boxes[0].text));
        QVERIFY(session_->AccessMode.isEmpty());
    }

    void failedProducerCheckDisconnects()
    {
        // Without the producers table the check fails, and the session closes its connection and
        // says so once.
        Own().Execute(QStringLiteral("DROP TABLE producers"));
        QSignalSpy closed(session_.get(), &TDbSession::ConnectionClosed);
        QVERIFY(!session_->OpenSession());
        QVERIFY(!session_->Connection().IsOpen());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(prompts_->boxes.size(), 1);
        const SessionPrompts::Box& box = prompts_->boxes.front();
        QVERIFY(box.caption.startsWith(QStringLiteral("Ошибка! ")));
        QVERIFY2(box.text.startsWith(QStringLiteral(
                     "Не могу проверить корректность справочника производителей!\nБаза отсоединена!\n\nОШИБКА: ")),
                 qPrintable(box.text));
        QVERIFY(box.text.contains(QStringLiteral("producers")));
    }

    void lostConnectionStopsProbesAndOffersReconnect()
    {
        QStringList calls;
        TKeepAlive& keepAlive = session_->KeepAlive();
        keepAlive.CloseDataSets = [&] {
            // Records whether the connection is still open when the data sets are asked to close.
            calls << (session_->Connection().IsOpen() ? QStringLiteral("data sets, connection open")
                                                      : QStringLiteral("data sets"));
        };
        keepAlive.CloseForms = [&] { calls << QStringLiteral("forms"); };
        keepAlive.OfferReconnect = [&] { calls << QStringLiteral("reconnect"); };
        QVERIFY(OpenAs(QStringLiteral("operator")));

        // Idle is false while the first argument is false and true once it is true.
        session_->SetKeepAlive(false, true);
        QVERIFY(!keepAlive.Idle());
        session_->SetKeepAlive(true, true);
        QVERIFY(keepAlive.Idle());

        // Nothing else calls the session after the kill. The spy below, attached only afterwards,
        // still sees one close.
        KillSessionConnection();

        QSignalSpy closed(session_.get(), &TDbSession::ConnectionClosed);
        QVERIFY(!keepAlive.Idle());
        QVERIFY(keepAlive.ConnectionLost);
        QVERIFY(!session_->Connection().IsOpen());
        QCOMPARE(closed.count(), 1);
        // Data sets close first, while the connection is still open, then forms, and then the
        // reconnect offer is made.
        QCOMPARE(calls, (QStringList{QStringLiteral("data sets, connection open"), QStringLiteral("forms"),
                                     QStringLiteral("reconnect")}));
        QVERIFY(!keepAlive.Idle());
        // Further Idle calls do not repeat the callbacks.
        QCOMPARE(calls.size(), 3);

        // Opening the session again resumes the probes.
        QVERIFY(session_->OpenSession());
        QVERIFY(!keepAlive.ConnectionLost);
        QVERIFY(keepAlive.Idle());
    }

    void lostConnectionWithoutReconnectOffer()
    {
        int offers = 0;
        session_->KeepAlive().OfferReconnect = [&] { ++offers; };
        QVERIFY(session_->OpenSession());
        // The second argument false means a lost connection makes no offer.
        session_->SetKeepAlive(true, false);
        KillSessionConnection();
        QVERIFY(!session_->KeepAlive().Idle());
        QVERIFY(session_->KeepAlive().ConnectionLost);
        QCOMPARE(offers, 0);
    }

    void reconnectOffer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("dialogsStayOpen");  // the reconnection's dialogs outlast the time-out
        QTest::addColumn<int>("reconnects");
        QTest::addColumn<bool>("runEnds");
        QTest::newRow("unanswered") << id::TimedOut << false << 0 << true;
        QTest::newRow("no") << id::No << false << 0 << false;
        QTest::newRow("yes") << id::Yes << false << 1 << false;
        QTest::newRow("yes, dialogs left open") << id::Yes << true << 1 << true;
    }
    void reconnectOffer()
    {
        QFETCH(int, answer);
        QFETCH(bool, dialogsStayOpen);
        QFETCH(int, reconnects);
        QFETCH(bool, runEnds);
        prompts_->answer = [&](const SessionPrompts::Box&) { return answer; };
        int selected = 0;
        int closes = 0;
        // Arguments: the reconnection step, the run-ending step and the box time-out in ms.
        OfferReconnect(
            [&] {
                ++selected;
                // The reconnection step waits until the run-ending step has been called, so the
                // run ends even after Yes.
                if (dialogsStayOpen)
                    QTRY_COMPARE(closes, 1);
            },
            [&] { ++closes; }, 50);

        QCOMPARE(prompts_->boxes.size(), 1);
        const SessionPrompts::Box& box = prompts_->boxes.front();
        QCOMPARE(box.text, ReconnectQuestion);
        QCOMPARE(box.caption, QStringLiteral("Velmar 5.4"));
        // A Yes/No task-modal warning.
        QCOMPARE(box.flags, mb::YesNo | mb::IconWarning | mb::TaskModal);
        QCOMPARE(box.timeoutMs, 50);
        QCOMPARE(selected, reconnects);
        QCOMPARE(closes, runEnds ? 1 : 0);
        // When the run ends, AutoClose is set both in memory and in the stored settings.
        QCOMPARE(Config().AutoClose, runEnds);
        QCOMPARE(StoredAutoClose(), runEnds);
    }

    void autoCloseNoticeIsTakenOnce()
    {
        prompts_->answer = [](const SessionPrompts::Box&) { return id::TimedOut; };
        OfferReconnect([] {}, [] {}, 50);
        QVERIFY(StoredAutoClose());

        // Reloads the stored flag that the unanswered offer saved.
        Config().Load();
        // Returns true once, clearing the flag in memory and in storage. A second call returns
        // false.
        QVERIFY(TakeAutoCloseNotice());
        QVERIFY(!Config().AutoClose);
        QVERIFY(!StoredAutoClose());
        QVERIFY(!TakeAutoCloseNotice());
    }

    void closeSessionAtExitCommits()
    {
        QVERIFY(session_->OpenSession());
        TDbConnection& c = session_->Connection();
        // With autocommit off, the insert stays uncommitted until the session closes.
        c.Execute(QStringLiteral("SET AUTOCOMMIT=0"));
        c.Execute(QStringLiteral("INSERT INTO producers (prd_id, prd_name) VALUES (9, 'kept')"));
        QSignalSpy closed(session_.get(), &TDbSession::ConnectionClosed);
        session_->CloseSessionAtExit();
        QVERIFY(!c.IsOpen());
        QCOMPARE(closed.count(), 1);
        // own_ sees the row, so closing at exit commits first.
        QCOMPARE(Value(QStringLiteral("SELECT prd_name FROM producers WHERE prd_id = 9")), QStringLiteral("kept"));
        // A second call on a closed session emits no second ConnectionClosed.
        session_->CloseSessionAtExit();
        QCOMPARE(closed.count(), 1);
    }

    void lockWaitTimeoutGetsItsNotice_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("notice");
        // Recognised even with a bracketed prefix in front of the server's text.
        QTest::newRow("lock wait") << QStringLiteral("[ma-3.1.17]Lock wait timeout exceeded; try restarting transaction")
                                   << true;
        QTest::newRow("other") << QStringLiteral("Duplicate entry '1' for key 'PRIMARY'") << false;
    }
    void lockWaitTimeoutGetsItsNotice()
    {
        QFETCH(QString, error);
        QFETCH(bool, notice);
        // Other errors pass through unchanged.
        QCOMPARE(OperatorErrorText(error),
                 notice ? QStringLiteral("Внимание! Ваше предыдущее действие в программе Velmar было прервано или "
                                         "завершено с ошибкой. Система занята отменой данного действия и не может "
                                         "выполнить новое. Подождите некоторое время (зависит от объема передаваемых "
                                         "данных, от 15 мин до 1 часа), и попробуйте снова.")
                        : error);
    }
};

QTEST_GUILESS_MAIN(TestDbSession)
#include "tst_dbsession.moc"
