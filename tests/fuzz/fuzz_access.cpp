// Feeds arbitrary bytes to the Access column check and reader as a database file.
#include "sources/accesscolumncheck.h"
#include "sources/accessreader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static directory is reused for every input in the process.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.mdb"));
    // Removes any ".columns" file left by an earlier input, so each run starts without it.
    QFile::remove(path + QStringLiteral(".columns"));
    {
        // The scope closes the file before the readers open it.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        velmar::RepairAccessColumnNames(QStringLiteral("Data Source=") + path + u';');
        velmar::TAccessReader reader(path);
        for (const QString& table : reader.TableNames()) {
            auto cursor = reader.OpenTable(table);
            // The 10000-row cap bounds the work done for any one input.
            for (int row = 0; row < 10000 && cursor->Next(); ++row) {
                for (int i = 0; i < cursor->ColumnNames().size(); ++i)
                    cursor->Value(i);
            }
        }
    } catch (const velmar::TSourceError&) {
    }
    return 0;
}
