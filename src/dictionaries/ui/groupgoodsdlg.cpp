/*
 * Lists goods groups by name with their percent. Deletion goes through GuardedDelete under the
 * goods-groups dictionary, and rows are edited in the markup record dialog.
 */
#include "dictionaries/ui/groupgoodsdlg.h"

#include "db/dataset.h"
#include "dictionaries/dictionaryrules.h"
#include "dictionaries/ui/markupdlg.h"
#include "widgets/datasetmodel.h"

namespace velmar {

using namespace Qt::StringLiterals;

TGroupGoodsDlg::TGroupGoodsDlg(TDbConnection& connection, QWidget* parent) : TBaseSpravDlg(connection, parent)
{
    setWindowTitle(u"Группы товаров"_s);
    auto* set = new TDataSet(connection, u"qryTable1"_s, this);
    set->SetSql(u"select * from group_goods\norder by name"_s);
    set->SetKey(u"group_goods"_s, u"gg_id"_s);
    SetMainQuery(set, {{u"name"_s, u"Наименование"_s, 300}, {u"PERCENT"_s, u"Процент (%)"_s, 100}});
}

void TGroupGoodsDlg::cmDelExecute()
{
    GuardedDelete(TDictionary::GoodsGroups, u"gg_id"_s);
}

std::unique_ptr<TNewForm> TGroupGoodsDlg::CreateRecordDialog(QTableView*)
{
    // The markup dialog is reused here because it offers the same name and percent fields.
    return std::make_unique<TNewMarkupDlg>(this);
}

}  // namespace velmar
