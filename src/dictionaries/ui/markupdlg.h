#pragma once

#include "dictionaries/ui/basespravdlg.h"
#include "dictionaries/ui/newform.h"

namespace velmar {

// "Наценки": the markups a price list attachment chooses from.
class TMarkupDlg : public TBaseSpravDlg {
    Q_OBJECT
public:
    explicit TMarkupDlg(TDbConnection& connection, QWidget* parent = nullptr);
    void cmDelExecute() override;

protected:
    std::unique_ptr<TNewForm> CreateRecordDialog(QTableView* grid) override;
};

// "Редакция наценки": a name and a percent (markups and goods groups).
class TNewMarkupDlg : public TNewForm {
    Q_OBJECT
public:
    explicit TNewMarkupDlg(QWidget* parent = nullptr);
};

}  // namespace velmar
