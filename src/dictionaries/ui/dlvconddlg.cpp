/*
 * Lists delivery conditions in key order, with the weight price formatted for display. The current
 * row's wording is shown in a read-only box below the grid and refreshed whenever the data set's
 * current row changes. Deletion goes through GuardedDelete, and the record dialog binds the name,
 * the wording and a decimal weight price.
 */
#include "dictionaries/ui/dlvconddlg.h"

#include "db/dataset.h"
#include "dictionaries/dictionaryrules.h"
#include "widgets/datasetmodel.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

// Prints four decimals, then strips trailing zeros and a bare point before using the locale's
// separator. For example, 2.5 becomes "2.5000", then "2.5", shown as "2,5" under a comma locale; 3
// ends as "3"; NULL stays empty.
QString WeightPriceText(const QVariant& value)
{
    if (value.isNull())
        return {};
    QString text = QString::number(value.toString().toDouble(), 'f', 4);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.replace(u'.', QLocale().decimalPoint());
}

TDlvCondDlg::TDlvCondDlg(TDbConnection& connection, QWidget* parent) : TBaseSpravDlg(connection, parent)
{
    setWindowTitle(u"Условия поставки"_s);
    set_ = new TDataSet(connection, u"qryTable1"_s, this);
    set_->SetSql(u"select * from delivery_conditions\norder by dlv_id"_s);
    set_->SetKey(u"delivery_conditions"_s, u"dlv_id"_s);
    SetMainQuery(set_, {{u"name"_s, u"Наименование"_s, 300},
                        {u"dlv_weight_tax"_s, u"Цена за вес"_s, 100, TGridColumn::TKind::Text, WeightPriceText}});
    Body()->addWidget(new QLabel(u"Формулировка условия:"_s, this));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(u"dlv_text"_s);
    text_->setReadOnly(true);
    text_->setFixedHeight(90);
    Body()->addWidget(text_);
    // The box holds no binding of its own; it follows the grid only through this signal.
    connect(set_, &TDataSet::CurrentChanged, this, [this] { text_->setPlainText(set_->Text(u"dlv_text"_s)); });
}

void TDlvCondDlg::cmDelExecute()
{
    GuardedDelete(TDictionary::DeliveryConditions, u"dlv_id"_s);
}

std::unique_ptr<TNewForm> TDlvCondDlg::CreateRecordDialog(QTableView*)
{
    return std::make_unique<TNewDlvCondDlg>(this);
}

QString TDlvCondDlg::GetKeyField(QTableView*)
{
    return u"dlv_id"_s;
}

QString TDlvCondDlg::GetDisplayField(QTableView*)
{
    return u"name"_s;
}

TNewDlvCondDlg::TNewDlvCondDlg(QWidget* parent) : TNewForm(parent)
{
    setWindowTitle(u"Условие поставки"_s);
    AddText(u"Наименование:"_s, u"name"_s, 50);
    AddMemo(u"Формулировка условия:"_s, u"dlv_text"_s);
    AddNumber(u"Цена за вес:"_s, u"dlv_weight_tax"_s, numberfield::Decimal(u"Цена за вес"_s, 15, 4, false));
}

}  // namespace velmar
