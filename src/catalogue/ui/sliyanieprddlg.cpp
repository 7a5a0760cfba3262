/*
 * Wraps a TSliyanieFrame with "Слить" and "Отмена" buttons in a fixed-size modal dialog. Run
 * refills the frame from the database and only then hands it the OK button. The button's first
 * state therefore reflects the freshly emptied pair list. After exec the caller reads the pairs
 * through Frame().
 */
#include "catalogue/ui/sliyanieprddlg.h"

#include "catalogue/ui/sliyanieframe.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

TSliyaniePrdDlg::TSliyaniePrdDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"SliyaniePrdDlg"_s);
    setWindowTitle(u"Слияние производителей"_s);
    frame_ = new TSliyanieFrame(this);
    okBtn_ = new QPushButton(u"Слить"_s, this);
    okBtn_->setObjectName(u"OkBtn"_s);
    okBtn_->setDefault(true);
    auto* cancelBtn = new QPushButton(u"Отмена"_s, this);
    cancelBtn->setObjectName(u"CancelBtn"_s);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame_);
    layout->addLayout(buttons);
    // A fixed border: the operator does not resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TSliyaniePrdDlg::Run(TDbConnection& connection, int preselected)
{
    frame_->FillMergeLists(connection, false, preselected);
    frame_->SetOkButton(okBtn_);
    const int result = exec();
    // Handles the events still pending after the modal loop ends, before returning to the caller.
    QCoreApplication::processEvents();
    return result;
}

}  // namespace velmar
