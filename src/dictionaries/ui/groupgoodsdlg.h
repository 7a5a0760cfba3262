#pragma once

#include "dictionaries/ui/basespravdlg.h"

namespace velmar {

// "Группы товаров": the goods groups with their percent.
class TGroupGoodsDlg : public TBaseSpravDlg {
    Q_OBJECT
public:
    explicit TGroupGoodsDlg(TDbConnection& connection, QWidget* parent = nullptr);
    void cmDelExecute() override;

protected:
    std::unique_ptr<TNewForm> CreateRecordDialog(QTableView* grid) override;
};

}  // namespace velmar
