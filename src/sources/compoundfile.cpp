/*
 * Reads named streams out of a compound (sector-based) file. The constructor opens the file, and
 * ReadHeader loads the sector allocation table, the directory entries, the mini allocation table
 * and the sector chain of the root's mini stream. It records a TFault instead of throwing.
 * OpenStream finds an entry by case-insensitive name and turns its chain into one absolute file
 * offset per sector or per 64-byte mini sector. TStream::Read then seeks through those offsets on
 * the QFile owned by TCompoundFile, so every stream shares that file and its read position.
 */
#include "sources/compoundfile.h"

#include <QtEndian>

#include <cstring>

namespace velmar {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
// Numbers above this are markers, not sectors; ReadSector refuses them.
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
// The header itself names the first 109 allocation-table sectors.
constexpr int kHeaderDifat = 109;
constexpr int kEntrySize = 128;
// Directory entry type codes: only kStream entries are listed or opened, and entry 0 must be
// kRoot.
constexpr int kStream = 2;
constexpr int kRoot = 5;

quint32 U32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 U16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

}  // namespace

TCompoundFile::TCompoundFile(const QString& path) : file_(path)
{
    // A file that cannot be opened is reported as NotCompound.
    if (!file_.open(QIODevice::ReadOnly)) {
        fault_ = TFault::NotCompound;
        return;
    }
    fileSize_ = file_.size();
    // Failures for which ReadHeader names no fault, such as an unknown sector size or a bad chain,
    // become Broken.
    if (!ReadHeader() && fault_ == TFault::None)
        fault_ = TFault::Broken;
}

TCompoundFile::~TCompoundFile() = default;

bool TCompoundFile::ReadSector(quint32 sector, QByteArray* out)
{
    // The header fills the first sector-sized slot, so sector n starts at (n + 1) << shift: sector
    // 0 is at 512 for 512-byte sectors, or at 4096 for 4096-byte ones.
    const qint64 size = qint64(1) << sectorShift_;
    const qint64 offset = (qint64(sector) + 1) << sectorShift_;
    if (sector > kMaxRegularSector || offset + size > fileSize_ || !file_.seek(offset)) {
        fault_ = TFault::Truncated;
        return false;
    }
    *out = file_.read(size);
    if (out->size() != size) {
        fault_ = TFault::Truncated;
        return false;
    }
    return true;
}

// Follows table from start and collects at most limit links. It fails when a link falls outside
// the table, or when the chain runs past the table's size (a loop). If toItsEnd is set, the chain
// must also reach the end marker within limit; otherwise stopping at limit succeeds. A start equal
// to kEndOfChain gives an empty chain.
bool TCompoundFile::Chain(const std::vector<quint32>& table, quint32 start, qint64 limit,
                          std::vector<quint32>* out, bool toItsEnd) const
{
    out->clear();
    // A chain never holds more links than the table has entries; longer, it loops.
    const qint64 most = qMin<qint64>(limit, qint64(table.size()));
    quint32 s = start;
    for (; s != kEndOfChain && qint64(out->size()) < limit; s = table[s]) {
        if (s >= table.size() || qint64(out->size()) >= most)
            return false;
        out->push_back(s);
    }
    return !toItsEnd || s == kEndOfChain;
}

