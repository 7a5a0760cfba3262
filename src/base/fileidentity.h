#pragma once

#include <QCryptographicHash>
#include <QString>
#include <QStringList>

namespace velmar {

// What tells one state of a file from another: its size, its modification time and a
// hash of its bytes. An interrupted load is resumed only for the same state of its file.
struct TFileIdentity {
    qint64 size = -1;
    qint64 modifiedMs = 0;  // milliseconds since the epoch
    QString hash;           // of the bytes; empty when they were not read

    bool IsKnown() const { return size >= 0; }
    bool operator==(const TFileIdentity&) const = default;

    // Size and time of a file read in parts (a table and its memo files), as the parts
    // have them now; the bytes are not read (no hash). Unknown when a part is missing.
    static TFileIdentity OfFiles(const QStringList& paths);
    // What of the two differs, for the log: "размер", "время изменения", "содержимое";
    // empty when size and time agree and either hash is unknown or both agree.
    QString Difference(const TFileIdentity& other) const;
};

// Collects the identity of a file while it is read for another purpose: a copy reads
// every byte anyway, so the hash costs no extra pass.
class TFileIdentityBuilder {
public:
    // Size and time of a file about to be read; a file read in parts (a table and its
    // memo file) adds each part.
    void AddFile(const QString& path);
    void AddBytes(const char* data, qint64 size) { hash_.addData(QByteArrayView(data, size)); }
    TFileIdentity Result() const;

private:
    qint64 size_ = 0;
    qint64 modifiedMs_ = 0;
    bool any_ = false;
    QCryptographicHash hash_{QCryptographicHash::Md5};
};

}  // namespace velmar
