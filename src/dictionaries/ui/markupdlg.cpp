/*
 * Lists markups by name with their percent. Deletion goes through GuardedDelete under the markups
 * dictionary, and a name-and-percent dialog edits each row.
 */
#include "dictionaries/ui/markupdlg.h"

#include "db/dataset.h"
#include "dictionaries/dictionaryrules.h"
#include "widgets/datasetmodel.h"

namespace velmar {

using namespace Qt::StringLiterals;

TMarkupDlg::TMarkupDlg(TDbConnection& connection, QWidget* parent) : TBaseSpravDlg(connection, parent)
{
    setWindowTitle(u"Наценки"_s);
    auto* set = new TDataSet(connection, u"qryTable1"_s, this);
    set->SetSql(u"select * from markup\norder by name"_s);
    set->SetKey(u"markup"_s, u"markup_id"_s);
    SetMainQuery(set, {{u"name"_s, u"Наименование"_s, 300}, {u"percent"_s, u"Процент (%)"_s, 100}});
}

void TMarkupDlg::cmDelExecute()
{
    GuardedDelete(TDictionary::Markups, u"markup_id"_s);
}

std::unique_ptr<TNewForm> TMarkupDlg::CreateRecordDialog(QTableView*)
{
    // The same dialog class serves the goods-groups dictionary.
    return std::make_unique<TNewMarkupDlg>(this);
}

TNewMarkupDlg::TNewMarkupDlg(QWidget* parent) : TNewForm(parent)
{
    setWindowTitle(u"Редакция наценки"_s);
    AddText(u"Наименование:"_s, u"NAME"_s, 255);
    AddNumber(u"Процент (%):"_s, u"PERCENT"_s, numberfield::Decimal(u"Процент (%)"_s, 15, 2, false));
}

}  // namespace velmar
