#pragma once

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <functional>

class QLabel;

namespace velmar {

class TDbSession;

// The main window: the connection state in its status bar, the idle hook that keeps the
// connection alive, and "Выбор базы данных...".
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TDbSession& session, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The creation after a confirmed profile dialog: settings, the session, the status bar,
    // the notice of a run that ended itself. A failing "SET AUTOCOMMIT=1" throws TDbError.
    void Open();

    // The profile dialog of "Выбор базы данных..."; true when confirmed. Without one the
    // command reconnects to the profile already chosen.
    void SetProfileDialog(std::function<bool()> dialog) { profileDialog_ = std::move(dialog); }
    // How long the reconnect question and its dialogs may stay open before the run ends.
    void SetReconnectTimeout(int ms) { reconnectTimeoutMs_ = ms; }

    // "Выбор базы данных...".
    void cmSelectDBExecute();

    // The message box of an error that no step handled: caption "Velmar", the error text.
    static void ShowUnhandledError(const std::exception& e);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SelectDatabase();
    void ShowConnectionState(const QString& text);
    void CloseOtherForms();

    TDbSession& session_;
    std::array<QLabel*, 3> statusPanels_{};
    QTimer idleTimer_;
    std::function<bool()> profileDialog_;
    int reconnectTimeoutMs_ = 30000;
};

}  // namespace velmar
