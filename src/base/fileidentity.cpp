/*
 * Computes and compares file identities. OfFiles feeds each existing path to a
 * TFileIdentityBuilder, which sums the sizes and keeps the latest modification time; a missing
 * part returns the unknown identity.
 */
#include "base/fileidentity.h"

#include <QFileInfo>

namespace velmar {

TFileIdentity TFileIdentity::OfFiles(const QStringList& paths)
{
    TFileIdentityBuilder parts;
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path))
            return {};
        parts.AddFile(path);
    }
    TFileIdentity now = parts.Result();
    // No bytes were fed to the builder, so its hash means nothing and is cleared; Difference then
    // compares only size and time.
    now.hash.clear();
    return now;
}

QString TFileIdentity::Difference(const TFileIdentity& other) const
{
    QStringList what;
    if (size != other.size)
        what << QStringLiteral("размер");
    if (modifiedMs != other.modifiedMs)
        what << QStringLiteral("время изменения");
    if (!hash.isEmpty() && !other.hash.isEmpty() && hash != other.hash)
        what << QStringLiteral("содержимое");
    return what.join(QStringLiteral(", "));
}

void TFileIdentityBuilder::AddFile(const QString& path)
{
    const QFileInfo info(path);
    size_ += info.size();
    modifiedMs_ = qMax(modifiedMs_, info.lastModified().toMSecsSinceEpoch());
    any_ = true;
}

TFileIdentity TFileIdentityBuilder::Result() const
{
    if (!any_)
        return {};
    return {size_, modifiedMs_, QString::fromLatin1(hash_.result().toHex())};
}

}  // namespace velmar