bool TCompoundFile::ReadHeader()
{
    const QByteArray header = file_.read(512);
    static const QByteArray kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (!header.startsWith(kSignature)) {
        fault_ = TFault::NotCompound;
        return false;
    }
    // The signature is checked first, so a short file of another kind reads as NotCompound, and
    // only a short compound file reads as Truncated.
    if (header.size() < 512) {
        fault_ = TFault::Truncated;
        return false;
    }
    const char* h = header.constData();
    sectorShift_ = U16(h + 0x1E);
    miniShift_ = U16(h + 0x20);
    // A sector shift of 9 or 12 means 512- or 4096-byte sectors, and mini sectors must be 64
    // bytes. Anything else ends as Broken.
    if ((sectorShift_ != 9 && sectorShift_ != 12) || miniShift_ != 6)
        return false;
    // Streams smaller than this cutoff live in the mini stream (see OpenStream).
    miniCutoff_ = U32(h + 0x38);
    const quint32 fatSectors = U32(h + 0x2C);
    const quint32 firstDirectory = U32(h + 0x30);
    const quint32 firstMiniFat = U32(h + 0x3C);
    const quint32 miniFatSectors = U32(h + 0x40);
    quint32 difat = U32(h + 0x44);
    const qint64 sectorSize = qint64(1) << sectorShift_;
    const qint64 sectorsInFile = fileSize_ / sectorSize;
    // Stops an impossible count before anything is reserved or read.
    if (fatSectors > sectorsInFile) {
        fault_ = TFault::Truncated;
        return false;
    }

    // The allocation table's own sectors: 109 named in the header, the rest in a chain of
    // sectors that each end with the next one's number.
    std::vector<quint32> fatList;
    for (int i = 0; i < kHeaderDifat && fatList.size() < fatSectors; ++i)
        fatList.push_back(U32(h + 0x4C + 4 * i));
    // Each extension sector holds sectorSize / 4 - 1 numbers, 127 for 512-byte sectors, and its
    // last slot names the next extension sector.
    const qint64 perDifat = sectorSize / 4 - 1;
    QByteArray sector;
    // hops is bounded by the number of sectors in the file, so a looping chain of extension
    // sectors ends in failure.
    for (qint64 hops = 0; fatList.size() < fatSectors; ++hops) {
        if (difat > kMaxRegularSector || hops > sectorsInFile || !ReadSector(difat, &sector))
            return false;
        for (qint64 i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(U32(sector.constData() + 4 * i));
        difat = U32(sector.constData() + 4 * perDifat);
    }
    // Each allocation sector gives sectorSize / 4 entries, 128 for 512-byte sectors.
    fat_.reserve(fatList.size() * size_t(sectorSize / 4));
    for (const quint32 s : fatList) {
        if (!ReadSector(s, &sector))
            return false;
        for (qint64 i = 0; i < sectorSize / 4; ++i)
            fat_.push_back(U32(sector.constData() + 4 * i));
    }

    std::vector<quint32> chain;
    if (!Chain(fat_, firstDirectory, sectorsInFile, &chain, true))
        return false;
    for (const quint32 s : chain) {
        if (!ReadSector(s, &sector))
            return false;
        // Four entries fit in a 512-byte sector and 32 in a 4096-byte one.
        for (qint64 at = 0; at + kEntrySize <= sectorSize; at += kEntrySize) {
            const char* e = sector.constData() + at;
            TEntry entry;
            // The stored length counts bytes and includes the terminating null. It is capped at 64
            // bytes (32 UTF-16 units), and / 2 - 1 drops the terminator, so 12 bytes give 5
            // characters. qMax turns lengths of 0 or 1 into an empty name.
            const int nameBytes = qMin<int>(U16(e + 0x40), 64);
            entry.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(e), qMax(0, nameBytes / 2 - 1));
            entry.type = static_cast<unsigned char>(e[0x42]);
            entry.start = U32(e + 0x74);
            entry.size = U32(e + 0x78);
            // Version 4 files may use the high half of the size.
            if (sectorShift_ == 12)
                entry.size |= qint64(U32(e + 0x7C)) << 32;
            entries_.push_back(entry);
        }
    }
    if (entries_.empty() || entries_[0].type != kRoot)
        return false;

    if (miniFatSectors > 0) {
        // Only miniFatSectors links are taken; the chain need not end exactly there.
        if (!Chain(fat_, firstMiniFat, miniFatSectors, &chain))
            return false;
        for (const quint32 s : chain) {
            if (!ReadSector(s, &sector))
                return false;
            for (qint64 i = 0; i < sectorSize / 4; ++i)
                miniFat_.push_back(U32(sector.constData() + 4 * i));
        }
    }
    const TEntry& root = entries_[0];
    // The root's chain lists the file sectors that hold the mini stream. OpenStream maps mini
    // sectors through it, and it stays empty when the root size is 0.
    if (root.size > 0 && !Chain(fat_, root.start, (root.size + sectorSize - 1) / sectorSize, &miniStream_))
        return false;
    return true;
}

