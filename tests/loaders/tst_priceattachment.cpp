// Attaching a loaded price list to a provider: the attachment and a 0 % rate per producer
// and discount group of the list's last load, written together or not at all.
#include "../catalogue/deliveryfixture.h"
#include "loaders/priceattachment.h"

#include <QTest>

using namespace velmar;
using velmar::test::DeliveryFixture;

class TestPriceAttachment : public QObject {
    Q_OBJECT

    std::unique_ptr<DeliveryFixture> f_;
    DeliveryFixture& f() { return *f_; }

    int Producer(const QString& name, const QStringList& synonyms = {})
    {
        const int id = f().Insert(QStringLiteral("INSERT INTO producers (prd_name) VALUES (%1)").arg(SqlQuote(name)));
        for (const QString& n : QStringList{name} + synonyms)
            f().conn.Execute(QStringLiteral("INSERT INTO producer_names (prd_id, name) VALUES (%1, %2)").arg(id).arg(SqlQuote(n)));
        return id;
    }
    void Groups(int pricelist, const QList<std::pair<QString, QString>>& brandGroups)
    {
        for (const auto& [brand, group] : brandGroups)
            f().conn.Execute(QStringLiteral("INSERT INTO tmptbl_prdgrp (brand, prodgrp, pricelist_id) VALUES (%1, %2, %3)")
                                 .arg(SqlQuote(brand), SqlQuote(group))
                                 .arg(pricelist));
    }
    QString Rates(qint64 attachment)
    {
        return f().Rows(QStringLiteral("SELECT p.prd_name, r.prodgrp, r.percent FROM provprodgrp_rate r INNER JOIN "
                                       "producers p ON p.prd_id = r.prd_id WHERE r.providers_prices_id = %1 ORDER BY "
                                       "p.prd_name, r.prodgrp")
                            .arg(attachment));
    }

private Q_SLOTS:
    void initTestCase() { f_ = std::make_unique<DeliveryFixture>(); }
    void cleanupTestCase() { f_.reset(); }
    void init() { f().Reset(); }

    // Every (producer, group) pair of the list's load gets one 0 % rate, whichever of the
    // producer's names the file used; brands nobody knows and other lists' groups get none.
    // A second attachment of the same list gets rates of its own.
    void ratesPerProducerAndGroup()
    {
        Producer(QStringLiteral("BOSCH"), {QStringLiteral("BOSH")});
        Producer(QStringLiteral("MANN"));
        Groups(10, {{QStringLiteral("BOSCH"), QStringLiteral("G1")},
                    {QStringLiteral("BOSH"), QStringLiteral("G1")},
                    {QStringLiteral("BOSCH"), QStringLiteral("G2")},
                    {QStringLiteral("MANN"), QStringLiteral("G1")},
                    {QStringLiteral("NOBODY"), QStringLiteral("G9")}});
        Groups(11, {{QStringLiteral("MANN"), QStringLiteral("G5")}});
        QCOMPARE(AttachmentCount(f().conn, 3, 10), 0);
        const qint64 first = AttachPriceList(f().conn, 3, 10, std::nullopt);
        QCOMPARE(Rates(first), QStringLiteral("BOSCH,G1,0|BOSCH,G2,0|MANN,G1,0"));
        QCOMPARE(AttachmentCount(f().conn, 3, 10), 1);
        const qint64 second = AttachPriceList(f().conn, 3, 10, std::nullopt);
        QVERIFY(second != first);
        QCOMPARE(Rates(second), Rates(first));
        QCOMPARE(AttachmentCount(f().conn, 3, 10), 2);
        QVERIFY(f().Log().contains(QStringLiteral("Create SQL")));
        QVERIFY(!f().conn.InTransaction());
    }

    // A restricted operator's stock goes into the attachment; a list without discount groups
    // is attached without rates.
    void stockAndNoGroups_data()
    {
        QTest::addColumn<int>("stock");
        QTest::addColumn<QString>("stored");
        QTest::newRow("operator's stock") << 7 << QStringLiteral("3,10,7");
        QTest::newRow("full rights") << -1 << QStringLiteral("3,10,<null>");
    }
    void stockAndNoGroups()
    {
        QFETCH(int, stock);
        QFETCH(QString, stored);
        const qint64 attachment = AttachPriceList(f().conn, 3, 10, stock < 0 ? std::nullopt : std::optional<int>(stock));
        QCOMPARE(f().Rows(QStringLiteral("SELECT provider_id, pricelist_id, stc_id FROM providers_prices")), stored);
        QCOMPARE(f().Count(QStringLiteral("provprodgrp_rate")), 0);
        QVERIFY(attachment > 0);
    }

    // A refused rate leaves no attachment; removing an attachment removes its rates only.
    void writtenTogether()
    {
        Producer(QStringLiteral("MANN"));
        Groups(10, {{QStringLiteral("MANN"), QStringLiteral("G1")}});
        f().Refuse(QStringLiteral("provprodgrp_rate"), QStringLiteral("INSERT"));
        QVERIFY_THROWS_EXCEPTION(TDbError, AttachPriceList(f().conn, 3, 10, std::nullopt));
        QCOMPARE(f().Count(QStringLiteral("providers_prices")), 0);
        QVERIFY(!f().conn.InTransaction());

        f().conn.Execute(QStringLiteral("DROP TRIGGER refuse_insert_provprodgrp_rate"));
        const qint64 kept = AttachPriceList(f().conn, 3, 10, std::nullopt);
        const qint64 removed = AttachPriceList(f().conn, 4, 10, std::nullopt);
        RemoveAttachment(f().conn, QString::number(removed));
        QCOMPARE(f().Rows(QStringLiteral("SELECT providers_prices_id FROM providers_prices")), QString::number(kept));
        QCOMPARE(f().Rows(QStringLiteral("SELECT DISTINCT providers_prices_id FROM provprodgrp_rate")),
                 QString::number(kept));
    }
};

QTEST_GUILESS_MAIN(TestPriceAttachment)
#include "tst_priceattachment.moc"
