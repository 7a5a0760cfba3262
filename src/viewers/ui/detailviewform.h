#pragma once

#include "viewers/detailpager.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace velmar {

class TDataSet;
class TDbConnection;

// "Детали": the parts of the catalogue, 100 a page, filtered by producer and code.
class TDetailViewForm : public QDialog {
    Q_OBJECT
public:
    explicit TDetailViewForm(TDbConnection& connection, QWidget* parent = nullptr);
    ~TDetailViewForm() override;

    // Shows the parts of the producer modally.
    int Show(const QString& producerName);

    void ApplyFilter();
    void cmFirstExecute();
    void cmPriorExecute();
    void cmNextExecute();
    void cmLastExecute();

    const TDetailPager& Pager() const { return pager_; }
    TDataSet& Parts() { return *parts_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadPage();

    TDbConnection& connection_;
    std::unique_ptr<TDataSet> parts_;
    TDetailPager pager_;
    QLineEdit* producerEdit_;
    QLineEdit* codeEdit_;
    QTableView* grid_;
    QLabel* pagesLabel_;
    QPushButton* lastBtn_;
};

}  // namespace velmar
