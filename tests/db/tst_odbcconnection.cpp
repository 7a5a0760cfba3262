/*
 * Tests how ODBC connection strings are built and how sessions opened from them behave against a
 * live test server. Attribute quoting and the full string layout are checked as plain values. The
 * other tests build a throwaway database with TestDatabase, open a session through
 * OpenOdbcSession, and read back from the server the account actually logged in, the session
 * sql_mode, the refusal of a bad password and the exact bytes stored for Cyrillic text.
 */
#include "db/odbcconnection.h"
#include "testdatabase.h"

#include <QStringEncoder>
#include <QTest>

#include <soci/soci.h>

using velmar::OdbcAccount;
using velmar::test::TestDatabase;

namespace {

std::string utf8(const QString& s)
{
    // QString::toStdString yields UTF-8, so every statement text and bound value sent through SOCI
    // is UTF-8.
    return s.toStdString();
}

QString escapedLiteral(QString s)
{
    // Makes a SQL string literal: backslashes are doubled and single quotes become two quotes,
    // then the whole is wrapped, so a'b\c becomes 'a''b\\c'.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

}  // namespace

class TestOdbcConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void attributeValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("velmar") << QStringLiteral("velmar");
        QTest::newRow("empty") << QString() << QString();
        // A value holding a semicolon is wrapped in braces, so its text cannot add a DATABASE
        // attribute of its own.
        QTest::newRow("semicolon") << QStringLiteral("a;DATABASE=mysql")
                                   << QStringLiteral("{a;DATABASE=mysql}");
        // Inside braces a closing brace is doubled; an opening brace (next row) is only wrapped,
        // not doubled.
        QTest::newRow("closing brace doubled") << QStringLiteral("p}w;") << QStringLiteral("{p}}w;}");
        QTest::newRow("opening brace") << QStringLiteral("{x") << QStringLiteral("{{x}");
        QTest::newRow("outer blank") << QStringLiteral(" pw") << QStringLiteral("{ pw}");
        // Non-ASCII text alone does not trigger wrapping.
        QTest::newRow("cyrillic") << QStringLiteral("пароль") << QStringLiteral("пароль");
    }
    void attributeValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(velmar::OdbcAttributeValue(value), expected);
    }

    void connectionStringForm()
    {
        OdbcAccount a;
        a.driver = QStringLiteral("MariaDB Unicode");
        a.host = QStringLiteral("db.example");
        // The driver is always braced, the keys follow this fixed order, and OPTION and CHARSET
        // are appended whatever the account holds.
        a.port = 3307;
        a.database = QStringLiteral("shop");
        a.user = QStringLiteral("op");
        a.password = QStringLiteral("secret");
        QCOMPARE(a.connectionString(),
                 QStringLiteral("DRIVER={MariaDB Unicode};DATABASE=shop;SERVER=db.example;PORT=3307;"
                                "OPTION=131201;UID=op;PWD=secret;CHARSET=utf8mb4"));
    }

    // A password full of connection-string syntax still logs in, and only as that account.
    void hostilePasswordConnects()
    {
        TestDatabase db(TestDatabase::Layout::Empty);
        // The process id makes the user name unique, so parallel runs do not collide, and the DROP
        // before CREATE clears one left over from a crashed run.
        const QString user = QStringLiteral("vt_pw_%1").arg(QCoreApplication::applicationPid());
        const QString password = QStringLiteral("p;w}{=x ;DATABASE=mysql;UID=root");
        soci::session& s = db.sql();
        s << utf8(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1'").arg(user));
        s << utf8(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY %2")
                      .arg(user, escapedLiteral(password)));
        s << utf8(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'127.0.0.1'")
                      .arg(db.loaderDatabase(), user));

        OdbcAccount a = db.account();
        a.user = user;
        a.password = password;
        std::string who, current;
        {
            // The inner block destroys the session before the user is dropped below.
            auto conn = velmar::OpenOdbcSession(a.connectionString());
            *conn << "SELECT CURRENT_USER(), DATABASE()", soci::into(who), soci::into(current);
        }
        s << utf8(QStringLiteral("DROP USER '%1'@'127.0.0.1'").arg(user));
        // Had the password's UID=root taken effect, CURRENT_USER would name that account instead
        // of the test user.
        QCOMPARE(QString::fromStdString(who), user + QStringLiteral("@127.0.0.1"));
        // Had its DATABASE=mysql taken effect, the session's database would differ from the loader
        // database.
        QCOMPARE(QString::fromStdString(current), db.loaderDatabase());
    }

    // The test server runs in its default, strict mode; every connection the program opens
    // leaves out the strict parts and keeps the rest, so a row missing a column without a
    // default is stored as on a lenient server.
    void connectionsAreNotStrict()
    {
        TestDatabase db(TestDatabase::Layout::Empty);
        auto conn = velmar::OpenOdbcSession(db.connectionString());
        std::string global, session;
        *conn << "SELECT @@GLOBAL.sql_mode, @@SESSION.sql_mode", soci::into(global), soci::into(session);
        const QStringList serverMode = QString::fromStdString(global).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The test first proves the server is strict, otherwise a lenient session proves nothing.
        QVERIFY2(serverMode.contains(QStringLiteral("STRICT_TRANS_TABLES")), global.c_str());
        const QStringList dropped = {QStringLiteral("STRICT_TRANS_TABLES"), QStringLiteral("STRICT_ALL_TABLES"),
                                     QStringLiteral("NO_ZERO_DATE"), QStringLiteral("NO_ZERO_IN_DATE"),
                                     QStringLiteral("ERROR_FOR_DIVISION_BY_ZERO")};
        QStringList expected;
        // The expected session mode is the server's list, in its order, minus the five dropped
        // flags, compared as an exact comma-joined string.
        for (const QString& mode : serverMode)
            if (!dropped.contains(mode))
                expected << mode;
        QCOMPARE(QString::fromStdString(session), expected.join(QLatin1Char(',')));

        *conn << "CREATE TABLE t (id INT NOT NULL, code VARCHAR(5) NOT NULL, d DATE NOT NULL) ENGINE=InnoDB";
        *conn << "INSERT INTO t (id) VALUES (1)";
        *conn << "INSERT INTO t (id, code, d) VALUES (2, 'ABCDEFGH', '0000-00-00')";
        // Row 1 omits code and d and gets an empty code instead of an error; row 2's 'ABCDEFGH' is
        // cut to 5 characters and its zero date accepted, so the concatenation is "|ABCDE".
        std::string codes;
        *conn << "SELECT GROUP_CONCAT(code ORDER BY id SEPARATOR '|') FROM t", soci::into(codes);
        QCOMPARE(QString::fromStdString(codes), QStringLiteral("|ABCDE"));
    }

    void wrongPasswordIsRefused()
    {
        OdbcAccount a = TestDatabase::serverAccount();
        // Appending one character guarantees the password differs from the real one; opening must
        // throw rather than return a session.
        a.password += QStringLiteral("x");
        QVERIFY_THROWS_EXCEPTION(soci::soci_error, velmar::OpenOdbcSession(a.connectionString()));
    }

    // Cyrillic (Ё and ё included) must come back exactly, whether the table stores
    // Windows-1251 or utf8mb4, sent as a bound value or inlined in the statement text,
    // and a Windows-1251 table must hold real Windows-1251 bytes, not re-encoded garbage.
    void cyrillicRoundTrip_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<bool>("inlined");
        QTest::newRow("cp1251 bound") << QStringLiteral("cp1251") << false;
        QTest::newRow("cp1251 inlined") << QStringLiteral("cp1251") << true;
        QTest::newRow("utf8mb4 bound") << QStringLiteral("utf8mb4") << false;
        QTest::newRow("utf8mb4 inlined") << QStringLiteral("utf8mb4") << true;
    }
    void cyrillicRoundTrip()
    {
        QFETCH(QString, charset);
        QFETCH(bool, inlined);
        TestDatabase db(TestDatabase::Layout::Empty);
        soci::session& s = db.sql();
        // Every character here, including №, the dashes and guillemets, exists in Windows-1251, so
        // both charsets can store it losslessly.
        const QString text = QStringLiteral("Ёлка ёж — Щётка стеклоочистителя №5 «ВАЗ» ЪЫЬЭЮЯ");
        s << utf8(QStringLiteral("CREATE TABLE t (name varchar(100)) ENGINE=InnoDB DEFAULT CHARSET=%1")
                      .arg(charset));
        // SOCI runs the statement when the full expression ends, after its temporaries are
        // gone: bound values must outlive the statement, so they are never temporaries.
        const std::string bound = utf8(text);
        if (inlined)
            s << utf8(QStringLiteral("INSERT INTO t VALUES (%1)").arg(escapedLiteral(text)));
        else
            s << "INSERT INTO t VALUES (:v)", soci::use(bound);

        std::string back, hex;
        // HEX shows the bytes as stored, independent of any conversion on the way back.
        s << "SELECT name, HEX(name) FROM t", soci::into(back), soci::into(hex);
        QCOMPARE(QString::fromStdString(back), text);
        // The expected bytes are the text encoded in the table's own charset; equality shows the
        // driver converted rather than storing the UTF-8 bytes as Windows-1251 characters.
        QStringEncoder encoder(charset == QLatin1String("cp1251") ? "windows-1251" : "UTF-8");
        const QByteArray stored = encoder.encode(text);
        QCOMPARE(QByteArray::fromHex(QByteArray::fromStdString(hex)), stored);

        int found = 0;
        const std::string prefix = utf8(QStringLiteral("Ёлка%"));
        // A bound LIKE prefix must match in the stored encoding too, so exactly one row is found.
        s << "SELECT COUNT(*) FROM t WHERE name LIKE :p", soci::use(prefix), soci::into(found);
        QCOMPARE(found, 1);
    }
};

QTEST_GUILESS_MAIN(TestOdbcConnection)
#include "tst_odbcconnection.moc"
