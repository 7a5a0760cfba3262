/*
 * Lists the provider groups an operator may manage, hiding system groups. New rows are marked
 * non-system before editing, deletion goes through GuardedDelete, and the record dialog holds only
 * the name.
 */
#include "dictionaries/ui/grpproviderdlg.h"

#include "db/dataset.h"
#include "dictionaries/dictionaryrules.h"
#include "widgets/datasetmodel.h"

namespace velmar {

using namespace Qt::StringLiterals;

TGrpProviderDlg::TGrpProviderDlg(TDbConnection& connection, QWidget* parent) : TBaseSpravDlg(connection, parent)
{
    setWindowTitle(u"Группы поставщиков"_s);
    resize(420, 420);
    auto* set = new TDataSet(connection, u"qryTable1"_s, this);
    // Rows with grp_system equal to 1 never reach the grid, so they cannot be opened or deleted
    // from this dictionary.
    set->SetSql(u"select * from grp_provider\nwhere grp_system<>1\norder by name"_s);
    set->SetKey(u"grp_provider"_s, u"grpprov_id"_s);
    SetMainQuery(set, {{u"name"_s, u"Наименование"_s, 300}});
}

void TGrpProviderDlg::cmDelExecute()
{
    GuardedDelete(TDictionary::ProviderGroups, u"grpprov_id"_s);
}

void TGrpProviderDlg::InitNewRecord(TDataSet& set)
{
    // Written explicitly: a group the operator makes is never a system group.
    set.SetValue(u"grp_system"_s, u"0"_s);
}

std::unique_ptr<TNewForm> TGrpProviderDlg::CreateRecordDialog(QTableView*)
{
    return std::make_unique<TNewGrpPropviderDlg>(this);
}

QString TGrpProviderDlg::GetKeyField(QTableView*)
{
    return u"grpprov_id"_s;
}

QString TGrpProviderDlg::GetDisplayField(QTableView*)
{
    return u"name"_s;
}

TNewGrpPropviderDlg::TNewGrpPropviderDlg(QWidget* parent) : TNewForm(parent)
{
    setWindowTitle(u"Группы поставщиков"_s);
    AddText(u"Наименование:"_s, u"name"_s, 255);
}

}  // namespace velmar
