#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QList>

#include <functional>

class QAbstractItemView;
class QTableView;

namespace velmar {

class TDataSet;

// One column of a grid over a data set.
struct TGridColumn {
    enum class TKind {
        Text,      // the field's text, through format when given
        Check,     // a check box: set when the field reads as a non-zero number
        Mark,      // a mark icon when the field is set (not NULL, not 0)
        Unmarked,  // a "switched off" icon when the field reads as 0
        FileKind,  // the file kind icon of an IMG value
    };
    QString field;
    QString title;
    int width = 100;
    TKind kind = TKind::Text;
    std::function<QString(const QVariant&)> format = {};
};

// The icons of the file kinds (0 Access, 1 Excel, 2 CSV/TXT, 3 web source) and the marks.
QIcon FileKindIcon(int image);

// The cell of a row of a set as a grid shows it.
QVariant GridCell(const TDataSet& set, int row, const TGridColumn& column, int role);

// A read-only table over a data set: one row per row of the set, reset with the set.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TDataSetModel(TDataSet& set, QList<TGridColumn> columns, QObject* parent = nullptr);

    TDataSet& Set() const { return set_; }
    const QList<TGridColumn>& Columns() const { return columns_; }
    // The text colour of a row; an invalid colour keeps the grid's own.
    std::function<QColor(int row)> RowColor;
    // Repaints every row (after RowColor's answers changed).
    void RowsChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TDataSet& set_;
    QList<TGridColumn> columns_;
};

// The data-file list: the files grouped under their directory (FILE_DIR), groups and
// files in ascending order of name.
class TDataFileTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TDataFileTreeModel(TDataSet& files, QList<TGridColumn> columns, QObject* parent = nullptr);

    TDataSet& Set() const { return set_; }
    // The index of a row of the set (column 0); invalid when the row is not shown.
    QModelIndex IndexOfRow(int row) const;
    // The row of the set at index; -1 on a group.
    int RowOf(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Rebuild();

    struct TGroup {
        QString dir;
        QList<int> rows;  // of the set
    };
    TDataSet& set_;
    QList<TGridColumn> columns_;
    QList<TGroup> groups_;
};

// A read-only grid of whole rows, one line high, Tab leaving it.
void SetUpReadOnlyGrid(QTableView* view);
// A read-only grid over the set's rows, each column at least as wide as its title, its row
// bound to the set's current row.
QTableView* MakeReadOnlyGrid(QWidget* parent, const QString& name, TDataSet& set, const QList<TGridColumn>& columns);

// A click on a column's title orders the grid's rows by that column (again: the other way).
void SortByTitleClick(QTableView* view);

// Keeps the view's current row and the set's current row together, both ways (flat
// table models and the data-file tree).
void BindView(QAbstractItemView* view);

}  // namespace velmar
