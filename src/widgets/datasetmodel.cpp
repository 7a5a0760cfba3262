/*
 * Turns the rows of a data set into Qt item models: GridCell decides what a cell shows for each
 * column kind and role, TDataSetModel lays the rows out flat, and TDataFileTreeModel groups them
 * under their directory. Neither model copies values; both read the set on each request and reset
 * when it sends Reset. BindView ties a view's current row to the set's current row both ways, and
 * MakeReadOnlyGrid builds a configured table over a set with that binding.
 */
#include "widgets/datasetmodel.h"

#include "db/dataset.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>
#include <QCollator>
#include <QItemSelectionModel>
#include <QMap>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace velmar {

namespace {

// A small square with a letter: the grids' icons are ours, so they look the same everywhere.
QIcon LetterIcon(const QColor& colour, const QString& letter)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker(140));
    // The half-pixel offset puts the one-pixel border on pixel centres, so antialiasing draws it
    // sharp.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// A 16-pixel icon drawn with a pen of that colour.
template <typename Draw>
QIcon PenIcon(const QColor& colour, Draw draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.2));
    draw(painter);
    return QIcon(pixmap);
}

QIcon MarkIcon()
{
    // Built once on first use and reused; like every pixmap here it needs the GUI application to
    // exist by then.
    static const QIcon icon = PenIcon(QColor(0x2e, 0x7d, 0x32), [](QPainter& painter) {
        painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    });
    return icon;
}

QIcon SwitchedOffIcon()
{
    static const QIcon icon = PenIcon(QColor(0xc6, 0x28, 0x28), [](QPainter& painter) {
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
    return icon;
}

bool IsSet(const QVariant& value)
{
    // Null is unset; text that parses as a number is set when it is not zero, and any other text
    // is set: "0.00" gives false, " 1 " and "Y" give true.
    if (value.isNull())
        return false;
    bool number = false;
    const double n = value.toString().trimmed().toDouble(&number);
    return !number || n != 0;
}

}  // namespace

QIcon FileKindIcon(int image)
{
    // Built once on the first call; an image outside 0..3 gets an empty icon.
    static const QIcon icons[] = {
        LetterIcon(QColor(0xa4, 0x37, 0x3a), QStringLiteral("A")),
        LetterIcon(QColor(0x1d, 0x6f, 0x42), QStringLiteral("X")),
        LetterIcon(QColor(0x60, 0x6a, 0x74), QStringLiteral("T")),
        LetterIcon(QColor(0x1e, 0x63, 0xb4), QStringLiteral("W")),
    };
    return image >= 0 && image < 4 ? icons[image] : QIcon();
}

QVariant GridCell(const TDataSet& set, int row, const TGridColumn& column, int role)
{
    // The value is read once and serves every kind below.
    const QVariant value = set.Value(row, column.field);
    switch (column.kind) {
    case TGridColumn::TKind::Text:
        // Display and tooltip get the same string, through format when the column has one.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return column.format ? column.format(value) : value.toString();
        break;
    case TGridColumn::TKind::Check:
        if (role == Qt::CheckStateRole)
            return IsSet(value) ? Qt::Checked : Qt::Unchecked;
        break;
    case TGridColumn::TKind::Mark:
        if (role == Qt::DecorationRole && IsSet(value))
            return MarkIcon();
        break;
    case TGridColumn::TKind::Unmarked:
        // The icon shows only for a non-null value that parses as zero, so NULL and non-numeric
        // text show nothing.
        if (role == Qt::DecorationRole && !value.isNull() && !IsSet(value))
            return SwitchedOffIcon();
        break;
    case TGridColumn::TKind::FileKind:
        if (role == Qt::DecorationRole)
            return FileKindIcon(value.toInt());
        break;
    }
    // Every kind falls through here for the roles it does not draw, and UserRole always gives the
    // raw field value.
    if (role == Qt::UserRole)
        return value;
    return {};
}

TDataSetModel::TDataSetModel(TDataSet& set, QList<TGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), set_(set), columns_(std::move(columns))
{
    // Nothing is cached, so an empty reset pair is enough: the views re-read rowCount and data
    // from the set.
    connect(&set_, &TDataSet::Reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

void TDataSetModel::RowsChanged()
{
    // With no rows index(-1, …) would be invalid, so nothing is sent.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : set_.RowCount();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // RowColor gives one colour for every column of the row and takes precedence over the column
    // kind; an invalid colour gives an empty variant, so the view keeps its palette.
    if (role == Qt::ForegroundRole && RowColor) {
        const QColor colour = RowColor(index.row());
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    return GridCell(set_, index.row(), columns_[index.column()], role);
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

TDataFileTreeModel::TDataFileTreeModel(TDataSet& files, QList<TGridColumn> columns, QObject* parent)
    : QAbstractItemModel(parent), set_(files), columns_(std::move(columns))
{
    // Rebuild runs between the reset signals, so a view never sees groups_ out of step with the
    // set.
    connect(&set_, &TDataSet::Reset, this, [this] {
        beginResetModel();
        Rebuild();
        endResetModel();
    });
    // No view is attached yet, so the first build needs no reset.
    Rebuild();
}

void TDataFileTreeModel::Rebuild()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Maps a directory to its index in groups_ while grouping; those indices no longer hold after
    // the sort below, and the map is not used after it.
    QMap<QString, int> byDir;
    groups_.clear();
    // Groups are made in the order of first appearance: directories "b", "A", "b" in rows 0..2
    // give b with rows 0 and 2, then A with row 1; the sort then puts A first.
    for (int row = 0; row < set_.RowCount(); ++row) {
        const QString dir = set_.Value(row, QStringLiteral("FILE_DIR")).toString();
        auto it = byDir.find(dir);
        if (it == byDir.end()) {
            it = byDir.insert(dir, static_cast<int>(groups_.size()));
            groups_.append(TGroup{dir, {}});
        }
        groups_[*it].rows.append(row);
    }
    std::sort(groups_.begin(), groups_.end(),
              [&](const TGroup& a, const TGroup& b) { return collator.compare(a.dir, b.dir) < 0; });
    for (TGroup& group : groups_) {
        // Stable, so files whose names compare equal without regard to case keep the set's order.
        std::stable_sort(group.rows.begin(), group.rows.end(), [&](int a, int b) {
            return collator.compare(set_.Value(a, QStringLiteral("FILE")).toString(),
                                    set_.Value(b, QStringLiteral("FILE")).toString()) < 0;
        });
    }
}

QModelIndex TDataFileTreeModel::IndexOfRow(int row) const
{
    // A linear search over every group's rows; the index's row is the file's position in its group
    // and its id the group number + 1.
    for (int g = 0; g < groups_.size(); ++g) {
        const qsizetype at = groups_[g].rows.indexOf(row);
        if (at >= 0)
            return createIndex(static_cast<int>(at), 0, quintptr(g + 1));
    }
    return {};
}

int TDataFileTreeModel::RowOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return -1;
    // value gives -1 for a position past the group's end.
    return groups_[int(index.internalId()) - 1].rows.value(index.row(), -1);
}

QModelIndex TDataFileTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    // Groups carry the id 0, files the number of their group + 1.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
}

QModelIndex TDataFileTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // A file's parent is its group: id 3 gives group row 2, column 0.
    return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
}

int TDataFileTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(groups_.size());
    // Only column 0 of a group has children; files have none.
    if (parent.internalId() == 0 && parent.column() == 0)
        return static_cast<int>(groups_[parent.row()].rows.size());
    return 0;
}

int TDataFileTreeModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(columns_.size());
}

QVariant TDataFileTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == 0) {
        // A group row shows its directory in column 0 only; its other columns stay empty.
        if (index.column() == 0 && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            return groups_[index.row()].dir;
        return {};
    }
    return GridCell(set_, RowOf(index), columns_[index.column()], role);
}

QVariant TDataFileTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_[section].title;
    // Unlike the flat model, other roles and vertical headers get nothing rather than the base
    // class's default.
    return {};
}

void BindView(QAbstractItemView* view)
{
    // Both casts are tried; a view over any other model is left unbound.
    auto* tree = qobject_cast<TDataFileTreeModel*>(view->model());
    auto* table = qobject_cast<TDataSetModel*>(view->model());
    if (!tree && !table)
        return;
    TDataSet* set = tree ? &tree->Set() : &table->Set();
    // On the tree a group index maps to -1, which the current-change slot below ignores, so
    // clicking a directory leaves the set's row alone.
    const auto rowOf = [tree](const QModelIndex& index) { return tree ? tree->RowOf(index) : index.row(); };
    const auto indexOf = [tree, view](int row) {
        return tree ? tree->IndexOfRow(row) : view->model()->index(row, 0);
    };
    const auto follow = [view, set, indexOf] {
        const int row = set->CurrentRow();
        const QModelIndex index = row >= 0 ? indexOf(row) : QModelIndex();
        // Comparing with the view's current row ends the round trip: a click sets the set's row,
        // CurrentChanged calls follow, the index already matches and nothing more is set. A row
        // that is not shown, or a current row of -1, leaves the view as it is.
        if (index.isValid() && view->currentIndex().siblingAtColumn(0) != index)
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    };
    // The view's selection model is taken now, so BindView must come after setModel; setting
    // another model later would leave these connections on the old one.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
                     [set, rowOf](const QModelIndex& current) {
                         const int row = rowOf(current);
                         if (row >= 0)
                             set->SetCurrentRow(row);
                     });
    QObject::connect(set, &TDataSet::CurrentChanged, view, follow);
    // After a reset the model has a fresh selection model state: select the current row again.
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, view, follow, Qt::QueuedConnection);
}

void SortByTitleClick(QTableView* view)
{
    auto* model = qobject_cast<TDataSetModel*>(view->model());
    if (!model)
        return;
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1: no column shows a sort arrow until the first click.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    QObject::connect(header, &QHeaderView::sectionClicked, view, [view, model, header](int section) {
        // A click on the column sorted ascending reverses it; any other click sorts ascending, so
        // repeated clicks on one column go ascending, descending, ascending.
        const Qt::SortOrder order = header->sortIndicatorSection() == section &&
                                            header->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        model->Set().SortBy(model->Columns().value(section).field, order);
        header->setSortIndicator(section, order);
        // Keeps the current row in sight after the rows move.
        view->scrollTo(view->currentIndex());
    });
}

void SetUpReadOnlyGrid(QTableView* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Tab navigation off, Tab moves the focus to the next widget instead of the next cell.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->hide();
    // Rows are one text line plus 6 pixels: a font 16 pixels high gives 22-pixel rows.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setWordWrap(false);
    view->horizontalHeader()->setStretchLastSection(true);
}

QTableView* MakeReadOnlyGrid(QWidget* parent, const QString& name, TDataSet& set, const QList<TGridColumn>& columns)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    // The model is a child of the view and is deleted with it.
    view->setModel(new TDataSetModel(set, columns, view));
    SetUpReadOnlyGrid(view);
    for (int i = 0; i < columns.size(); ++i)
        view->setColumnWidth(i, qMax(columns[i].width, view->horizontalHeader()->sectionSizeHint(i)));
    // Called after setModel, so the binding uses this model and its selection model.
    BindView(view);
    return view;
}

}  // namespace velmar