QStringList TCompoundFile::StreamNames() const
{
    QStringList names;
    for (const TEntry& e : entries_) {
        if (e.type == kStream)
            names.push_back(e.name);
    }
    return names;
}

bool TCompoundFile::HasStream(const QString& name) const
{
    // Rebuilds the name list on each call.
    return StreamNames().contains(name, Qt::CaseInsensitive);
}

std::unique_ptr<TCompoundFile::TStream> TCompoundFile::OpenStream(const QString& name)
{
    const TEntry* entry = nullptr;
    for (const TEntry& e : entries_) {
        // When names repeat, the first matching entry in directory order wins.
        if (e.type == kStream && e.name.compare(name, Qt::CaseInsensitive) == 0) {
            entry = &e;
            break;
        }
    }
    if (entry == nullptr)
        return nullptr;
    auto stream = std::unique_ptr<TStream>(new TStream);
    // The stream borrows the compound file's QFile, so it must not outlive this object.
    stream->file_ = &file_;
    stream->size_ = entry->size;
    const qint64 sectorSize = qint64(1) << sectorShift_;
    std::vector<quint32> chain;
    // A stream cannot be longer than the file that holds it.
    if (entry->size > fileSize_) {
        fault_ = TFault::Truncated;
        return nullptr;
    }
    if (entry->size >= qint64(miniCutoff_)) {
        stream->unit_ = sectorSize;
        if (!Chain(fat_, entry->start, (entry->size + sectorSize - 1) / sectorSize, &chain) ||
            qint64(chain.size()) * sectorSize < entry->size) {
            fault_ = TFault::Broken;
            return nullptr;
        }
        for (const quint32 s : chain)
            stream->offsets_.push_back((qint64(s) + 1) * sectorSize);
    } else {
        // Small streams live in 64-byte pieces of the root's stream.
        const qint64 unit = qint64(1) << miniShift_;
        stream->unit_ = unit;
        if (!Chain(miniFat_, entry->start, (entry->size + unit - 1) / unit, &chain) ||
            qint64(chain.size()) * unit < entry->size) {
            fault_ = TFault::Broken;
            return nullptr;
        }
        for (const quint32 m : chain) {
            // Mini sector m sits at byte m * 64 of the mini stream. With 512-byte sectors, m = 10
            // is byte 640, which is mini-stream link 1 at byte 128, so its offset is
            // (miniStream_[1] + 1) * 512 + 128.
            const qint64 inMini = qint64(m) * unit;
            const qint64 link = inMini / sectorSize;
            if (link >= qint64(miniStream_.size())) {
                fault_ = TFault::Broken;
                return nullptr;
            }
            stream->offsets_.push_back((qint64(miniStream_[size_t(link)]) + 1) * sectorSize + inMini % sectorSize);
        }
    }
    return stream;
}

qint64 TCompoundFile::TStream::Read(char* out, qint64 n)
{
    // Reads past the end are cut short; at the end, Read returns 0.
    n = qMin(n, size_ - pos_);
    qint64 done = 0;
    while (done < n) {
        const size_t link = size_t(pos_ / unit_);
        const qint64 within = pos_ % unit_;
        // Links that follow each other in the file are read in one go.
        qint64 run = unit_ - within;
        size_t next = link + 1;
        while (run < n - done && next < offsets_.size() && offsets_[next] == offsets_[next - 1] + unit_) {
            run += unit_;
            ++next;
        }
        run = qMin(run, n - done);
        // On a failed seek or short read Read returns -1, while pos_ keeps the advance of runs
        // already read in this call.
        if (!file_->seek(offsets_[link] + within) || file_->read(out + done, run) != run)
            return -1;
        done += run;
        pos_ += run;
    }
    return done;
}

}  // namespace velmar
