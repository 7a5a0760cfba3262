#pragma once

#include "dictionaries/ui/basespravdlg.h"
#include "dictionaries/ui/newform.h"

namespace velmar {

// "Группы поставщиков": the operator's provider groups (the system's own are not listed).
class TGrpProviderDlg : public TBaseSpravDlg {
    Q_OBJECT
public:
    explicit TGrpProviderDlg(TDbConnection& connection, QWidget* parent = nullptr);
    void cmDelExecute() override;

protected:
    void InitNewRecord(TDataSet& set) override;
    std::unique_ptr<TNewForm> CreateRecordDialog(QTableView* grid) override;
    QString GetKeyField(QTableView* grid) override;
    QString GetDisplayField(QTableView* grid) override;
};

// A provider group's name, under the dictionary's caption.
class TNewGrpPropviderDlg : public TNewForm {
    Q_OBJECT
public:
    explicit TNewGrpPropviderDlg(QWidget* parent = nullptr);
};

}  // namespace velmar
