#pragma once

#include <QDialog>
#include <QTimer>

class QLineEdit;
class QPushButton;

namespace velmar {

// The login before a connection. Enter in the user name goes on to the password, Enter in
// the password goes on to OK. An unattended run that names a connection fills in its
// login and password and, when both are given, confirms the dialog after a second.
class TfrmLogin : public QDialog {
    Q_OBJECT

public:
    explicit TfrmLogin(QWidget* parent = nullptr);

    // The login offered, selected so that typing replaces it.
    void SetUserName(const QString& user);
    QString UserName() const;
    QString Password() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillFromAutomation();

    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* ok_;
    QTimer confirmTimer_;
    bool activated_ = false;
};

}  // namespace velmar
