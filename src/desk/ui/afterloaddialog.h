#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace velmar {

struct TAfterLoadQuestion;

// The question after a successful load: "Сохранить (F2)" keeps the load, "Отмена" rolls it
// back, "Показать... (F3)" shows what was loaded while the transaction is still open. In
// an unattended run with automatic confirmation it answers itself with "Сохранить".
class TAfterLoadDlg : public QDialog {
    Q_OBJECT
public:
    // Opens the viewer of the loaded list (table and id); the viewers install it.
    using TViewer = std::function<void(QWidget* parent, const QString& listTable, int listId)>;
    static void SetViewer(TViewer viewer);

    explicit TAfterLoadDlg(const TAfterLoadQuestion& question, QWidget* parent = nullptr);

    // Shows the dialog; true when the load is to be saved.
    static bool Ask(const TAfterLoadQuestion& question, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Show();

    QString listTable_;
    int listId_ = 0;
    QLabel* positions_;
    QPushButton* showBtn_;
    QPushButton* saveBtn_;
    QPushButton* defaultBtn_;
    QCheckBox* always_;
    QTimer autoOk_;
    QTimer flash_;
};

}  // namespace velmar
