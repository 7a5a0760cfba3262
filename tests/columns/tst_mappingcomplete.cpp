/*
 * Tests MappingComplete, which decides from a table name and a lookup of field values whether a
 * list's column mapping is enough to load. Each data row gives fields as "name=value;..." pairs,
 * which the test turns into a hash, and a field that is not given looks up as an empty string.
 */
#include "columns/mappingcomplete.h"

#include <QHash>
#include <QTest>

using namespace velmar;

class TestMappingComplete : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mapping_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");  // name=value;...
        QTest::addColumn<bool>("complete");
        // A nomenclature list needs a code column and a producer column.
        QTest::newRow("code and producer column") << "detaillist" << "col_detail_code=F1;col_producer=F2" << true;
        QTest::newRow("code, no producer") << "detaillist" << "col_detail_code=F1" << false;
        // A fixed producer, for_producer=1 with a nonzero prd_id, can stand in for the producer
        // column.
        QTest::newRow("code and fixed producer") << "crosslist" << "col_detail_code=F1;for_producer=1;prd_id=5" << true;
        // prd_id 0 is not a producer, and the col_producer column does not make up for it once
        // for_producer is set.
        QTest::newRow("fixed producer 0") << "crosslist" << "col_detail_code=F1;for_producer=1;prd_id=0;col_producer=F2"
                                          << false;
        // A code column holding only a blank counts as missing.
        QTest::newRow("blank code") << "replacelist" << "col_detail_code= ;col_producer=F2" << false;
        // A price list may use the supplier's article with a provider instead of a code and
        // producer.
        QTest::newRow("price by supplier article") << "pricelist"
                                                   << "col_artikul_provider=F3;for_provider=1;provider_id=7" << true;
        QTest::newRow("supplier article without provider") << "pricelist" << "col_artikul_provider=F3;for_provider=1"
                                                           << false;
        // The supplier-article route holds only for pricelist.
        QTest::newRow("supplier article is not for nomenclature") << "detaillist"
                                                                  << "col_artikul_provider=F3;for_provider=1;provider_id=7"
                                                                  << false;
        // This table needs no mapping, even an empty one.
        QTest::newRow("article lists need nothing") << "provider_article_lists" << "" << true;
    }
    void mapping()
    {
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(bool, complete);
        QHash<QString, QString> values;
        for (const QString& pair : fields.split(u';', Qt::SkipEmptyParts))
            values.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        // value returns an empty QString for a field that is not given.
        QCOMPARE(MappingComplete(table, [&](const QString& f) { return values.value(f); }), complete);
    }
};

QTEST_GUILESS_MAIN(TestMappingComplete)
#include "tst_mappingcomplete.moc"
