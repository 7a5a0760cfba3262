#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmar {

// One connection profile: a display name and the shop site's address without scheme.
struct TProfile {
    QString name;
    QString Url;

    bool operator==(const TProfile&) const = default;
};

// The profiles of "connect.ini": a tab-separated Windows-1251 table with CR LF line ends,
// a header line naming the columns ("name", "Url") and one profile per line. Reading
// matches columns by name without regard to case and skips unknown ones; writing always
// puts "name" before "Url".
class TProfileList {
public:
    // Each value holds at most this many characters.
    static constexpr int FieldLength = 64;

    // "connect.ini" in the program's config directory (TProgramDirs).
    static QString DefaultPath();

    explicit TProfileList(QString path = DefaultPath());

    const QString& Path() const { return path_; }

    // Reads the file; a missing or empty file gives an empty list. Throws TError when the
    // file exists but cannot be read.
    void Load();
    // Rewrites the whole file from the list. Throws TError when a value cannot be stored
    // (see Validate) or the file cannot be written; the old file then stays as it was.
    void Save() const;

    static QList<TProfile> Parse(QByteArrayView bytes);
    // Throws TError as Save does.
    static QByteArray Serialize(const QList<TProfile>& profiles);
    // A value longer than FieldLength, holding a TAB or a line break, or a character
    // that Windows-1251 lacks would not come back as it was written: refused with TError.
    static void Validate(const TProfile& profile);

    // The position of the first profile with that name, without regard to case; -1 if none.
    int IndexOf(const QString& name) const;

    QList<TProfile> profiles;

private:
    QString path_;
};

}  // namespace velmar
