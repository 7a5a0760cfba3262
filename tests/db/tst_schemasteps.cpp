#include "db/dbconnection.h"
#include "db/schemasteps.h"
#include "testdatabase.h"

#include <QTest>

using namespace velmar;
using velmar::test::TestDatabase;

// A shop's database laid out by an older version gets what this one adds, as the
// shipped schema has it; a database that has it already is left as it is.
class TestSchemaSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void olderDatabaseIsBroughtUpToDate()
    {
        TestDatabase db;
        TDbConnection connection;
        connection.Open(db.connectionString());
        const auto layout = [&] {
            QString tables;
            for (const char* table : {"list_header_signature", "list_header_unchecked", "list_guard"}) {
                TDbQuery q = connection.Query(QStringLiteral("SHOW CREATE TABLE ") + QLatin1String(table));
                tables += q.Next() ? q.Text(1) : QString();
            }
            return tables;
        };
        const QString shipped = layout();
        QVERIFY(!shipped.isEmpty());
        connection.Execute(QStringLiteral("INSERT INTO list_header_signature VALUES ('pricelist', 1, 'col_price_prov', "
                                          "'F4', 'Цена', 2)"));
        BringSchemaUpToDate(connection);
        QCOMPARE(connection.QueryValue(QStringLiteral("SELECT COUNT(*) FROM list_header_signature")).value_or(QString()),
                 QStringLiteral("1"));

        connection.Execute(QStringLiteral("DROP TABLE list_header_signature, list_header_unchecked, list_guard"));
        BringSchemaUpToDate(connection);
        QCOMPARE(layout(), shipped);
    }
};

QTEST_GUILESS_MAIN(TestSchemaSteps)
#include "tst_schemasteps.moc"
