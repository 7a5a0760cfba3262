#pragma once

#include "dictionaries/ui/basespravdlg.h"
#include "dictionaries/ui/newform.h"

namespace velmar {

// "Категории клиентов": the shop's client categories, one of them given to new customers
// and one after a registration.
class TCategoryClientDlg : public TBaseSpravDlg {
    Q_OBJECT
public:
    explicit TCategoryClientDlg(TDbConnection& connection, QWidget* parent = nullptr);
    // The shop database, whose customers keep a category from being deleted.
    void SetShopBase(const QString& shopBase) { shopBase_ = shopBase; }
    void cmDelExecute() override;
    void UpdateActions() override;

    QAction* cmDefault() const { return cmDefault_; }
    QAction* cmRegistrationDefault() const { return cmRegistrationDefault_; }
    // Makes the current category the only one with the flag ("def", "registration_def").
    void SetFlag(const QString& column);

protected:
    void InitNewRecord(TDataSet& set) override;
    std::unique_ptr<TNewForm> CreateRecordDialog(QTableView* grid) override;

private:
    TDataSet* set_;
    QString shopBase_;
    QAction* cmDefault_;
    QAction* cmRegistrationDefault_;
};

// "Категория клиентов": OK only with a name; empty amounts stay NULL.
class TNewCategoryClientDlg : public TNewForm {
    Q_OBJECT
public:
    explicit TNewCategoryClientDlg(QWidget* parent = nullptr);
};

}  // namespace velmar
