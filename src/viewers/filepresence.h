#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace velmar {

// Which of a list's files are missing, found out in a thread of its own with a deadline: a
// file whose check has not answered by then (a dead network mount) counts as missing, and
// the window that asked never waits for it. Each Check starts a new round; answers of
// earlier rounds are dropped.
class TFilePresence : public QObject {
    Q_OBJECT
public:
    explicit TFilePresence(QObject* parent = nullptr);
    ~TFilePresence() override;

    void Check(const QStringList& paths, int timeoutMs = 2000);
    bool IsMissing(const QString& path) const { return missing_.contains(path); }
    bool Answered() const { return answered_; }

Q_SIGNALS:
    // Once per round: every file answered, or the deadline passed.
    void Checked();

private:
    struct TRound;
    void Finish();

    std::shared_ptr<TRound> round_;
    QSet<QString> missing_;
    QTimer deadline_;
    bool answered_ = false;
};

}  // namespace velmar
