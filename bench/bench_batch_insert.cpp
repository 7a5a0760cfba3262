// Rows per second into an InnoDB work table through ODBC, in statements of 501 tuples:
// the path every load takes. Usage: bench_batch_insert [ROWS] (default 200000).
#include "testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <soci/soci.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    constexpr int batch = 501;

    velmar::test::TestDatabase db(velmar::test::TestDatabase::Layout::Empty);
    soci::session& s = db.sql();
    s << "CREATE TABLE work (code varchar(50), producer varchar(100), name varchar(80),"
         " price decimal(15,2), KEY (producer), KEY (code)) ENGINE=InnoDB DEFAULT CHARSET=cp1251";

    QElapsedTimer build, total;
    qint64 buildNs = 0;
    total.start();
    std::string statement;
    for (int done = 0; done < rows;) {
        build.start();
        statement = "INSERT INTO work (code, producer, name, price) VALUES ";
        // Each statement takes up to 501 tuples, and the last one takes the remainder. For 200000
        // rows that is 399 full statements (199899 rows) and one of 101.
        const int n = std::min(batch, rows - done);
        for (int i = 0; i < n; ++i, ++done) {
            // The comma separates tuples, so none goes before the first.
            if (i)
                statement += ',';
            // The codes run OC0, OC1, … and so are unique per row. The prices cycle from 0.50 to
            // 999.50 by row number modulo 1000.
            statement += "('OC" + std::to_string(done) + "','MAHLE','Фильтр масляный'," +
                         std::to_string(done % 1000) + ".50)";
        }
        // Only the string building is counted here. The server's execution of each statement falls
        // inside the total alone.
        buildNs += build.nsecsElapsed();
        s << statement;
    }
    // The total spans building and executing every statement, so rows/s covers both.
    const double seconds = total.nsecsElapsed() / 1e9;
    QTextStream(stdout) << "batch insert: " << rows << " rows in " << seconds << " s, "
                        << qRound(rows / seconds) << " rows/s (statement building "
                        << buildNs / 1e9 << " s)\n";
    return 0;
}
