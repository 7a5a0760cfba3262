/*
 * Builds the main window around a TDbSession: a file menu with the database-selection command,
 * three status panels, and hooks into the session's keep-alive. Session signals and the keep-alive
 * callbacks write the connection state into the last panel. They can also close the other
 * top-level windows, or offer a reconnect that either runs database selection again or closes
 * every window. An application-wide event filter re-arms a zero-interval single-shot timer whose
 * timeout calls the keep-alive's Idle.
 */
#include "app/ui/mainform.h"

#include "app/config.h"
#include "app/dbsession.h"
#include "app/offerreconnect.h"
#include "app/operatorprompts.h"
#include "columns/stringprocessor.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

namespace velmar {

TMainForm::TMainForm(TDbSession& session, QWidget* parent) : QMainWindow(parent), session_(session)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Velmar 5.4"));

    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
    QAction* cmSelectDB = fileMenu->addAction(QStringLiteral("Выбор базы данных..."));
    cmSelectDB->setObjectName(QStringLiteral("cmSelectDB"));
    connect(cmSelectDB, &QAction::triggered, this, &TMainForm::SelectDatabase);

    // These are minimum widths, one per panel in the order the panels are added; the third panel
    // shows the connection state.
    constexpr std::array<int, 3> widths{250, 200, 50};
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(panel);
        statusPanels_[i] = panel;
    }

    connect(&session_, &TDbSession::ConnectionOpened, this,
            [this] { ShowConnectionState(QStringLiteral("Подключено")); });
    connect(&session_, &TDbSession::ConnectionClosed, this,
            [this] { ShowConnectionState(QStringLiteral("Отключено")); });

    TKeepAlive& keepAlive = session_.KeepAlive();
    // Both callbacks capture this window, which is why the destructor resets them to null.
    keepAlive.CloseForms = [this] { CloseOtherForms(); };
    keepAlive.OfferReconnect = [this] {
        OfferReconnect([this] { SelectDatabase(); }, [] { QApplication::closeAllWindows(); },
                       reconnectTimeoutMs_);
    };

    // The idle hook: every event re-arms a zero-time timer, which fires once the events
    // waiting have been handled, as an idle event would.
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(0);
    connect(&idleTimer_, &QTimer::timeout, this, [this] { session_.KeepAlive().Idle(); });
    // Installed on the application, so events of every widget and object feed the idle hook, not
    // only this window's.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm()
{
    TKeepAlive& keepAlive = session_.KeepAlive();
    keepAlive.CloseForms = nullptr;
    keepAlive.OfferReconnect = nullptr;
}

void TMainForm::Open()
{
    Config().Load();
    // The cleanup's special symbols come from the settings just read.
    TStringProcessor::Rebuild(Config().SpecSymbols);
    if (!session_.OpenSession())
        ShowConnectionState(QStringLiteral("Отключено"));
    ShowConnectionState(ServerTypeName(session_.ServerType));
    // The notice is shown in a box given a 10000 ms timeout, so an unattended run does not stay
    // stuck on it.
    if (TakeAutoCloseNotice())
        ShowMessageBoxTimeout(AutoCloseNoticeText(), QStringLiteral("Velmar 5.4"),
                              mb::Ok | mb::IconInformation, 10000);
}

void TMainForm::cmSelectDBExecute()
{
    // A dialog that is set and then declined leaves the current connection as it is. Without a
    // dialog, the session closes and reopens with the profile it already has.
    if (profileDialog_ && !profileDialog_())
        return;
    session_.CloseConnection();
    if (session_.OpenSession())
        ShowConnectionState(ServerTypeName(session_.ServerType));
}

void TMainForm::SelectDatabase()
{
    // Called from the event loop, where nothing may escape.
    try {
        cmSelectDBExecute();
    } catch (const std::exception& e) {
        ShowUnhandledError(e);
    }
}

void TMainForm::ShowUnhandledError(const std::exception& e)
{
    OperatorPrompts().MessageBox(QString::fromUtf8(e.what()), QStringLiteral("Velmar"),
                                 mb::Ok | mb::IconError, 0);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The timer's own events do not re-arm it, or its timeout would start it again and Idle would
    // run without end. An active timer is left running, so it still fires once the queue drains.
    if (watched != &idleTimer_ && !idleTimer_.isActive())
        idleTimer_.start();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ShowConnectionState(const QString& text)
{
    // The last of the three panels holds the connection state.
    statusPanels_[2]->setText(text);
}

void TMainForm::CloseOtherForms()
{
    // Only visible top-level windows are closed; hidden ones are left as they are.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
}

}  // namespace velmar
