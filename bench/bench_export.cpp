// The export of prices streamed from the private server into a file: rows of price_raw
// with a join to the producers, as an export template would read them.
//   seconds  from the statement to the renamed file;
//   rows/s   rows written per second;
//   peak MB  the peak resident memory after a tenth of the rows and after all of them
//            (flat: the rows are not held).
// Usage: bench_export [ROWS] (default 1000000).
#include "base/applog.h"
#include "stageclock.h"
#include "testdatabase.h"
#include "viewers/priceexport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <soci/soci.h>

using namespace velmar;
using namespace velmar::bench;
using velmar::test::TestDatabase;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
    QTextStream out(stdout);
    TestDatabase db;
    QTemporaryDir dir;
    SetLogFileName(dir.filePath(QStringLiteral("velmar.log")));

    db.sql() << "INSERT INTO producers (prd_id, prd_name) VALUES (1, 'ORVAN'), (2, 'ВОЛГАМАШ')";
    db.sql() << "INSERT INTO price_raw (pricelist_id, code, prd_name, price_prov, det_exist, comment) "
                "SELECT 1, CONCAT('P', LPAD(seq, 7, '0')), IF(seq % 2, 'ORVAN', 'ВОЛГАМАШ'), seq / 100, "
                "seq % 50, 'Фильтр масляный' FROM seq_1_to_" +
                    std::to_string(rows);

    TPriceExport exporter;
    exporter.connectionString = db.connectionString();
    exporter.sql = QStringLiteral(
        "SELECT r.code, p.prd_id, r.prd_name, r.price_prov, r.det_exist, r.comment FROM price_raw r "
        "INNER JOIN producers p ON p.prd_name = r.prd_name WHERE r.pricelist_id = 1");
    exporter.path = dir.filePath(QStringLiteral("export.txt"));
    double tenthMb = 0;
    exporter.progress = [&](qint64 done) {
        if (done == rows / 10 / 100 * 100)
            tenthMb = PeakRssMb();
    };
    ResetPeakRss();
    QElapsedTimer clock;
    clock.start();
    exporter.Run();
    const double seconds = clock.elapsed() / 1000.0;
    out << "export " << exporter.Rows() << " rows: " << QString::number(seconds, 'f', 1) << " s, "
        << qint64(exporter.Rows() / std::max(seconds, 0.001)) << " rows/s, file "
        << QFileInfo(exporter.path).size() / (1024 * 1024) << " MB, peak MB at a tenth "
        << QString::number(tenthMb, 'f', 0) << ", at the end " << QString::number(PeakRssMb(), 'f', 0) << "\n";
    return 0;
}
