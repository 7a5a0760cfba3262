// Providers and the shop's customer record that mirrors each of them: saving writes both or
// neither, deleting removes both unless shop documents name the customer.
#include "catalogue/providercustomer.h"
#include "catalogue/statestyle.h"
#include "db/dataset.h"
#include "db/editrecordindialog.h"
#include "deliveryfixture.h"
#include "recordingprompts.h"

#include <QTest>

using namespace velmar;
using velmar::test::DeliveryFixture;
using velmar::test::RecordingPrompts;

// One DeliveryFixture serves the whole run: initTestCase creates it, cleanupTestCase drops it, and
// init resets it before each test, so every test starts from the same empty provider and customer
// tables.
class TestProviders : public QObject {
    Q_OBJECT

    std::unique_ptr<DeliveryFixture> f_;
    // Dereferences f_ without a check, so it may only be called between initTestCase and
    // cleanupTestCase.
    DeliveryFixture& f() { return *f_; }

    // The providers as the deliveries page reads them.
    std::unique_ptr<TDataSet> Providers()
    {
        // The set runs on the fixture's connection, so the LAST_INSERT_ID read in Save and the
        // shop writes all go through the same session.
        auto set = std::make_unique<TDataSet>(f().conn, QStringLiteral("provider"));
        set->SetSql(QStringLiteral("select * from provider order by short_name"));
        set->SetKey(QStringLiteral("provider"), QStringLiteral("provider_id"));
        // Opened before returning, so callers can Append or Edit at once;
        // existingProviderKeepsOrRenewsItsCustomer relies on the single inserted provider being
        // the current row.
        set->Open();
        return set;
    }

    // Saves the set's row as the provider dialog's OK does: the row, then its customer.
    bool Save(TDataSet& set)
    {
        // Both values are read before EditRecordInDialog runs, because afterwards the set is back
        // in Browse (failedSaveLeavesNothing checks this) and an appended row has no provider_id
        // until the insert.
        const bool append = set.State() == TDataSet::TState::Insert;
        const QString id = append ? QString() : set.Text(QStringLiteral("provider_id"));
        // The empty string and the check lambda that always returns true leave the dialog nothing
        // to refuse; the last lambda writes the customer, and the file's rule that saving writes
        // both or neither means a failure in it must also undo the provider row.
        return EditRecordInDialog(set, f().conn, QString(), [] { return true; }, [&] {
            // LAST_INSERT_ID is read before SyncProviderCustomer runs, because any insert that
            // sync makes on this connection would replace it with the customer's id.
            const QString saved = append ? f().Value(QStringLiteral("SELECT LAST_INSERT_ID()")) : id;
            SyncProviderCustomer(f().conn, f().db.shopDatabase(), saved);
        });
    }

    QString Customers()
    {
        return f().Rows(QStringLiteral("SELECT company, contact_phone, cst_email, cst_ctp_id, cst_category_id, "
                                       "cst_stm_id FROM ") +
                        f().Shop() + QStringLiteral(".customers ORDER BY cst_id"));
    }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<DeliveryFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init() { f().Reset(); }

