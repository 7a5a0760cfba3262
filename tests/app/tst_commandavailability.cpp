/*
 * Table-driven tests for CommandAvailability, MappingComplete, SplitFilePath and DataFileImage.
 * Each availability row sets the grid, the rights mode and the empty, master-empty, mapping and
 * open states, then compares the five command flags as a letter string built by Flags. The mapping
 * rows feed field values through a lookup lambda. The path rows check the split into directory and
 * name, and the icon number with and without the web flag.
 */
#include "app/commandavailability.h"
#include "app/maindata.h"

#include <QTest>

using namespace velmar;

// Registers TGrid so it can serve as a QTest data column and be fetched by QFETCH.
Q_DECLARE_METATYPE(TGrid)

namespace {

// "aerl" + "o": add, edit, remove, load, open prices.
QString Flags(const TAvailability& a)
{
    // Letters in a fixed order, with '-' for a disabled command, so one string compares all five
    // at once: "ae-lo" means everything but remove.
    QString s;
    s += a.add ? u'a' : u'-';
    s += a.edit ? u'e' : u'-';
    s += a.remove ? u'r' : u'-';
    s += a.load ? u'l' : u'-';
    s += a.openPrices ? u'o' : u'-';
    return s;
}

}  // namespace

class TestCommandAvailability : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void availability_data()
    {
        QTest::addColumn<TGrid>("grid");
        QTest::addColumn<QString>("mode");  // "all", "own", "complete" (own files with complete rights)
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("masterEmpty");
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("expected");

        QTest::newRow("file list, all") << TGrid::None << "all" << false << false << true << true << "aer--";
        QTest::newRow("file list, own") << TGrid::None << "own" << false << false << true << true << "ae---";
        QTest::newRow("file list, complete") << TGrid::None << "complete" << false << false << true << true << "aer--";
        QTest::newRow("prices, all") << TGrid::Prices << "all" << false << false << true << true << "aerlo";
        // Own-files rights without complete rights drop only remove on the price grid.
        QTest::newRow("prices, own: no delete") << TGrid::Prices << "own" << false << false << true << true << "ae-lo";
        // An incomplete column mapping disables load and nothing else.
        QTest::newRow("prices, unmapped") << TGrid::Prices << "all" << false << false << false << true << "aer-o";
        QTest::newRow("prices, empty") << TGrid::Prices << "all" << true << false << true << true << "a----";
        // With no master file selected, even add is disabled.
        QTest::newRow("prices, no file") << TGrid::Prices << "all" << true << true << true << true << "-----";
        QTest::newRow("prices, complete") << TGrid::Prices << "complete" << false << false << true << true << "aerlo";
        // On the details grid, complete rights leave only load.
        QTest::newRow("details, complete: no records") << TGrid::Details << "complete" << false << false << true << true
                                                       << "---l-";
        QTest::newRow("details, all") << TGrid::Details << "all" << false << false << true << true << "aerl-";
        QTest::newRow("update lists, complete") << TGrid::UpdateLists << "complete" << false << false << true << true
                                                << "aerl-";
        QTest::newRow("update files: no load") << TGrid::UpdateFiles << "all" << false << false << true << true
                                               << "aer--";
        // Attached prices with own rights allow remove, load and open, but not add or edit.
        QTest::newRow("attached, own") << TGrid::AttachedPrices << "own" << false << false << true << true << "--rlo";
        QTest::newRow("attached, all") << TGrid::AttachedPrices << "all" << true << false << true << true << "a----";
        QTest::newRow("attached, complete") << TGrid::AttachedPrices << "complete" << false << false << true << true
                                            << "a-rlo";
        QTest::newRow("discount rates") << TGrid::DiscountRates << "all" << false << false << true << true << "-er--";
        // A closed grid still allows opening prices in "all" mode, but nothing under "own".
        QTest::newRow("closed grid, all") << TGrid::Prices << "all" << false << false << true << false << "----o";
        QTest::newRow("closed grid, own") << TGrid::Prices << "own" << false << false << true << false << "-----";
    }
    // Only the rights mode and the row's state columns vary; connected and canModify are fixed to
    // true for every row.
    void availability()
    {
        QFETCH(TGrid, grid);
        QFETCH(QString, mode);
        QFETCH(bool, empty);
        QFETCH(bool, masterEmpty);
        QFETCH(bool, mapped);
        QFETCH(bool, open);
        QFETCH(QString, expected);
        TAvailabilityInput in;
        in.connected = true;
        // "own" is the case where neither all nor complete is set.
        in.all = mode == QLatin1String("all");
        in.complete = mode == QLatin1String("complete");
        in.grid = grid;
        in.open = open;
        in.empty = empty;
        in.canModify = true;
        in.masterEmpty = masterEmpty;
        in.mappingComplete = mapped;
        QCOMPARE(Flags(CommandAvailability(in)), expected);
        // The focus on the data-file list never lets a load start.
        in.fileListFocused = true;
        // Checked after the main comparison on the same input, for every row.
        QVERIFY(!CommandAvailability(in).load);
    }

    void mapping_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");  // name=value;...
        QTest::addColumn<bool>("complete");
        // A detail code plus a producer column is enough for a nomenclature list.
        QTest::newRow("code and producer column") << "detaillist" << "col_detail_code=F1;col_producer=F2" << true;
        QTest::newRow("code, no producer") << "detaillist" << "col_detail_code=F1" << false;
        QTest::newRow("code and fixed producer") << "crosslist" << "col_detail_code=F1;for_producer=1;prd_id=5" << true;
        // With a fixed producer turned on, producer id 0 fails the mapping even when a producer
        // column is also given.
        QTest::newRow("fixed producer 0") << "crosslist" << "col_detail_code=F1;for_producer=1;prd_id=0;col_producer=F2"
                                          << false;
        // A code of one blank counts as missing.
        QTest::newRow("blank code") << "replacelist" << "col_detail_code= ;col_producer=F2" << false;
        QTest::newRow("price by supplier article") << "pricelist"
                                                   << "col_artikul_provider=F3;for_provider=1;provider_id=7" << true;
        QTest::newRow("supplier article without provider") << "pricelist" << "col_artikul_provider=F3;for_provider=1"
                                                           << false;
        // The supplier-article route only completes a price list mapping.
        QTest::newRow("supplier article is not for nomenclature") << "detaillist"
                                                                  << "col_artikul_provider=F3;for_provider=1;provider_id=7"
                                                                  << false;
        // An empty lookup still completes this table.
        QTest::newRow("article lists need nothing") << "provider_article_lists" << "" << true;
    }
    void mapping()
    {
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(bool, complete);
        QHash<QString, QString> values;
        // section(..., 1) keeps everything after the first '=', and a pair without '=' maps its
        // name to an empty value.
        for (const QString& pair : fields.split(u';', Qt::SkipEmptyParts))
            values.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        // Fields not in the row read as an empty string.
        QCOMPARE(MappingComplete(table, [&](const QString& f) { return values.value(f); }), complete);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("image");
        // Paths inside a directory give image 1, paths in a root give 2 and bare names give 0, in
        // either separator style.
        QTest::newRow("linux") << "/srv/PRICES/ABC.XLSX" << "/srv/PRICES" << "ABC.XLSX" << 1;
        QTest::newRow("windows") << "C:\\PRICES\\ABC.XLSX" << "C:\\PRICES" << "ABC.XLSX" << 1;
        QTest::newRow("drive root") << "C:\\a.csv" << "C:\\" << "a.csv" << 2;
        // The trailing blank stays in the name.
        QTest::newRow("root") << "/price.txt " << "/" << "price.txt " << 2;
        QTest::newRow("no directory") << "base.mdb" << "" << "base.mdb" << 0;
        QTest::newRow("macro workbook") << "/x/y.xlsm" << "/x" << "y.xlsm" << 1;
    }
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(int, image);
        const TPathParts parts = SplitFilePath(path);
        QCOMPARE(parts.dir, dir);
        QCOMPARE(parts.name, name);
        // The second argument is the web flag, which only turns image 0 into 3.
        QCOMPARE(DataFileImage(path, false), image);
        // Only a file of no known kind shows the web icon.
        QCOMPARE(DataFileImage(path, true), image == 0 ? 3 : image);
    }
};

// Runs without a GUI application.
QTEST_GUILESS_MAIN(TestCommandAvailability)
#include "tst_commandavailability.moc"
