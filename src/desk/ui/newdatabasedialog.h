#pragma once

#include "site/profilelist.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace velmar {

// The editor of one connection profile: its name and its site address. OK is enabled only
// while both, without surrounding blanks, are not empty.
class TNewDatabaseDlg : public QDialog {
    Q_OBJECT

public:
    explicit TNewDatabaseDlg(const TProfile& profile, QWidget* parent = nullptr);

    TProfile Profile() const;

private:
    void UpdateEnabled();

    QLineEdit* name_;
    QLineEdit* url_;
    QPushButton* ok_;
};

}  // namespace velmar
