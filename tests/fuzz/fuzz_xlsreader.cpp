// Any bytes given to the Excel 97-2003 reader end in rows or in a TSourceError.
#include "fuzzinput.h"
#include "sources/xlsreader.h"

using namespace velmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::TMemoryFile file(data, size);
    try {
        TXlsReader reader(file.Path());
        fuzz::ReadEverything(reader);
    } catch (const TSourceError&) {
    }
    return 0;
}
