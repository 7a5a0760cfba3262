/*
 * Builds the load progress window as three stacked pages (progress, warning, merge) above a
 * Cancel/Continue button row, and serves the progress-view calls an operation makes. Most of those
 * calls go through InGuiThread, so a worker thread blocks until the widget change has been made in
 * the window's thread. SetFileName and HideFileLabels touch the widgets directly, with no
 * hand-off. The operator's answers are only left in CancelRequested and ContinueRequested for the
 * operation to read. showEvent resets both flags and disables the main window; closeEvent enables
 * it again, but only after the owner has lifted the close guard.
 */
#include "loading/ui/progresswindow.h"

#include "base/appglobals.h"
#include "base/utils.h"
#include "widgets/windowplacement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace velmar {

namespace {

// The values are stack indexes, in the order the constructor adds the pages: main, error, then
// merge.
enum Page { kMainPage = 0, kErrorPage = 1, kMergePage = 2 };

// The label is owned by parent and carries an object name, so Qt's lookups by name can find it.
QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

// The flags give a title bar and a minimise button but no close or maximise button, and the fixed
// size set at the end stops resizing.
TProcessRepForm::TProcessRepForm(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowMinimizeButtonHint),
      mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("ProcessRepForm"));
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Загрузка прайс-листа"));

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl"));

    // The pages are built without a parent; each becomes a child of pages_ when it is added
    // further down.
    auto* main = new QWidget;
    main->setObjectName(QStringLiteral("main"));
    animation_ = new QProgressBar(main);
    animation_->setObjectName(QStringLiteral("Animate1"));
    animation_->setTextVisible(false);
    animation_->setMaximumHeight(12);
    lblPricelistName_ = NamedLabel("lblPricelistName", QString(), main);
    QFont bold = lblPricelistName_->font();
    bold.setBold(true);
    lblPricelistName_->setFont(bold);
    label1_ = NamedLabel("Label1", QStringLiteral("Файл:"), main);
    lblFileName_ = NamedLabel("lblFileName", QString(), main);
    label2_ = NamedLabel("Label2", QStringLiteral("Таблица (лист):"), main);
    lblTableName_ = NamedLabel("lblTableName", QString(), main);
    lblTime_ = NamedLabel("lblTime", QString(), main);
    lblVsego_ = NamedLabel("lblVsego", QStringLiteral("Загрузка данных..."), main);
    gauge_ = new QProgressBar(main);
    gauge_->setObjectName(QStringLiteral("CGauge"));
    // Starts as a percentage scale; SetProgress replaces the maximum with whatever maximum the
    // operation passes.
    gauge_->setRange(0, 100);
    gauge_->setValue(0);
    auto* mainLayout = new QVBoxLayout(main);
    mainLayout->addWidget(animation_);
    mainLayout->addWidget(lblPricelistName_);
    // Each pair puts a caption and its value on one row; stretch factor 1 gives the value all the
    // spare width.
    for (auto [caption, value] : {std::pair{label1_, lblFileName_}, std::pair{label2_, lblTableName_}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(caption);
        row->addWidget(value, 1);
        mainLayout->addLayout(row);
    }
    mainLayout->addWidget(lblTime_);
    mainLayout->addWidget(lblVsego_);
    mainLayout->addWidget(gauge_);
    mainLayout->addStretch();

    auto* error = new QWidget;
    error->setObjectName(QStringLiteral("error"));
    lblAttention_ = NamedLabel("lblAttention", QStringLiteral("Предупреждение !"), error);
    lblAttention_->setFont(bold);
    lblAttention_->setStyleSheet(QStringLiteral("color: red"));
    lblError_ = NamedLabel("lblError", QString(), error);
    lblError_->setWordWrap(true);
    // With word wrap and a fixed size, a long warning wraps inside the label instead of widening
    // the 433×271 page.
    lblError_->setFixedSize(377, 65);
    auto* errorLayout = new QVBoxLayout(error);
    errorLayout->addWidget(lblAttention_);
    errorLayout->addWidget(lblError_);
    errorLayout->addStretch();

    // Left empty here; MergePage hands it out for the producer merge to fill.
    mergePage_ = new QWidget;
    mergePage_->setObjectName(QStringLiteral("sliyanie"));

    pages_->addWidget(main);
    pages_->addWidget(error);
    pages_->addWidget(mergePage_);

    cancelBtn_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    // Escape reaches Cancel through this shortcut even though the window, not the button, holds
    // the focus.
    cancelBtn_->setShortcut(QKeySequence(Qt::Key_Escape));
    continueBtn_ = new QPushButton(QStringLiteral("Продолжить"), this);
    continueBtn_->setObjectName(QStringLiteral("ContinueBtn"));
    continueBtn_->setDefault(true);
    connect(cancelBtn_, &QPushButton::clicked, this, &TProcessRepForm::Cancel);
    // Continue only raises the flag; changing the page or hiding the button is left to the
    // operation that reads it.
    connect(continueBtn_, &QPushButton::clicked, this, [this] { ContinueRequested = true; });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(continueBtn_);
    buttons->addWidget(cancelBtn_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    timer1_ = new QTimer(this);
    timer1_->setInterval(1000);
    connect(timer1_, &QTimer::timeout, this, &TProcessRepForm::UpdateTime);
    timer1_->start();
    attentionTimer_ = new QTimer(this);
    attentionTimer_->setInterval(500);
    // Toggles the warning label every 500 ms, but only while the error page is current, which
    // makes it blink.
    connect(attentionTimer_, &QTimer::timeout, this, [this] {
        if (pages_->currentIndex() == kErrorPage)
            lblAttention_->setVisible(!lblAttention_->isVisible());
    });
    attentionTimer_->start();

    // Continue appears only on pages whose ShowPage call passes continueVisible = true.
    continueBtn_->hide();
    setFixedSize(433, 271);
}

// A blocking queued call made from the window's own thread would wait on itself, so code already
// in that thread runs fn directly. The lambdas copy their text, so the worker's strings need not
// outlive the hand-off.
template <typename Fn>
void TProcessRepForm::InGuiThread(Fn fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void TProcessRepForm::ShowPage(int index, int width, int height, bool continueVisible)
{
    pages_->setCurrentIndex(index);
    continueBtn_->setVisible(continueVisible);
    // Centred again only when the size changes, so that a taller page cannot push the
    // buttons off the screen; otherwise the window stays where the operator moved it.
    if (size() == QSize(width, height))
        return;
    setFixedSize(width, height);
    CentreOnScreen(this);
}

void TProcessRepForm::ShowMainPage()
{
    InGuiThread([this] { ShowPage(kMainPage, 433, 271, false); });
}

void TProcessRepForm::ShowErrorPage(const QString& text)
{
    InGuiThread([this, text] {
        lblError_->setText(text);
        ShowPage(kErrorPage, 433, 271, true);
    });
}

void TProcessRepForm::ShowMergePage()
{
    InGuiThread([this] {
        // The merge page is 504×440 rather than the usual 433×271, so switching to it resizes and
        // re-centres the window. Switching back to the main or error page does the same a second
        // time.
        ShowPage(kMergePage, 504, 440, true);
        continueBtn_->setFocus();
    });
}

void TProcessRepForm::SetProgress(int maximum, int position)
{
    InGuiThread([this, maximum, position] {
        gauge_->setMaximum(maximum);
        gauge_->setValue(position);
    });
}

void TProcessRepForm::ShowProgressBar(bool visible)
{
    InGuiThread([this, visible] { gauge_->setVisible(visible); });
}

void TProcessRepForm::SetStage(const QString& text)
{
    InGuiThread([this, text] { lblVsego_->setText(text); });
}

void TProcessRepForm::SetTableName(const QString& text)
{
    InGuiThread([this, text] { lblTableName_->setText(text); });
}

void TProcessRepForm::SetPricelistName(const QString& text)
{
    InGuiThread([this, text] { lblPricelistName_->setText(text); });
}

// No InGuiThread hand-off: call it from the window's thread.
void TProcessRepForm::SetFileName(const QString& text)
{
    lblFileName_->setText(text);
}

void TProcessRepForm::HideFileLabels()
{
    label1_->hide();
    label2_->hide();
}

QWidget* TProcessRepForm::MergePage() const
{
    return mergePage_;
}

// This yields "main", "error" or "sliyanie", the names the constructor gave the pages.
QString TProcessRepForm::ActivePageName() const
{
    return pages_->currentWidget()->objectName();
}

void TProcessRepForm::UpdateTime()
{
    // The time elapsed since showEvent stored startTime_, in milliseconds, and formatted by
    // TimeOfDayText; the timer refreshes it once a second.
    lblTime_->setText(QStringLiteral("Время: ") + TimeOfDayText(startTime_.msecsTo(QDateTime::currentDateTime())));
}

void TProcessRepForm::Cancel()
{
    // Nothing stops here; the running operation has to notice the flag. Under automation,
    // runInProgress is also cleared.
    CancelRequested = true;
    lblVsego_->setText(QStringLiteral("Отмена операции..."));
    if (App().automation)
        App().automation->runInProgress = false;
}

void TProcessRepForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example a restore after minimising.
    // Only a show made by the program resets the flags, the clock and the page.
    if (event->spontaneous())
        return;
    if (mainWindow_)
        mainWindow_->setEnabled(false);
    setEnabled(true);
    ShowMainPage();
    CentreOnScreen(this);
    CancelRequested = false;
    ContinueRequested = false;
    startTime_ = QDateTime::currentDateTime();
    lblTime_->setText(QStringLiteral("Время: ") + TimeOfDayText(0));
    // A 0..0 range turns the bar into a busy indicator; closeEvent stops it with 0..1.
    animation_->setRange(0, 0);
    // Focus on the window itself: a key pressed by chance must not cancel a load.
    setFocus();
}

std::function<void()> TProcessRepForm::Closer(TProcessRepForm* form)
{
    // The lambda keeps a raw pointer to the form, so it must run while the form still exists.
    // processEvents lets the close's events be handled before deleteLater schedules the deletion.
    return [form] {
        form->SetCloseGuard(false);
        form->close();
        QCoreApplication::processEvents();
        form->deleteLater();
    };
}

void TProcessRepForm::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the default button while it is shown.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && continueBtn_->isVisible()) {
        continueBtn_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TProcessRepForm::closeEvent(QCloseEvent* event)
{
    // The guard starts out true, so every close is refused, from the keyboard or from the window
    // system, until SetCloseGuard(false) is called.
    if (closeGuard_) {
        event->ignore();
        return;
    }
    if (mainWindow_)
        mainWindow_->setEnabled(true);
    animation_->setRange(0, 1);
    QWidget::closeEvent(event);
}

void TProcessRepForm::changeEvent(QEvent* event)
{
    // Minimising the progress window minimises the whole program, and restoring it restores
    // the program.
    if (event->type() == QEvent::WindowStateChange && mainWindow_) {
        const bool minimized = windowState() & Qt::WindowMinimized;
        const bool mainMinimized = mainWindow_->windowState() & Qt::WindowMinimized;
        // The main window is changed only when the two states differ, so the change it causes does
        // not bounce back here.
        if (minimized && !mainMinimized)
            mainWindow_->showMinimized();
        else if (!minimized && mainMinimized)
            mainWindow_->showNormal();
    }
    QWidget::changeEvent(event);
}

}  // namespace velmar
