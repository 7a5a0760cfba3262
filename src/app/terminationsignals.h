#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmar {

// Turns SIGTERM and SIGINT (a desktop logout, a service stop, Ctrl-C) into a normal end of
// the message loop, so the run still commits, removes its temporary directory and logs its
// end. Every open dialog's loop ends too. One per process.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    bool Received() const { return received_; }

private:
    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};

}  // namespace velmar
