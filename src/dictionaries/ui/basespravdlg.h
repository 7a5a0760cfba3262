#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velmar {

enum class TDictionary;
class TDataSet;
class TDbConnection;
class TNewForm;
struct TGridColumn;

// The dialog every dictionary is edited in: the table's rows in a grid with "Добавить",
// "Редакт.", "Удалить" (Insert, F4, Delete) and "Закрыть", each row edited in a record
// dialog. In pick mode it shows "Выбрать" and "Отмена" instead of "Закрыть" and hands
// back the chosen row's key and display text. A dictionary gives its queries, grids and
// record dialogs by overriding the operations below.
class TBaseSpravDlg : public QDialog {
    Q_OBJECT
public:
    // The result of a dialog closed by the producer merge's "Слить".
    static constexpr int MergeResult = 10;

    TBaseSpravDlg(TDbConnection& connection, QWidget* parent = nullptr);
    ~TBaseSpravDlg() override;

    int RunDictionary();
    // grid: nullptr for the main grid. key: in, the row to start on; out with display, the
    // chosen row, when the result is Accepted.
    int PickFromDictionary(QTableView* grid, QString* key, QString* display);

    bool PickMode() const { return pickMode_; }
    QTableView* Grid() const { return grid_; }
    QTableView* CurrentGrid() const { return currentGrid_; }
    TDataSet* MainQuery() const { return mainQuery_; }
    TDataSet* SetOf(QTableView* grid) const;

    QAction* cmAdd() const { return cmAdd_; }
    QAction* cmEdit() const { return cmEdit_; }
    QAction* cmDel() const { return cmDel_; }
    QAction* cmClose() const { return cmClose_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QWidget* SelectPanel() const { return selectPanel_; }

    // The commands; the dictionary's buttons run these.
    void cmAddExecute() { EditRecord(true); }
    void cmEditExecute() { EditRecord(false); }
    virtual void cmDelExecute();
    // Enables the commands from GetActionStates (the window does it on every change).
    virtual void UpdateActions();

protected:
    virtual bool OpenTables(bool refresh);
    virtual void CloseTables();
    virtual void InitNewRecord(TDataSet& set);
    virtual std::unique_ptr<TNewForm> CreateRecordDialog(QTableView* grid);
    virtual QString GetKeyField(QTableView* grid);
    virtual QString GetDisplayField(QTableView* grid);
    virtual void GetActionStates(bool& add, bool& edit, bool& del);
    virtual bool ValidateRecord(TDataSet& set, QString& message);
    virtual void AfterRecordSaved();
    // Writes the edited row (the set is in its edit state) and deletes the current row; a
    // dictionary whose list has no single key writes its rows itself.
    virtual void WriteRecord(QTableView* grid, TDataSet& set);
    virtual void DeleteRecord(QTableView* grid, TDataSet& set);

    // The main query and its grid (qryTable1 and Grid).
    void SetMainQuery(TDataSet* set, const QList<TGridColumn>& columns);
    // Another query of the dialog; with a grid when columns are given. Its posts are
    // validated like the main query's when validate is set.
    QTableView* AddQuery(TDataSet* set, const QList<TGridColumn>& columns, bool validate);
    // The queries the dialog opens (every one; in pick mode only the main query).
    QList<TDataSet*> Queries() const;
    // The question, then the current row of the current grid deleted.
    void DeleteCurrent();
    // The delete of a dictionary with a guard: refused with its text while the row is in use.
    void GuardedDelete(TDictionary dictionary, const QString& keyField, const QString& shopBase = QString());
    // Where a dictionary adds its widgets under the tool bar (the main grid is the first).
    QVBoxLayout* Body() const { return body_; }
    QStatusBar* StatusBar() const { return statusBar_; }
    QTableView* MakeGrid(TDataSet* set, const QList<TGridColumn>& columns);
    TDbConnection& Connection() const { return connection_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void EditRecord(bool append);
    void GridActivated(QTableView* grid);

    TDbConnection& connection_;
    bool pickMode_ = false;
    QTableView* grid_ = nullptr;
    QTableView* currentGrid_ = nullptr;
    TDataSet* mainQuery_ = nullptr;
    QList<TDataSet*> queries_;
    QToolBar* toolBar_;
    QVBoxLayout* body_;
    QWidget* selectPanel_;
    QStatusBar* statusBar_;
    QMenu* popup_;
    QAction* cmAdd_;
    QAction* cmEdit_;
    QAction* cmDel_;
    QAction* cmClose_;
    QAction* closeToolBtn_;
    QPushButton* okBtn_;
};

}  // namespace velmar
