/*
 * A small stay-on-top tool window holding one raised, centred label. SetText and Text pass
 * straight through to the label, and ShowNow sizes, centres and shows the window.
 */
#include "widgets/statusform.h"

#include "widgets/windowplacement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace velmar {

TfrmStatus::TfrmStatus(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmStatus"));
    setWindowTitle(QStringLiteral("Сообщение"));
    // Showing the window does not take focus from the window the operator is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    panel_ = new QLabel(this);
    panel_->setObjectName(QStringLiteral("Panel1"));
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_->setAlignment(Qt::AlignCenter);
    panel_->setMinimumSize(320, 48);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(panel_);
}

void TfrmStatus::SetText(const QString& text)
{
    panel_->setText(text);
}

QString TfrmStatus::Text() const
{
    return panel_->text();
}

void TfrmStatus::ShowNow()
{
    adjustSize();
    CentreOnScreen(this);
    show();
    // Lets the window paint before the caller's long operation keeps the event loop busy.
    QCoreApplication::processEvents();
}

}  // namespace velmar
