#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmar {

// Turns SIGTERM and SIGINT (a desktop logout, a service stop, Ctrl-C) into Requested() in
// the main thread, so the run can end in order: a load is cancelled and rolled back, the
// temporary directory removed and the end logged. With QuitLoop the message loop ends too
// (the desktop program), and every open dialog's loop with it. A second signal ends the
// process at once: whatever transaction is open dies with its connection. One per process.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    enum class TMode { QuitLoop, NotifyOnly };

    explicit TTerminationSignals(TMode mode = TMode::QuitLoop, QObject* parent = nullptr);
    ~TTerminationSignals() override;

    bool Received() const { return received_; }

Q_SIGNALS:
    void Requested();

private:
    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};

}  // namespace velmar
