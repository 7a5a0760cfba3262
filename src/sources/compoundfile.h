#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace velmar {

// A compound file (the container of Office 97-2003 documents): a file system of streams
// in fixed-size sectors chained through an allocation table. Only reading. A stream is
// read through its chain on demand; what is kept in memory is the allocation tables,
// which are a small fraction of the file.
class TCompoundFile {
public:
    // Why a file could not be opened as one.
    enum class TFault { None, NotCompound, Truncated, Broken };

    explicit TCompoundFile(const QString& path);
    ~TCompoundFile();
    TCompoundFile(const TCompoundFile&) = delete;
    TCompoundFile& operator=(const TCompoundFile&) = delete;

    TFault Fault() const { return fault_; }

    // The streams of every storage, by name.
    QStringList StreamNames() const;
    bool HasStream(const QString& name) const;

    // One stream, read forward with the odd jump.
    class TStream {
    public:
        qint64 Size() const { return size_; }
        qint64 Pos() const { return pos_; }
        void Seek(qint64 pos) { pos_ = qBound<qint64>(0, pos, size_); }
        // Reads up to n bytes; fewer only at the end of the stream. -1 when the file ends
        // before the stream does.
        qint64 Read(char* out, qint64 n);

    private:
        friend class TCompoundFile;
        QFile* file_ = nullptr;
        qint64 size_ = 0;
        qint64 pos_ = 0;
        qint64 unit_ = 0;               // bytes a chain link holds
        std::vector<qint64> offsets_;   // where in the file each link starts
    };

    // The first stream of that name (case ignored); nullptr when there is none. The file
    // must outlive the stream. Sets Fault() when its chain is broken.
    std::unique_ptr<TStream> OpenStream(const QString& name);

private:
    struct TEntry {
        QString name;
        int type = 0;
        quint32 start = 0;
        qint64 size = 0;
    };

    bool ReadHeader();
    bool ReadSector(quint32 sector, QByteArray* out);
    // The first sectors of a chain of an allocation table, at most limit of them; false for
    // a chain that leaves the table or, toItsEnd, goes on past limit (a loop, when limit is
    // the number of sectors in the file).
    bool Chain(const std::vector<quint32>& table, quint32 start, qint64 limit, std::vector<quint32>* out,
               bool toItsEnd = false) const;

    QFile file_;
    qint64 fileSize_ = 0;
    TFault fault_ = TFault::None;
    int sectorShift_ = 9;
    int miniShift_ = 6;
    quint32 miniCutoff_ = 4096;
    std::vector<quint32> fat_;
    std::vector<quint32> miniFat_;
    std::vector<quint32> miniStream_;  // sectors of the root's stream that holds the small ones
    std::vector<TEntry> entries_;
};

}  // namespace velmar
