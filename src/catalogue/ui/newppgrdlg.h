#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmar {

class TDataSet;
class TDbConnection;

// "Редакция группы скидок": the provider's and the clients' rate of one producer's discount
// group. On OK the rates are written as typed (NumberOrNull) and the rates are read again,
// on the same row.
class TNewPPGRDlg : public QDialog {
    Q_OBJECT
public:
    TNewPPGRDlg(const QString& providerName, TDataSet& rates, TDbConnection& connection, QWidget* parent = nullptr);

    QLineEdit* ProviderRate() const { return percent_; }
    QLineEdit* ClientRate() const { return clientPercent_; }
    QPushButton* OkBtn() const { return okBtn_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDataSet& rates_;
    TDbConnection& connection_;
    QLineEdit* percent_;
    QLineEdit* clientPercent_;
    QPushButton* okBtn_;
};

}  // namespace velmar
