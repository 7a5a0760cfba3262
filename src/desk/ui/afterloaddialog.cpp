/*
 * Builds and runs the question asked after a successful load: the load's figures, an optional
 * histogram and a held-load warning, with a true or false answer on whether to keep the load. One
 * viewer callback, kept in a function-local static and set through SetViewer, serves the show
 * button of every dialog. showEvent chooses between answering itself, with a one-second timer that
 * accepts, and waiting for the operator while the task bar button flashes. done stops both timers
 * and, outside a started run still in progress, stores the checkbox in the configuration. Ask is
 * the usual entry: it constructs and executes the dialog and maps Accepted to true.
 */
#include "desk/ui/afterloaddialog.h"

#include "base/appglobals.h"
#include "base/config.h"
#include "base/runcontext.h"
#include "loading/loadjob.h"
#include "widgets/pricehistogram.h"
#include "widgets/windowplacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace velmar {

namespace {

TAfterLoadDlg::TViewer& Viewer()
{
    // Function-local static, so the viewer exists on first use and is shared by every dialog; it
    // stays empty until SetViewer is called.
    static TAfterLoadDlg::TViewer viewer;
    return viewer;
}

bool AnswersItself()
{
    const TRunContext* automation = App().automation.get();
    // All three flags must be set, so a started run whose runInProgress was cleared by an earlier
    // operator-answered dialog shows the dialog to the operator again.
    return automation && automation->runStarted && automation->runInProgress && automation->automaticConfirmation;
}

}  // namespace

void TAfterLoadDlg::SetViewer(TViewer viewer)
{
    Viewer() = std::move(viewer);
}

TAfterLoadDlg::TAfterLoadDlg(const TAfterLoadQuestion& question, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      listTable_(question.listTable),
      listId_(question.listId)
{
    setObjectName(QStringLiteral("AfterLoadDlg"));
    setWindowTitle(TLoadJob::AfterLoadCaption());

    auto* text = new QLabel(question.text, this);
    text->setObjectName(QStringLiteral("lblText"));
    // With no position text the label keeps a default caption but stays hidden.
    positions_ = new QLabel(question.positions.isEmpty() ? QStringLiteral("Позиций в прайсе/ в базе/новых: ")
                                                         : question.positions,
                            this);
    positions_->setObjectName(QStringLiteral("lblPositions"));
    positions_->setVisible(!question.positions.isEmpty());
    const TLoadFigures& figures = question.figures;
    auto* lines = new QLabel(figures.Lines().join(QLatin1Char('\n')), this);
    lines->setObjectName(QStringLiteral("lblFigures"));
    lines->setWordWrap(true);
    lines->setVisible(!figures.Lines().isEmpty());
    auto* held = new QLabel(figures.held, this);
    held->setObjectName(QStringLiteral("lblHeld"));
    held->setWordWrap(true);
    held->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
    held->setVisible(!figures.held.isEmpty());
    auto* histogram = new TPriceHistogram(this);
    histogram->SetBuckets(TLoadFigures::HistogramCaptions(), figures.histogram, figures.unchanged);
    // The histogram shows only when the figures have positions and at least one changed or
    // unchanged row; changed 0 and unchanged 0 hide it.
    histogram->setVisible(figures.positions && figures.changed + figures.unchanged > 0);

    showBtn_ = new QPushButton(QStringLiteral("Показать... (F3)"), this);
    showBtn_->setObjectName(QStringLiteral("ShowBtn"));
    showBtn_->setAutoDefault(false);
    // Enabled from whether a viewer is installed when the dialog is built; installing one later
    // does not enable an already built dialog.
    showBtn_->setEnabled(static_cast<bool>(Viewer()));
    saveBtn_ = new QPushButton(QStringLiteral("Сохранить (F2)"), this);
    saveBtn_->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // A held load is cancelled unless the operator decides to save it.
    defaultBtn_ = figures.held.isEmpty() ? saveBtn_ : cancelBtn;
    // Auto-default is off so Enter triggers only the chosen default, Save or, for a held load,
    // Cancel, and not whichever button has focus.
    for (QPushButton* button : {saveBtn_, cancelBtn}) {
        button->setAutoDefault(false);
        button->setDefault(button == defaultBtn_);
    }
    always_ = new QCheckBox(QStringLiteral("Всегда сохранять и не показывать это окно"), this);
    always_->setObjectName(QStringLiteral("cbAlways"));
    always_->setChecked(Config().ConfirmPriceLoad);

    connect(showBtn_, &QPushButton::clicked, this, &TAfterLoadDlg::Show);
    connect(saveBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The shortcuts click the buttons rather than calling the slots, so F3 does nothing while the
    // show button is disabled.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, showBtn_, &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, saveBtn_, &QPushButton::click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showBtn_);
    buttons->addStretch();
    buttons->addWidget(saveBtn_);
    buttons->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(positions_);
    layout->addWidget(lines);
    layout->addWidget(histogram);
    layout->addWidget(held);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->addWidget(always_);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // When the dialog answers itself it accepts one second after it is shown.
    autoOk_.setSingleShot(true);
    autoOk_.setInterval(1000);
    connect(&autoOk_, &QTimer::timeout, this, &QDialog::accept);
    // Until the operator comes to the dialog, its task bar button asks for attention.
    flash_.setInterval(750);
    // Every 750 ms while the dialog is not the active window it requests a 500 ms alert; the first
    // tick after activation stops the timer.
    connect(&flash_, &QTimer::timeout, this, [this] {
        if (isActiveWindow())
            flash_.stop();
        else
            QApplication::alert(this, 500);
    });
}

bool TAfterLoadDlg::Ask(const TAfterLoadQuestion& question, QWidget* parent)
{
    TAfterLoadDlg dialog(question, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TAfterLoadDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
    defaultBtn_->setFocus();
    // The self-answer is decided on each show, so the automation flags are read at that moment and
    // not at construction.
    if (AnswersItself()) {
        autoOk_.start();
        return;
    }
    // The operator answers: the run must not close itself after this load.
    if (TRunContext* automation = App().automation.get())
        automation->runInProgress = false;
    flash_.start();
}

void TAfterLoadDlg::Show()
{
    // Opening the viewer counts as attending to the dialog, so the flashing stops.
    flash_.stop();
    if (Viewer())
        Viewer()(this, listTable_, listId_);
}

void TAfterLoadDlg::done(int result)
{
    // Both timers stop whichever button, shortcut or timer ended the dialog, so neither fires
    // after the answer.
    flash_.stop();
    autoOk_.stop();
    const TRunContext* automation = App().automation.get();
    // showEvent clears runInProgress when the operator must answer, so an operator-answered dialog
    // still stores the checkbox; only a self-answered one leaves the setting untouched.
    if (!(automation && automation->runStarted && automation->runInProgress)) {
        Config().ConfirmPriceLoad = always_->isChecked();
        Config().Save();
    }
    QDialog::done(result);
}

}  // namespace velmar
