#pragma once

#include <QDialog>
#include <QTimer>

class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace velmar {

class TProfileList;
class TProfileModel;

// The choice of a connection profile: a grid of the profiles sorted by name, and the
// commands to connect, add, edit, delete and check one. Every change is written to the
// profile file at once. An unattended run that names a known profile connects by itself
// after a second.
class TSelectDBDlg : public QDialog {
    Q_OBJECT

public:
    explicit TSelectDBDlg(TProfileList& profiles, QWidget* parent = nullptr);
    ~TSelectDBDlg() override;

    // The position in the list of the profile current in the grid; -1 when there is none.
    int CurrentIndex() const;
    void SetCurrentIndex(int index);

    void Connect();
    void AddProfile();
    void EditProfile();
    void DeleteProfile();
    void CheckProfile();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Activate();
    // Shows the editor for the profile at index; an added one goes again unless confirmed.
    void EditInDialog(int index, bool added);
    void Refresh(int current);
    void UpdateEnabled();

    TProfileList& profiles_;
    TProfileModel* model_;
    QSortFilterProxyModel* sorted_;
    QTableView* grid_;
    QPushButton* connect_;
    QPushButton* edit_;
    QPushButton* delete_;
    QTimer connectTimer_;
    bool activated_ = false;
};

// Loads the profile file and lets the operator choose: the dialog's result (1 when a
// profile was chosen). Throws TError when the profile file cannot be read.
int ShowProfileDialog(QWidget* parent = nullptr);

}  // namespace velmar
