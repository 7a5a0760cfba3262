// Any bytes given to the Excel 2007 reader end in rows or in a TSourceError.
#include "fuzzinput.h"
#include "sources/xlsxreader.h"

using namespace velmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::TMemoryFile file(data, size);
    try {
        TXlsxReader reader(file.Path());
        for (const QString& table : reader.TableNames()) {
            reader.RowCount(table);
            auto cursor = reader.OpenTable(table);
            while (cursor->Next()) {
                for (int c = 0; c < cursor->ColumnNames().size(); ++c)
                    cursor->Value(c);
            }
        }
    } catch (const TSourceError&) {
    }
    return 0;
}
