#pragma once

// The fuzz input as a file: the readers open files by path.

#include "sources/sourcereader.h"

#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace velmar::fuzz {

// An in-memory file holding the input, named by its /proc path while it lives.
class TMemoryFile {
public:
    TMemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("fuzz", 0))
    {
        for (size_t done = 0; fd_ >= 0 && done < size;) {
            const ssize_t n = write(fd_, data + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    ~TMemoryFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;
    QString Path() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

private:
    int fd_;
};

// Every table of a reader: its row count, then every cell of every row.
inline void ReadEverything(TSourceReader& reader)
{
    for (const QString& table : reader.TableNames()) {
        reader.RowCount(table);
        auto cursor = reader.OpenTable(table);
        while (cursor->Next()) {
            for (int c = 0; c < cursor->ColumnNames().size(); ++c)
                cursor->Value(c);
        }
    }
}

}  // namespace velmar::fuzz