    // A new provider gets one customer of type 3 with the shop's defaults, its id written
    // back; names with quotes and backslashes arrive unchanged in both databases.
    void newProviderGetsItsCustomer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("defaults");
        QTest::newRow("plain") << QStringLiteral("Автодеталь") << true;
        // In C++ this is O'Neil, a blank, one backslash, a blank and Co, so both an SQL quote and
        // an escape character must reach the databases as typed.
        QTest::newRow("quote and backslash") << QStringLiteral("O'Neil \\ Co") << true;
        QTest::newRow("no manager, no category") << QStringLiteral("Без склада") << false;
    }
    void newProviderGetsItsCustomer()
    {
        QFETCH(QString, name);
        QFETCH(bool, defaults);
        // The text expected for an empty manager or category when the shop has no defaults; the
        // "no manager, no category" row compares against it.
        QString manager = QStringLiteral("<null>");
        QString category = QStringLiteral("<null>");
        if (defaults) {
            // A non-default manager and category are inserted first, so the checks show that the
            // row with the default flag set is chosen, not just the first one.
            f().Insert(QStringLiteral("INSERT INTO %1.stock_managers (stm_default) VALUES (0)").arg(f().Shop()));
            manager = QString::number(
                f().Insert(QStringLiteral("INSERT INTO %1.stock_managers (stm_default) VALUES (1)").arg(f().Shop())));
            f().Insert(QStringLiteral("INSERT INTO category_client (name, def) VALUES ('a', 0)"));
            category = QString::number(f().Insert(QStringLiteral("INSERT INTO category_client (name, def) VALUES ('b', 1)")));
        }
        auto providers = Providers();
        providers->Append();
        providers->SetValue(QStringLiteral("short_name"), name);
        // The phone also holds an apostrophe, so it needs quoting on its way to both databases.
        providers->SetValue(QStringLiteral("prv_phone"), QStringLiteral("+7 (495) 1'2"));
        providers->SetValue(QStringLiteral("prv_email"), QStringLiteral("a@b.ru"));
        QVERIFY(Save(*providers));
        QCOMPARE(Customers(), name + QStringLiteral(",+7 (495) 1'2,a@b.ru,3,") + category + QLatin1Char(',') + manager);
        // The join finds a row only if the new customer's id was written back to the provider's
        // prv_cst_id.
        QCOMPARE(f().Rows(QStringLiteral("SELECT p.short_name FROM provider p INNER JOIN %1.customers c ON c.cst_id = "
                                         "p.prv_cst_id")
                              .arg(f().Shop())),
                 name);
    }

    // An existing provider's customer is updated; one whose customer the shop deleted gets
    // a new one.
    void existingProviderKeepsOrRenewsItsCustomer()
    {
        // The provider starts linked to an existing customer named 'old', so the first save must
        // update that customer and not create a second one.
        const int customer = f().Insert(QStringLiteral("INSERT INTO %1.customers (company) VALUES ('old')").arg(f().Shop()));
        f().Insert(QStringLiteral("INSERT INTO provider (short_name, prv_cst_id) VALUES ('old', %1)").arg(customer));
        auto providers = Providers();
        providers->Edit();
        providers->SetValue(QStringLiteral("short_name"), QStringLiteral("new"));
        QVERIFY(Save(*providers));
        // The same cst_id comes back with the new name and type 3, so the existing customer was
        // updated in place.
        QCOMPARE(f().Rows(QStringLiteral("SELECT cst_id, company, cst_ctp_id FROM %1.customers").arg(f().Shop())),
                 QStringLiteral("%1,new,3").arg(customer));

        // Simulates the shop deleting the customer; the provider's prv_cst_id still points at the
        // gone row.
        f().conn.Execute(QStringLiteral("DELETE FROM %1.customers").arg(f().Shop()));
        providers->Edit();
        providers->SetValue(QStringLiteral("prv_phone"), QStringLiteral("1"));
        QVERIFY(Save(*providers));
        const QString renewed = f().Value(QStringLiteral("SELECT cst_id FROM %1.customers").arg(f().Shop()));
        // A larger id means a new customer row was inserted rather than the old id being written
        // again.
        QVERIFY(renewed.toInt() > customer);
        QCOMPARE(f().Value(QStringLiteral("SELECT prv_cst_id FROM provider")), renewed);
    }

    // A customer that cannot be written leaves neither the provider nor a customer; the box
    // says why. A lock held elsewhere gets the notice of an earlier action still undone.
    void failedSaveLeavesNothing_data()
    {
        QTest::addColumn<bool>("lockWait");
        QTest::newRow("customer refused") << false;
        QTest::newRow("lock wait") << true;
    }
    void failedSaveLeavesNothing()
    {
        QFETCH(bool, lockWait);
        // Collects the boxes the save shows instead of displaying them, so the test can count them
        // and read their text.
        RecordingPrompts prompts;
        TDbConnection other;
        if (lockWait) {
            // Another copy reads the providers for update: the insert waits for its locks.
            other.Open(f().db.connectionString());
            other.BeginTransaction();
            // Next() makes the locking read actually run, so this second connection holds the
            // provider table's locks until its rollback.
            other.Query(QStringLiteral("SELECT * FROM provider FOR UPDATE")).Next();
            // With a one-second lock wait the provider insert fails quickly with a lock wait
            // timeout rather than waiting for the server default.
            f().conn.Execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
        } else {
            // Makes inserts into the shop's customers fail; the error text then contains
            // "injected", which is checked below.
            f().Refuse(f().Shop() + QStringLiteral(".customers"), QStringLiteral("INSERT"));
        }
        auto providers = Providers();
        providers->Append();
        providers->SetValue(QStringLiteral("short_name"), QStringLiteral("Новый"));
        QVERIFY(!Save(*providers));
        // The locks and the timeout are released before any check, because a failed QCOMPARE
        // returns at once and would leave them in place for later tests.
        if (lockWait) {
            other.Rollback();
            f().conn.Execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = DEFAULT"));
        }
        QCOMPARE(prompts.boxes.size(), 1);
        const QString text = prompts.boxes.first().text;
        if (lockWait) {
            // The expected text is built by the same function the save uses, from an empty first
            // argument and the server's lock message.
            QCOMPARE(text, RecordSaveFailureText(QString(), QStringLiteral("Lock wait timeout exceeded")));
            QVERIFY(text.startsWith(QStringLiteral("Внимание! Ваше предыдущее действие в программе Velmar")));
        } else {
            QVERIFY2(text.startsWith(QStringLiteral(
                         "Не могу записать данные в таблицу контрагентов базы интернет-магазина!\n\nОШИБКА ")) &&
                         text.contains(QStringLiteral("injected")),
                     qPrintable(text));
        }
        // Neither table gained a row, whichever write failed, and the set left Insert state, so a
        // later Append starts clean.
        QCOMPARE(f().Count(QStringLiteral("provider")), 0);
        QCOMPARE(f().Count(f().Shop() + QStringLiteral(".customers")), 0);
        QCOMPARE(providers->State(), TDataSet::TState::Browse);
    }

    // Deleting: refused while shop documents name the customer (as customer or contractor);
    // otherwise the provider and its customer go together. Without a customer or a shop
    // database only the provider goes.
    void deleteProvider_data()
    {
        QTest::addColumn<QString>("document");  // %1: the customer's id
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("shop");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("customer's document") << QStringLiteral("dcm_cst_id = %1") << true << true << false;
        QTest::newRow("contractor's document") << QStringLiteral("dcm_contractor_cst_id = %1") << true << true << false;
        // With customer 5 this becomes "dcm_cst_id = 5 + 1", naming the 'other' customer inserted
        // next (assuming consecutive ids), so the provider's own customer stays deletable.
        QTest::newRow("other document") << QStringLiteral("dcm_cst_id = %1 + 1") << true << true << true;
        // An empty document column means no shop document is inserted at all.
        QTest::newRow("no customer") << QString() << false << true << true;
        QTest::newRow("no shop database") << QString() << true << false << true;
    }
    void deleteProvider()
    {
        QFETCH(QString, document);
        QFETCH(bool, linked);
        QFETCH(bool, shop);
        QFETCH(bool, deleted);
        const int customer = f().Insert(QStringLiteral("INSERT INTO %1.customers (company) VALUES ('c')").arg(f().Shop()));
        f().Insert(QStringLiteral("INSERT INTO %1.customers (company) VALUES ('other')").arg(f().Shop()));
        // The stored name has blanks around it and a doubled quote for SQL; the refusal and the
        // question both show it trimmed, as "O'Neil".
        const int provider = f().Insert(QStringLiteral("INSERT INTO provider (short_name, prv_cst_id) VALUES "
                                                       "(' O''Neil ', %1)")
                                            .arg(linked ? QString::number(customer) : QStringLiteral("NULL")));
        if (!document.isEmpty()) {
            f().conn.Execute(QStringLiteral("INSERT INTO %1.documents SET ").arg(f().Shop()) +
                             document.arg(customer));
        }
        QString refusal;
        // An empty shop database or an empty customer id tells DeleteProvider to leave the
        // customers alone; the return value says whether the provider went, and refusal receives
        // the text for the operator.
        QCOMPARE(DeleteProvider(f().conn, shop ? f().db.shopDatabase() : QString(), QString::number(provider),
                                linked ? QString::number(customer) : QString(), QStringLiteral(" O'Neil "), &refusal),
                 deleted);
        QCOMPARE(f().Count(QStringLiteral("provider")), deleted ? 0 : 1);
        const int customersLeft = f().Count(f().Shop() + QStringLiteral(".customers"));
        // The 'other' customer always remains, so one row is left only when the provider's own
        // customer was deleted as well, which needs deleted, linked and shop all true.
        QCOMPARE(customersLeft, deleted && linked && shop ? 1 : 2);
        QCOMPARE(refusal, deleted ? QString()
                                  : QStringLiteral("Невозможно удалить поставщика \"O'Neil\" из-за наличия связаных с "
                                                   "ним записей по оплате заказов и приходу товара. Операция будет "
                                                   "прервана!"));
        // The confirmation question trims the name in the same way as the refusal does.
        QCOMPARE(ProviderDeleteQuestion(QStringLiteral(" O'Neil ")),
                 QStringLiteral("Вы уверены, что хотите удалить \nпоставщика \"O'Neil\"?"));
    }

    // A web style is drawn as the shop shows it: bold, its text and background colours.
    void webStyleLook_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("text");        // #rrggbb, empty: the window's own
        QTest::addColumn<QString>("background");
        // As the rows show, a text colour is taken only from "color: #" followed by upper-case hex
        // digits, and the two named backgrounds become pure hex colours.
        QTest::newRow("bold red") << QStringLiteral("font-weight: bold; color: #FF0000") << true
                                  << QStringLiteral("ff0000") << QString();
        QTest::newRow("lime background") << QStringLiteral("background: lightgreen") << false << QString()
                                         << QStringLiteral("00ff00");
        QTest::newRow("blue on yellow") << QStringLiteral("color: #0000FF; background: lightyellow") << false
                                        << QStringLiteral("0000ff") << QStringLiteral("ffff00");
        // A named text colour, a missing blank after the colon and lower-case digits all leave the
        // text colour unset.
        QTest::newRow("named colour kept") << QStringLiteral("color: red") << false << QString() << QString();
        QTest::newRow("no blank after the colon") << QStringLiteral("color:#00FF00") << false << QString() << QString();
        QTest::newRow("lower-case digits") << QStringLiteral("color: #ff0000") << false << QString() << QString();
    }
    void webStyleLook()
    {
        QFETCH(QString, style);
        QFETCH(bool, bold);
        QFETCH(QString, text);
        QFETCH(QString, background);
        const auto hex = [](const std::optional<unsigned>& c) {
            // Formats the colour as six lower-case hex digits padded with zeros, e.g. 255 gives
            // "0000ff"; an empty optional gives an empty string.
            return c ? QStringLiteral("%1").arg(*c, 6, 16, QLatin1Char('0')) : QString();
        };
        const TStateStyleLook look = StateStyleLook(style);
        QCOMPARE(look.bold, bold);
        QCOMPARE(hex(look.text), text);
        QCOMPARE(hex(look.background), background);
    }

    // The provider row and its customer go in one transaction: a refused provider delete
    // keeps the customer.
    void failedDeleteKeepsTheCustomer()
    {
        const int customer = f().Insert(QStringLiteral("INSERT INTO %1.customers (company) VALUES ('c')").arg(f().Shop()));
        const int provider =
            f().Insert(QStringLiteral("INSERT INTO provider (short_name, prv_cst_id) VALUES ('p', %1)").arg(customer));
        // Only the provider delete is refused, so any customer delete issued first inside the same
        // transaction must be rolled back with it.
        f().Refuse(QStringLiteral("provider"), QStringLiteral("DELETE"));
        // A nullptr refusal is accepted here; the error is thrown and not turned into a refusal
        // text.
        QVERIFY_THROWS_EXCEPTION(TDbError, DeleteProvider(f().conn, f().db.shopDatabase(), QString::number(provider),
                                                          QString::number(customer), QStringLiteral("p"), nullptr));
        QCOMPARE(f().Count(f().Shop() + QStringLiteral(".customers")), 1);
        QCOMPARE(f().Count(QStringLiteral("provider")), 1);
        // The failed delete must not leave a transaction open on the shared connection, or the
        // next test would run inside it.
        QVERIFY(!f().conn.InTransaction());
    }
};

QTEST_GUILESS_MAIN(TestProviders)
#include "tst_providers.moc"
