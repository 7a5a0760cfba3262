/*
 * Keeps the connection profiles in a tab-separated Windows-1251 file. Load reads the whole file
 * through Parse into the public profiles list, and Save turns that list back into bytes with
 * Serialize and then replaces the file. Serialize runs Validate on every profile, so whatever is
 * written parses back the same.
 */
#include "site/profilelist.h"

#include "base/codepage.h"
#include "base/error.h"
#include "base/programdirs.h"

#include <QFile>
#include <QSaveFile>

namespace velmar {

namespace {

const QLatin1String kName("name");
const QLatin1String kUrl("Url");

void ValidateValue(const QString& value, QLatin1String field)
{
    const QString quoted = QLatin1Char('"') + field + QLatin1Char('"');
    if (value.size() > TProfileList::FieldLength)
        throw TError(QStringLiteral("Значение поля ") + quoted + QStringLiteral(" длиннее ") +
                     QString::number(TProfileList::FieldLength) + QStringLiteral(" символов."));
    for (const QChar c : value) {
        // A TAB would split the value into two columns, and a line break would start a new
        // profile.
        if (c == u'\t' || c == u'\r' || c == u'\n')
            throw TError(QStringLiteral("Значение поля ") + quoted +
                         QStringLiteral(" не может содержать табуляцию или перевод строки."));
        // A character that does not come back unchanged after encoding to one byte and decoding
        // again cannot be stored.
        if (Cp1251Char(Cp1251Byte(c)) != c)
            throw TError(QStringLiteral("Значение поля ") + quoted + QStringLiteral(" содержит символ \"") +
                         c + QStringLiteral("\", которого нет в кодировке Windows-1251."));
    }
}

}  // namespace

QString TProfileList::DefaultPath()
{
    return ProgramDirs().config + QStringLiteral("/connect.ini");
}

TProfileList::TProfileList(QString path) : path_(std::move(path)) {}

void TProfileList::Load()
{
    // The list is cleared first, so a missing file, or a read that throws, leaves an empty list.
    profiles.clear();
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw TError(QStringLiteral("Не удалось прочитать файл ") + path_ + QStringLiteral(": ") +
                     file.errorString());
    profiles = Parse(file.readAll());
}

void TProfileList::Save() const
{
    const QByteArray bytes = Serialize(profiles);
    QSaveFile file(path_);
    // QSaveFile replaces the target only on commit, so any failure here keeps the old file; the
    // bytes are built before opening, so a Validate failure also leaves it untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TError(QStringLiteral("Не удалось записать файл ") + path_ + QStringLiteral(": ") +
                     file.errorString());
}

QList<TProfile> TProfileList::Parse(QByteArrayView bytes)
{
    // Splitting on LF and chopping a trailing CR accepts both CR LF and LF line ends.
    QList<QByteArray> lines = bytes.toByteArray().split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    QList<TProfile> result;
    // Splitting always yields at least one element, so an empty input reaches here with one empty
    // header and gives no profiles.
    if (lines.first().isEmpty())
        return result;

    // Which field each column of the header feeds; unknown columns feed none.
    enum class Column { Skip, Name, Url };
    QList<Column> columns;
    for (const QByteArray& header : lines.first().split('\t')) {
        const QString title = FromCp1251(header).trimmed();
        if (title.compare(kName, Qt::CaseInsensitive) == 0)
            columns.append(Column::Name);
        else if (title.compare(kUrl, Qt::CaseInsensitive) == 0)
            columns.append(Column::Url);
        else
            columns.append(Column::Skip);
    }
    // Columns match by position: with the header Url, NAME, the line a.b, Main (both
    // TAB-separated) gives name Main and Url a.b.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> values = lines[i].split('\t');
        TProfile profile;
        // Values past the header's columns are ignored; a short line leaves the missing fields
        // empty, and values longer than FieldLength are cut rather than refused.
        for (qsizetype c = 0; c < values.size() && c < columns.size(); ++c) {
            const QString value = FromCp1251(values[c]).left(FieldLength);
            if (columns[c] == Column::Name)
                profile.name = value;
            else if (columns[c] == Column::Url)
                profile.Url = value;
        }
        result.append(profile);
    }
    return result;
}

QByteArray TProfileList::Serialize(const QList<TProfile>& profiles)
{
    // The header is always name then Url, whatever order the file was read with.
    QByteArray bytes = QByteArray(kName.data(), kName.size()) + '\t' + QByteArray(kUrl.data(), kUrl.size()) + "\r\n";
    for (const TProfile& p : profiles) {
        Validate(p);
        bytes += ToCp1251(p.name) + '\t' + ToCp1251(p.Url) + "\r\n";
    }
    return bytes;
}

void TProfileList::Validate(const TProfile& profile)
{
    ValidateValue(profile.name, kName);
    ValidateValue(profile.Url, kUrl);
}

int TProfileList::IndexOf(const QString& name) const
{
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        if (profiles[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

}  // namespace velmar
