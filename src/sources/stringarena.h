#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace velmar {

// The shared strings of a workbook, one after another in one block of UTF-8 with a 32-bit
// end offset each: a book can hold millions of them, and an object (or UTF-16) each would
// cost several times their text. The arena refuses what would take it past its limit, so
// that a small file that unpacks to a vast text cannot take the machine's memory.
class TStringArena {
public:
    // Text bytes and the 4 bytes of each string's offset together: half of what a whole
    // load may take.
    static constexpr qint64 kDefaultLimit = qint64(512) << 20;

    explicit TStringArena(qint64 limit = kDefaultLimit) : limit_(limit) {}

    // Room for at most this many bytes of text in at most this many strings, reserved once
    // (within the limit) so that neither block ever moves; what stays unused is never
    // touched and costs no memory.
    void Reserve(qint64 bytes, qint64 strings);

    // False, adding nothing, when the string would take the arena past its limit.
    bool Add(QStringView text);
    // The same for text that is UTF-8 already.
    bool AddUtf8(QByteArrayView text);

    qsizetype Count() const { return qsizetype(ends_.size()); }
    bool IsEmpty(qsizetype i) const { return ends_[size_t(i)] == Begin(i); }
    QString At(qsizetype i) const
    {
        const quint32 begin = Begin(i);
        return QString::fromUtf8(bytes_.data() + begin, qsizetype(ends_[size_t(i)] - begin));
    }
    qint64 Limit() const { return limit_; }

private:
    quint32 Begin(qsizetype i) const { return i == 0 ? 0 : ends_[size_t(i) - 1]; }
    bool Fits(qint64 bytes) const;

    qint64 limit_;
    std::vector<char> bytes_;
    std::vector<quint32> ends_;  // the limit keeps them far below 4 GB
};

}  // namespace velmar
