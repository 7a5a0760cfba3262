#include "desk/fileexistence.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace velmar {

void TFileExistence::Check(const QStringList& paths)
{
    const int round = ++round_;
    missing_.clear();
    QPointer<TFileExistence> self(this);
    QThreadPool::globalInstance()->start([self, round, paths] {
        QSet<QString> missing;
        for (const QString& path : paths) {
            if (!path.trimmed().isEmpty() && !QFileInfo::exists(path.trimmed()))
                missing.insert(path);
        }
        // The answer is handed over in the main thread, where the object may be gone.
        QMetaObject::invokeMethod(qApp, [self, round, missing] {
            if (!self || self->round_ != round)
                return;
            self->missing_ = missing;
            Q_EMIT self->Checked();
        });
    });
}

}  // namespace velmar
