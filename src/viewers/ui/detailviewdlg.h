#pragma once

#include "viewers/listpreview.h"

#include <QDialog>

#include <memory>

class QTableView;

namespace velmar {

class TDataSet;
class TDbConnection;

// The first 100 rows a load put into the catalogue for a nomenclature, cross, replacement
// or supplier-article list. Opened after a load on the session's connection, it shows the
// rows of the load that is not committed yet.
class TDetailViewDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDetailViewDlg(QWidget* parent = nullptr);
    ~TDetailViewDlg() override;

    // Shows the rows modally; Rejected, after the error box, when they cannot be read.
    int Show(TDbConnection& connection, TPreviewKind kind, int listId);

    QTableView* Grid() const { return grid_; }
    TDataSet* Rows() const { return rows_.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTableView* grid_;
    std::unique_ptr<TDataSet> rows_;
};

}  // namespace velmar
