/*
 * Checks which desk commands CommandAvailability permits for each grid, rights mode and data
 * state. Each data row sets the varying fields of a TAvailabilityInput, the test fixes the rest,
 * and the five result flags are rendered by Flags into a short string such as "aer--" for
 * comparison. A second check on every row turns on the file-list focus and requires that loading
 * is then refused.
 */
#include "desk/commandavailability.h"

#include <QTest>

using namespace velmar;

// Lets TGrid be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(TGrid)

namespace {

// "aerl" + "o": add, edit, remove, load, open prices.
QString Flags(const TAvailability& a)
{
    // One character per flag in a fixed order, so a result allowing only add and open reads
    // "a---o".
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

        // On the file list, load and open prices are never offered, and "own" mode loses remove
        // while "complete" keeps it.
        QTest::newRow("file list, all") << TGrid::None << "all" << false << false << true << true << "aer--";
        QTest::newRow("file list, own") << TGrid::None << "own" << false << false << true << true << "ae---";
        QTest::newRow("file list, complete") << TGrid::None << "complete" << false << false << true << true << "aer--";
        QTest::newRow("prices, all") << TGrid::Prices << "all" << false << false << true << true << "aerlo";
        QTest::newRow("prices, own: no delete") << TGrid::Prices << "own" << false << false << true << true << "ae-lo";
        // An incomplete mapping removes only load.
        QTest::newRow("prices, unmapped") << TGrid::Prices << "all" << false << false << false << true << "aer-o";
        QTest::newRow("prices, empty") << TGrid::Prices << "all" << true << false << true << true << "a----";
        // An empty grid allows only add, and when the master is empty too even add goes.
        QTest::newRow("prices, no file") << TGrid::Prices << "all" << true << true << true << true << "-----";
        QTest::newRow("prices, complete") << TGrid::Prices << "complete" << false << false << true << true << "aerlo";
        // With complete rights the details grid allows only load.
        QTest::newRow("details, complete: no records") << TGrid::Details << "complete" << false << false << true << true
                                                       << "---l-";
        QTest::newRow("details, all") << TGrid::Details << "all" << false << false << true << true << "aerl-";
        QTest::newRow("update lists, complete") << TGrid::UpdateLists << "complete" << false << false << true << true
                                                << "aerl-";
        QTest::newRow("update files: no load") << TGrid::UpdateFiles << "all" << false << false << true << true
                                               << "aer--";
        // Attached prices in "own" mode allow remove, load and open but not add or edit.
        QTest::newRow("attached, own") << TGrid::AttachedPrices << "own" << false << false << true << true << "--rlo";
        QTest::newRow("attached, all") << TGrid::AttachedPrices << "all" << true << false << true << true << "a----";
        QTest::newRow("attached, complete") << TGrid::AttachedPrices << "complete" << false << false << true << true
                                            << "a-rlo";
        QTest::newRow("discount rates") << TGrid::DiscountRates << "all" << false << false << true << true << "-er--";
        // A closed grid still allows opening prices in "all" mode, but nothing in "own" mode.
        QTest::newRow("closed grid, all") << TGrid::Prices << "all" << false << false << true << false << "----o";
        QTest::newRow("closed grid, own") << TGrid::Prices << "own" << false << false << true << false << "-----";
    }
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
        // Connection and modify rights are held true so that only the table's columns change the
        // outcome.
        in.connected = true;
        // "own" leaves both all and complete false.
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
        QVERIFY(!CommandAvailability(in).load);
    }
};

QTEST_GUILESS_MAIN(TestCommandAvailability)
#include "tst_commandavailability.moc"
