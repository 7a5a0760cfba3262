/*
 * Builds the generic record dialog: a form of captioned editors, each recorded in bindings_ with
 * its column name. Load and Store walk those bindings, choosing by editor type how a value is
 * shown and written back. accept runs CheckInput first, so any TError from a number parse shows a
 * box and leaves the dialog open.
 */
#include "dictionaries/ui/newform.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "widgets/windowplacement.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

TNewForm::TNewForm(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(form_);
    auto* buttons = new QDialogButtonBox(this);
    okBtn_ = buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole);
    okBtn_->setObjectName(u"OkBtn"_s);
    okBtn_->setDefault(true);
    cancelBtn_ = buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    cancelBtn_->setObjectName(u"CancelBtn"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &TNewForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TNewForm::reject);
    layout->addWidget(buttons);
    // A fixed size constraint makes the dialog fit its rows exactly.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLineEdit* TNewForm::AddText(const QString& caption, const QString& field, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(field);
    // A maxLength of 0 or less leaves the edit's length unlimited.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setMinimumWidth(260);
    form_->addRow(caption, edit);
    // A text binding carries no number rule, so Store writes the raw text.
    bindings_.push_back({field, edit, false, {}});
    return edit;
}

QLineEdit* TNewForm::AddNumber(const QString& caption, const QString& field, const TNumberField& number)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(field);
    form_->addRow(caption, edit);
    bindings_.push_back({field, edit, true, number});
    return edit;
}

QCheckBox* TNewForm::AddCheck(const QString& caption, const QString& field)
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(field);
    form_->addRow(box);
    bindings_.push_back({field, box, false, {}});
    return box;
}

QPlainTextEdit* TNewForm::AddMemo(const QString& caption, const QString& field)
{
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(field);
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(90);
    form_->addRow(caption, memo);
    bindings_.push_back({field, memo, false, {}});
    return memo;
}

void TNewForm::Load(const TDataSet& set)
{
    for (const TBinding& b : bindings_) {
        const QVariant value = set.Value(b.field);
        if (auto* edit = qobject_cast<QLineEdit*>(b.editor)) {
            QString text = value.toString();
            // Decimal fields are reformatted with a comma, e.g. "12.5000" shows as "12,5"; empty
            // text is left empty.
            if (b.number && b.numberField.decimals > 0 && !text.isEmpty())
                text = QString::number(text.toDouble(), 'g', 15).replace(u'.', u',');
            edit->setText(text);
        } else if (auto* box = qobject_cast<QCheckBox*>(b.editor)) {
            // A checkbox is ticked for any nonzero number; text that does not parse counts as 0.
            box->setChecked(value.toString().toDouble() != 0);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(b.editor)) {
            memo->setPlainText(value.toString());
        }
    }
}

void TNewForm::Store(TDataSet& set)
{
    for (const TBinding& b : bindings_) {
        if (auto* edit = qobject_cast<QLineEdit*>(b.editor)) {
            // Number fields go through ParseNumberField, which may throw; CheckInput has already
            // run the same parse on OK.
            set.SetValue(b.field, b.number ? ParseNumberField(edit->text(), b.numberField) : QVariant(edit->text()));
        } else if (auto* box = qobject_cast<QCheckBox*>(b.editor)) {
            // Stored as the text "1" or "0".
            set.SetValue(b.field, box->isChecked() ? u"1"_s : u"0"_s);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(b.editor)) {
            set.SetValue(b.field, memo->toPlainText());
        }
    }
}

void TNewForm::CheckInput()
{
    for (const TBinding& b : bindings_) {
        // Only number bindings are checked, and AddNumber always makes them line edits.
        if (b.number)
            ParseNumberField(qobject_cast<QLineEdit*>(b.editor)->text(), b.numberField);
    }
}

void TNewForm::accept()
{
    // A TError shows an error box and returns early, so the dialog stays open with its input.
    try {
        CheckInput();
    } catch (const TError& e) {
        ShowErrorBox(u"Ошибка! "_s, e.Message());
        return;
    }
    QDialog::accept();
}

void TNewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred after the base show, once the dialog has its fixed size.
    CentreOnScreen(this);
}

}  // namespace velmar
