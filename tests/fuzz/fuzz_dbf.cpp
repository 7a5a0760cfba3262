// Feeds arbitrary bytes to the dBASE reader as a table and as its memo files (.dbt and
// .fpt, the table's version choosing).
#include "sources/dbfreader.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void Write(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char*>(data), qint64(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    Write(dir.filePath(QStringLiteral("T.DBF")), data, size);
    Write(dir.filePath(QStringLiteral("T.DBT")), data, size);
    Write(dir.filePath(QStringLiteral("T.FPT")), data, size);
    try {
        velmar::TDbfReader reader(dir.path());
        auto cursor = reader.OpenTable(QStringLiteral("T.DBF"));
        for (int row = 0; row < 10000 && cursor->Next(); ++row) {
            for (int i = 0; i < cursor->ColumnNames().size(); ++i)
                cursor->Value(i);
        }
    } catch (const velmar::TSourceError&) {
    }
    return 0;
}
