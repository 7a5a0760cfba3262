#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>

namespace velmar {

// Which files of a list are missing, found out in a worker thread: a file on a dead network
// mount must not hold up the window that asks. Each Check starts a new round; answers of
// earlier rounds are dropped.
class TFileExistence : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void Check(const QStringList& paths);
    // False until the round has answered.
    bool IsMissing(const QString& path) const { return missing_.contains(path); }

Q_SIGNALS:
    void Checked();

private:
    int round_ = 0;
    QSet<QString> missing_;
};

}  // namespace velmar
