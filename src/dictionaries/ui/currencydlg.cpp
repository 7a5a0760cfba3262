/*
 * Lists the currencies by name with two calculated columns, the rounding step's text and a preview
 * of a price with its sign, and edits one row in a dialog whose combo boxes are filled and read by
 * hand in Load and Store. On OK the rounding step is taken from the list by index or, for the
 * custom entry, parsed from the extra edit. CheckInput runs the same parse first, so a bad custom
 * number keeps the dialog open.
 */
#include "dictionaries/ui/currencydlg.h"

#include "db/dataset.h"
#include "dictionaries/currencyrounding.h"
#include "widgets/datasetmodel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// The one parsing rule for the custom rounding step, used by both CheckInput and Store, so text
// that passes the check is the text that gets stored.
const TNumberField RoundPriceField{u"Округление"_s, 0, 32767, 0, false};

}  // namespace

TCurrencyDlg::TCurrencyDlg(TDbConnection& connection, QWidget* parent) : TBaseSpravDlg(connection, parent)
{
    setWindowTitle(u"Валюты"_s);
    resize(800, 420);
    set_ = new TDataSet(connection, u"qryTable1"_s, this);
    set_->SetSql(u"select * from currencies\norder by name"_s);
    set_->SetKey(u"currencies"_s, u"id"_s);
    set_->AddCalculatedField(u"round_calc"_s, [](const TDataSet::TRowReader& row) {
        // round_price is turned into its list index and that entry's text is shown, so the grid
        // uses the same wording as the dialog's rounding combo.
        return QVariant(rounding::Texts().at(rounding::IndexOf(row(u"round_price"_s).toInt())));
    });
    set_->AddCalculatedField(u"preview"_s, [](const TDataSet::TRowReader& row) {
        return QVariant(CurrencyPreview(row(u"position"_s).toInt(), row(u"html_sign"_s).toString(),
                                        row(u"round_price"_s).toInt()));
    });
    // In the position column, 1 reads as right and any other value as left, the same split Load
    // uses for the combo index.
    SetMainQuery(set_, {
                           {u"name"_s, u"Наименование"_s, 150},
                           {u"position"_s, u"Позиция"_s, 70, TGridColumn::TKind::Text,
                            [](const QVariant& v) { return v.toInt() == 1 ? u"Справа"_s : u"Слева"_s; }},
                           {u"native"_s, u"По умолчанию"_s, 95, TGridColumn::TKind::Check},
                           {u"html_sign"_s, u"Значок"_s, 70},
                           {u"round_calc"_s, u"Округление"_s, 130},
                           {u"preview"_s, u"Представление валюты"_s, 150},
                       });
}

void TCurrencyDlg::InitNewRecord(TDataSet& set)
{
    // New rows start with the sign on the left and not marked native, so Load shows combo index 0
    // for position.
    set.SetValue(u"position"_s, u"0"_s);
    set.SetValue(u"native"_s, u"0"_s);
}

std::unique_ptr<TNewForm> TCurrencyDlg::CreateRecordDialog(QTableView*)
{
    return std::make_unique<TNewCurrencyDlg>(this);
}

QString TCurrencyDlg::GetKeyField(QTableView*)
{
    return u"id"_s;
}

QString TCurrencyDlg::GetDisplayField(QTableView*)
{
    return u"name"_s;
}

TNewCurrencyDlg::TNewCurrencyDlg(QWidget* parent) : TNewForm(parent)
{
    setWindowTitle(u"Редакция валюты"_s);
    name_ = AddText(u"Наименование:"_s, u"name"_s, 50);
    position_ = new QComboBox(this);
    position_->setObjectName(u"position"_s);
    position_->addItems({u"Слева"_s, u"Справа"_s});
    Form()->addRow(u"Позиция:"_s, position_);
    sign_ = new QComboBox(this);
    sign_->setObjectName(u"html_sign"_s);
    sign_->setEditable(true);
    sign_->addItems({u"$"_s, u"р."_s, u"&euro;"_s});
    sign_->lineEdit()->setMaxLength(10);
    Form()->addRow(u"Обозначение"_s, sign_);
    rounding_ = new QComboBox(this);
    rounding_->setObjectName(u"rounding"_s);
    rounding_->addItems(rounding::Texts());
    roundPrice_ = new QLineEdit(this);
    roundPrice_->setObjectName(u"round_price"_s);
    roundPrice_->setMaximumWidth(80);
    auto* row = new QHBoxLayout;
    row->addWidget(rounding_, 1);
    row->addWidget(roundPrice_);
    Form()->addRow(u"Округление"_s, row);
    // Typing a name and changing the rounding entry both re-run UpdateState; the first call leaves
    // OK disabled until a name is typed.
    connect(rounding_, &QComboBox::currentIndexChanged, this, &TNewCurrencyDlg::UpdateState);
    connect(name_, &QLineEdit::textChanged, this, &TNewCurrencyDlg::UpdateState);
    UpdateState();
}

void TNewCurrencyDlg::Load(const TDataSet& set)
{
    TNewForm::Load(set);
    position_->setCurrentIndex(set.Value(u"position"_s).toInt() == 1 ? 1 : 0);
    sign_->setEditText(set.Value(u"html_sign"_s).toString());
    // The custom edit gets the stored step even when a listed entry is shown, so switching to the
    // custom entry starts from the current number.
    const int price = set.Value(u"round_price"_s).toInt();
    rounding_->setCurrentIndex(rounding::IndexOf(price));
    roundPrice_->setText(QString::number(price));
    // Called again because setting an unchanged index emits no change signal, and the custom
    // edit's visibility must still follow the loaded entry.
    UpdateState();
}

void TNewCurrencyDlg::Store(TDataSet& set)
{
    TNewForm::Store(set);
    // Position is written as the combo index: 0 for left, 1 for right.
    set.SetValue(u"position"_s, QString::number(position_->currentIndex()));
    set.SetValue(u"html_sign"_s, sign_->currentText());
    const int index = rounding_->currentIndex();
    // A listed step is written as PriceOf's number; only the custom entry reads the edit, and
    // there ParseNumberField may throw TError.
    set.SetValue(u"round_price"_s, index == rounding::CustomIndex ? ParseNumberField(roundPrice_->text(), RoundPriceField)
                                                                  : QVariant(QString::number(rounding::PriceOf(index))));
}

void TNewCurrencyDlg::CheckInput()
{
    TNewForm::CheckInput();
    // The custom step is checked only when that entry is chosen; a throw here reaches accept and
    // keeps the dialog open.
    if (rounding_->currentIndex() == rounding::CustomIndex)
        ParseNumberField(roundPrice_->text(), RoundPriceField);
}

void TNewCurrencyDlg::UpdateState()
{
    roundPrice_->setVisible(rounding_->currentIndex() == rounding::CustomIndex);
    // A name of only spaces still leaves OK disabled.
    OkBtn()->setEnabled(!name_->text().trimmed().isEmpty() && !position_->currentText().trimmed().isEmpty());
}

}  // namespace velmar
