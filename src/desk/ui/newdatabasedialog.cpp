/*
 * Builds a fixed-size dialog with two line edits filled from a profile, each limited to
 * TProfileList::FieldLength characters, and an OK button that UpdateEnabled keeps disabled while
 * either field is blank after trimming. Both textChanged signals feed UpdateEnabled. Profile
 * returns the current text of both fields.
 */
#include "desk/ui/newdatabasedialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmar {

TNewDatabaseDlg::TNewDatabaseDlg(const TProfile& profile, QWidget* parent)
    : QDialog(parent), name_(new QLineEdit(profile.name)), url_(new QLineEdit(profile.Url))
{
    setWindowTitle(QStringLiteral("Подключение"));
    name_->setObjectName(QStringLiteral("nameEdit"));
    url_->setObjectName(QStringLiteral("urlEdit"));
    name_->setMaxLength(TProfileList::FieldLength);
    url_->setMaxLength(TProfileList::FieldLength);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование:"), name_);
    form->addRow(QStringLiteral("URL сайта:"), url_);
    name_->setMinimumWidth(260);

    auto* buttons = new QDialogButtonBox;
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("okButton"));
    ok_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(name_, &QLineEdit::textChanged, this, &TNewDatabaseDlg::UpdateEnabled);
    connect(url_, &QLineEdit::textChanged, this, &TNewDatabaseDlg::UpdateEnabled);
    // This call is needed because no textChanged signal fires for the text given in the
    // constructor. A profile with an empty field opens with OK disabled.
    UpdateEnabled();
}

TProfile TNewDatabaseDlg::Profile() const
{
    // Only the OK check trims, so " a " enables OK but comes back here with its blanks.
    return {name_->text(), url_->text()};
}

void TNewDatabaseDlg::UpdateEnabled()
{
    ok_->setEnabled(!name_->text().trimmed().isEmpty() && !url_->text().trimmed().isEmpty());
}

}  // namespace velmar
