// Any bytes given to the delimited text reader end in rows or in a TSourceError. The first
// byte picks the layout of the file's schema.ini section, the rest is the file.
#include "sources/textreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace velmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const char* const layouts[] = {
        "Format=CSVDelimited\r\n",
        "Format=Delimited(;)\r\n",
        "Format=TabDelimited\r\nColNameHeader=False\r\n",
        "Format=Delimited(;)\r\nTextDelimiter=none\r\nCharacterSet=OEM\r\n",
    };
    if (size == 0)
        return 0;
    QFile ini(dir.filePath(QStringLiteral("schema.ini")));
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write(QByteArray("[t.csv]\r\n") + layouts[data[0] % 4]);
    ini.close();
    QFile file(dir.filePath(QStringLiteral("t.csv")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    file.close();
    try {
        TTextReader reader(dir.path());
        reader.RowCount(QStringLiteral("t.csv"));
        auto cursor = reader.OpenTable(QStringLiteral("t.csv"));
        while (cursor->Next()) {
            for (int c = 0; c < cursor->ColumnNames().size(); ++c)
                cursor->Value(c);
        }
    } catch (const TSourceError&) {
    }
    return 0;
}
