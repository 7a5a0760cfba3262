/*
 * Builds the text-format dialog: a fixed list of formats with the proposed one selected, framed by
 * two labels, a centred default OK button, and a single-shot timer that can accept the dialog
 * unattended. The chosen index starts as the proposed one and then follows the combo box.
 */
#include "sources/ui/txtformatdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmar {

TfrmTxtFormat::TfrmTxtFormat(const QStringList& formats, int proposed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), chosen_(proposed)
{
    setWindowTitle(QStringLiteral("Формат текстового файла"));
    auto* layout = new QVBoxLayout(this);
    auto* detected = new QLabel(QStringLiteral("Программа определила формат как текстовый файл с разделителем:"), this);
    layout->addWidget(detected);

    formats_ = new QComboBox(this);
    formats_->setObjectName(QStringLiteral("cbFormat"));
    formats_->setEditable(false);
    formats_->addItems(formats);
    // This runs before the connect below, so this first selection never reaches the handler;
    // chosen_ already holds proposed from the initializer.
    formats_->setCurrentIndex(proposed);
    layout->addWidget(formats_);
    connect(formats_, &QComboBox::currentIndexChanged, this, [this](int index) { chosen_ = index; });

    layout->addWidget(new QLabel(
        QStringLiteral("Вы можете принять этот формат или изменить его на любой другой из выпадающего списка."), this));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    closeTimer_ = new QTimer(this);
    closeTimer_->setSingleShot(true);
    // A timeout accepts the dialog just as OK does, so the run goes on with whatever is selected
    // at that moment.
    connect(closeTimer_, &QTimer::timeout, this, &QDialog::accept);
}

void TfrmTxtFormat::CloseAfter(int milliseconds)
{
    // A second call restarts the countdown with the new interval.
    closeTimer_->start(milliseconds);
}

}  // namespace velmar
