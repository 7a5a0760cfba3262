/*
 * Builds the dialog in which the operator maps one sheet of a supplier file onto the list's column
 * descriptors. Prepare copies the loader's settings into the controls and opens a preview: a
 * source reader fetches the first PreviewRows rows, TPreviewModel shows them with the skipped rows
 * in yellow, and one drop-down per file column, driven by TMappingStrip, stands above the grid and
 * follows its horizontal scroll. The constants tree edits column constants through TNewPreColDlg,
 * and UpdateActions recomputes the commands, OK and the warning after each change. EditListData
 * runs Bind, Prepare, exec and Apply in that order and then records the header signature the loads
 * compare with.
 */
#include "columns/ui/listdatadlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "columns/headerwords.h"
#include "columns/listrecord.h"
#include "columns/selcols.h"
#include "columns/ui/newprecoldlg.h"
#include "db/dbconnection.h"
#include "loading/listdata.h"
#include "sources/sourcereader.h"
#include "widgets/dialogbuttons.h"
#include "widgets/windowplacement.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velmar {

namespace {

constexpr int ColumnWidth = 150;
constexpr int TableNameWidth = 50;  // the width of `tablename`
// Each drop-down is ColumnWidth wide and stands over a grid column ColumnStep wide, so
// neighbouring drop-downs keep one pixel between them.
constexpr int ColumnStep = 151;
const QColor HeaderRowColor(255, 255, 0);
const QString SuggestedStyle = QStringLiteral("QComboBox { background: #C6EFCE; color: black; }");

// Unpacks a 0xRRGGBB value; for example 0x00FF00 gives (0, 255, 0). Bits above the lowest 24 are
// ignored.
QColor ToColor(quint32 rgb)
{
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

}  // namespace

// The preview rows; the rows the load skips are painted yellow.
class TPreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(QStringList columns, QList<QStringList> rows)
    {
        beginResetModel();
        columns_ = std::move(columns);
        rows_ = std::move(rows);
        endResetModel();
    }
    // Only the row backgrounds change, so a dataChanged over the whole table for BackgroundRole
    // repaints them without a model reset; with no rows there is no valid corner index to emit.
    void SetSkipRows(int skip)
    {
        skip_ = skip;
        if (!rows_.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
    }
    const QStringList& Columns() const { return columns_; }

    const QList<QStringList>& Rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return rows_[index.row()].value(index.column());
        // Rows whose index is below skip_ are the header rows the load skips; with skip 2, rows 0
        // and 1 are yellow.
        if (role == Qt::BackgroundRole && index.row() < skip_)
            return HeaderRowColor;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return columns_.value(section);
        return section + 1;
    }

private:
    QStringList columns_;
    QList<QStringList> rows_;
    int skip_ = 0;
};

// The table list: one entry until the operator opens it, then every table of the file.
class TTableCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> BeforePopup;
    // The file's tables are listed only when the popup is about to open; BeforePopup runs first,
    // so the popup already shows every table.
    void showPopup() override
    {
        if (BeforePopup)
            BeforePopup();
        QComboBox::showPopup();
    }
};

TListDataDlg::TListDataDlg(TDbConnection& connection, QWidget* parent)
    : QDialog(parent), connection_(connection)
{
    setObjectName(QStringLiteral("ListDataDlg"));
    setWindowTitle(QStringLiteral("Базовая форма для TListData"));
    auto* layout = new QVBoxLayout(this);

    fields_ = new QGridLayout;
    tables_ = new TTableCombo(this);
    tables_->setObjectName(QStringLiteral("cbTables"));
    tables_->setMinimumWidth(220);
    tables_->BeforePopup = [this] { FillTableList(); };
    // activated fires only on the operator's choice, not on the setCurrentIndex calls of Prepare
    // and FillTableList, so filling the list never reopens the preview.
    connect(tables_, &QComboBox::activated, this, [this] { TableChosen(); });
    fields_->addWidget(new QLabel(QStringLiteral("Таблица (лист):"), this), 0, 0);
    fields_->addWidget(tables_, 0, 1);

    skipLabel_ = new QLabel(QStringLiteral("Число строк шапки:"), this);
    skipRows_ = new QSpinBox(this);
    skipRows_->setObjectName(QStringLiteral("seSkipRows"));
    skipRows_->setRange(0, 1000);
    skipRows_->setStyleSheet(QStringLiteral("QSpinBox { background: yellow; color: black; }"));
    // The yellow rows follow the spin box at once; Apply reads its value again.
    connect(skipRows_, &QSpinBox::valueChanged, this, [this](int value) { model_->SetSkipRows(value); });
    compareHeader_ = new QCheckBox(QStringLiteral("Сверять заголовки при загрузке"), this);
    compareHeader_->setObjectName(QStringLiteral("cbCompareHeader"));
    compareHeader_->setToolTip(QStringLiteral("Перед загрузкой заголовки файла сравниваются с теми, что были при "
                                              "разметке: сдвинутые столбцы находятся по заголовкам, файл без "
                                              "них не загружается."));
    auto* skip = new QHBoxLayout;
    skip->addWidget(skipLabel_);
    skip->addWidget(skipRows_);
    skip->addStretch();
    fields_->addLayout(skip, 0, 2);

    templateLabel_ = new QLabel(QStringLiteral("Обработать скриптом после загрузки:"), this);
    templates_ = new QComboBox(this);
    templates_->setObjectName(QStringLiteral("cbTemplates"));
    // Changing the template reads the sheet again, as changing the table does.
    connect(templates_, &QComboBox::activated, this, [this] { TableChosen(); });
    fields_->addWidget(templateLabel_, 1, 0);
    fields_->addWidget(templates_, 1, 1);
    fields_->addWidget(compareHeader_, 1, 2);

    comment_ = new QLineEdit(this);
    comment_->setObjectName(QStringLiteral("edName"));
    comment_->setMaxLength(80);  // the width of `name`
    fields_->addWidget(new QLabel(QStringLiteral("Комментарий:"), this), 2, 0);
    fields_->addWidget(comment_, 2, 1, 1, 2);
    fields_->setColumnStretch(2, 1);
    layout->addLayout(fields_);

    // The constants.
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    auto* toolbar = new QToolBar(page);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acnAdd_ = toolbar->addAction(QStringLiteral("Добавить"));
    acnAdd_->setObjectName(QStringLiteral("acnAdd"));
    acnEdit_ = toolbar->addAction(QStringLiteral("Редактировать"));
    acnEdit_->setObjectName(QStringLiteral("acnEdit"));
    acnDel_ = toolbar->addAction(QStringLiteral("Удалить"));
    acnDel_->setObjectName(QStringLiteral("acnDel"));
    connect(acnAdd_, &QAction::triggered, this, [this] { AddConstant(); });
    connect(acnEdit_, &QAction::triggered, this, [this] { EditSelectedConstant(); });
    connect(acnDel_, &QAction::triggered, this, [this] { DeleteSelectedConstant(); });
    constants_ = new QTreeWidget(page);
    constants_->setObjectName(QStringLiteral("lvConstants"));
    constants_->setRootIsDecorated(false);
    constants_->setHeaderLabels({QStringLiteral("Колонка"), QStringLiteral("Значение")});
    constants_->setColumnWidth(0, 250);
    constants_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    constants_->setContextMenuPolicy(Qt::ActionsContextMenu);
    constants_->addActions({acnAdd_, acnEdit_, acnDel_});
    constants_->setMaximumHeight(110);
    connect(constants_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acnEdit_->isEnabled())
            EditSelectedConstant();
    });
    connect(constants_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    pageLayout->addWidget(toolbar);
    pageLayout->addWidget(constants_);
    tabs->addTab(page, QStringLiteral("Предустановленные колонки"));
    layout->addWidget(tabs);

    // The preview: the drop-downs above the file's columns, scrolled with them.
    previewArea_ = new QWidget(this);
    previewArea_->setObjectName(QStringLiteral("PreviewArea"));
    auto* preview = new QGridLayout(previewArea_);
    preview->setContentsMargins(0, 0, 0, 0);
    auto* stripCaption = new QLabel(QStringLiteral("Колонки в базе данных"), previewArea_);
    auto* gridCaption = new QLabel(QStringLiteral("Содержимое файла прайс-листа"), previewArea_);
    for (QLabel* caption : {stripCaption, gridCaption}) {
        caption->setWordWrap(true);
        caption->setFixedWidth(100);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    stripArea_ = new QWidget(previewArea_);
    stripArea_->setObjectName(QStringLiteral("MappingStrip"));
    // The strip is exactly one drop-down high, so the grid starts right under it.
    stripArea_->setFixedHeight(QComboBox().sizeHint().height());
    grid_ = new QTableView(previewArea_);
    grid_->setObjectName(QStringLiteral("grdPreview"));
    model_ = new TPreviewModel(grid_);
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setDefaultSectionSize(ColumnStep);
    // Fixed sections of ColumnStep keep each column where PlaceStrip expects it, since the
    // drop-downs are placed by the header's section positions.
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    // Scrolling the grid moves the drop-downs with it.
    connect(grid_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceStrip(); });
    preview->addWidget(stripCaption, 0, 0);
    preview->addWidget(stripArea_, 0, 1);
    preview->addWidget(gridCaption, 1, 0);
    preview->addWidget(grid_, 1, 1);
    preview->setRowStretch(1, 1);
    layout->addWidget(previewArea_, 1);
    previewArea_->hide();

    // What the mapping leaves out, said before OK; OK stays allowed.
    warning_ = new QLabel(this);
    warning_->setObjectName(QStringLiteral("lblMappingWarning"));
    warning_->setStyleSheet(QStringLiteral("background-color: #FFFFE1; padding: 4px;"));
    warning_->setWordWrap(true);
    warning_->hide();
    layout->addWidget(warning_);
    suggestion_ = new QLabel(this);
    suggestion_->setObjectName(QStringLiteral("lblSuggestion"));
    suggestion_->setStyleSheet(QStringLiteral("background-color: #C6EFCE; color: black; padding: 4px;"));
    suggestion_->setWordWrap(true);
    suggestion_->hide();
    layout->addWidget(suggestion_);
    okBtn_ = AddOkCancelRow(this, layout);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // At most 980 by 660, and no more than 95% of the width and 90% of the height of the
        // available area; a 1280 by 720 area gives 980 by 648.
        resize(std::min(980, area.width() * 95 / 100), std::min(660, area.height() * 9 / 10));
    }
    UpdateActions();
}

TListDataDlg::~TListDataDlg() = default;

void TListDataDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred only on the first show; later shows keep where the operator moved it.
    if (!placed_) {
        placed_ = true;
        CentreOnScreen(this);
    }
    // Placed again on every show, because the grid's geometry is final only once the dialog is
    // laid out.
    PlaceStrip();
}

void TListDataDlg::AddFieldRow(QWidget* label, QWidget* field, int columns)
{
    // rowCount grows with each added row, so rows added by derived dialogs go under the base rows
    // 0 to 2 in the order they are added.
    const int row = fields_->rowCount();
    fields_->addWidget(label, row, 0);
    fields_->addWidget(field, row, 1, 1, columns);
}

void TListDataDlg::Bind(TListData* loader)
{
    loader_ = loader;
    // A new strip is made over the loader's column set at each bind; without a loader there is no
    // strip, and Prepare, OpenPreview and Apply dereference the loader and strip, so they need a
    // bound loader.
    strip_ = loader ? std::make_unique<TMappingStrip>(loader->Columns) : nullptr;
    UpdateActions();
}

void TListDataDlg::Prepare()
{
    TListData& loader = *loader_;
    // Header rows to skip and header comparison exist only for Excel and text sources; for other
    // sources they are hidden and Apply stores no skipped rows.
    const bool skips = loader.FileData && (loader.FileData->IsExcel() || loader.FileData->IsText());
    skipLabel_->setVisible(skips);
    skipRows_->setVisible(skips);
    skipRows_->setValue(loader.SkipRows);
    compareHeader_->setVisible(skips);
    const int list = loader.ListRecord ? int(loader.ListRecord->Id()) : 0;
    // A list without a stored record id (0 or less) starts with comparison on; a stored one shows
    // what HeaderComparedFor reads for it.
    compareHeader_->setChecked(list <= 0 || HeaderComparedFor(connection_, loader.GetListTableName(), list));

    templates_->clear();
    // The empty first entry means no template; a stored name that is no longer offered falls back
    // to it.
    templates_->addItem(QString());
    templates_->addItems(loader.TemplateNames());
    const int chosen = templates_->findText(loader.PostTemplate.trimmed());
    templates_->setCurrentIndex(chosen < 0 ? 0 : chosen);

    comment_->setText(loader.ListRecord->Text(QStringLiteral("name")));

    // Read once per Prepare; OpenPreview shows nothing while it is empty.
    connectionString_ = loader.FileData ? loader.FileData->GetConnectionString(true) : QString();

    // Until the popup opens, the list holds only the stored table; clearing the flag lets the next
    // popup read the file's tables again.
    tablesFilled_ = false;
    tables_->clear();
    tables_->addItem(loader.GetTableDisplayName(), loader.TableName);
    tables_->setCurrentIndex(0);

    FillConstantsView();
    OpenPreview();
}

void TListDataDlg::FillTableList()
{
    if (tablesFilled_ || !loader_)
        return;
    // Set before the read, so a read that yields no names is not retried on every popup.
    tablesFilled_ = true;
    const std::optional<TTableNames> names = loader_->FillTableNames();
    if (!names)
        return;
    tables_->clear();
    for (const TTableNames::Item& item : names->items)
        tables_->addItem(item.displayName, item.providerName);
    // names->selected is the position of the loader's table among the file's tables; -1 means it
    // is not among them.
    if (names->selected >= 0) {
        tables_->setCurrentIndex(names->selected);
    } else if (!loader_->TableName.isEmpty()) {
        // The table stored with the list is kept, even when the file no longer has it.
        tables_->insertItem(0, loader_->GetTableDisplayName(), loader_->TableName);
        tables_->setCurrentIndex(0);
    } else {
        // With no stored table and none matched, nothing is chosen, and the preview stays closed
        // until the operator picks one.
        tables_->setCurrentIndex(-1);
    }
}

void TListDataDlg::TableChosen()
{
    if (!loader_)
        return;
    // The choice goes into the loader at once because GetSelectSql builds the preview's query from
    // TableName.
    loader_->TableName = tables_->currentData().toString();
    OpenPreview();
}

void TListDataDlg::ClosePreview()
{
    previewArea_->hide();
    if (strip_)
        strip_->Close();
    // The drop-downs are children of stripArea_, so deleting them also detaches them; suggested_
    // holds their indices and must be cleared with them.
    qDeleteAll(combos_);
    combos_.clear();
    suggested_.clear();
    suggestion_->hide();
    model_->SetRows({}, {});
    UpdateActions();
}

bool TListDataDlg::HeaderCompared() const
{
    return compareHeader_->isChecked();
}

const QList<QStringList>& TListDataDlg::PreviewedRows() const
{
    return model_->Rows();
}

bool TListDataDlg::PreviewShown() const
{
    return strip_ && strip_->IsOpen();
}

void TListDataDlg::OpenPreview()
{
    ClosePreview();
    // Leaves the preview hidden and the strip closed, so PreviewShown is false and EditListData
    // records no header signature.
    if (!loader_ || loader_->TableName.isEmpty() || connectionString_.isEmpty())
        return;
    QStringList columns;
    QList<QStringList> rows;
    try {
        // The first rows only, and the file is let go at once: a sheet of a million rows
        // opens as fast as a short one.
        const std::unique_ptr<TSourceReader> reader = TSourceReader::Open(connectionString_);
        const std::unique_ptr<TSourceCursor> cursor = reader->Query(loader_->GetSelectSql());
        // The columns are those of the rows shown: a file may record fewer than it holds.
        rows = cursor->NextRows(PreviewRows);
        columns = cursor->ColumnNames();
    } catch (const std::exception& e) {
        const QString text = loader_->FileData ? loader_->FileData->OperatorsFile(ErrorText(e)) : ErrorText(e);
        ShowErrorBox(QStringLiteral("Предупреждение"), QStringLiteral("Таблица (лист) не открывается!\n\n") + text);
        return;
    }
    model_->SetRows(columns, rows);
    model_->SetSkipRows(skipRows_->value());
    // The strip must be open with the file's columns before BuildStrip, which makes one drop-down
    // per strip column.
    strip_->Open(columns);
    BuildStrip();
    // A suggestion is made only when no file column is mapped yet, so an existing mapping is never
    // overwritten.
    if (loader_->MappedFileColumns().isEmpty())
        SuggestFromHeader(columns, rows);
    previewArea_->show();
    UpdateActions();
}

void TListDataDlg::BuildStrip()
{
    const TMappingStrip& strip = *strip_;
    for (int i = 0; i < strip.Count(); ++i) {
        grid_->setColumnWidth(i, ColumnStep);
        auto* combo = new QComboBox(stripArea_);
        combo->setObjectName(QStringLiteral("DBCOLCBX") + QString::number(i));
        combo->setFixedWidth(ColumnWidth);
        // The popup shows as many rows as the loader has column descriptors.
        combo->setMaxVisibleItems(int(loader_->Columns.Count()));
        // i is captured by value: drop-down i always maps file column i.
        connect(combo, &QComboBox::activated, this, [this, i](int item) { ChooseMapping(i, item); });
        combos_ << combo;
        combo->show();
    }
    SyncStrip();
    PlaceStrip();
}

void TListDataDlg::SuggestFromHeader(const QStringList& columns, const QList<QStringList>& rows)
{
    const QList<TSelCol*>& items = strip_->Items();
    QStringList fields;
    for (const TSelCol* col : items)
        fields << col->MapField;
    const THeaderSuggestion suggestion = SuggestMapping(THeaderWords::Program(), fields, columns, rows);
    // Header rows are skipped only where the file has rows to skip.
    if (suggestion.headerRow < 0 || (suggestion.headerRow > 0 && skipRows_->isHidden()))
        return;
    if (suggestion.headerRow > 0)
        skipRows_->setValue(suggestion.headerRow);
    for (auto it = suggestion.fieldOfColumn.cbegin(); it != suggestion.fieldOfColumn.cend(); ++it) {
        // The position of the descriptor whose MapField the suggestion names; when none matches,
        // the result equals items.size() and the check below skips that column, as it does a
        // column beyond the drop-downs.
        const int item = int(std::find_if(items.cbegin(), items.cend(),
                                          [&](const TSelCol* col) { return col->MapField == it.value(); }) -
                             items.cbegin());
        if (item < items.size() && it.key() < combos_.size()) {
            strip_->Choose(it.key(), item);
            suggested_ << it.key();
        }
    }
    SyncStrip();
    // Green marks each drop-down the header chose until the operator changes or clears it.
    for (const int list : std::as_const(suggested_))
        combos_[list]->setStyleSheet(SuggestedStyle);
    suggestion_->setText(
        (suggestion.headerRow > 0
             ? QStringLiteral("Столбцы выбраны по заголовкам в %1-й строке файла").arg(suggestion.headerRow)
             : QStringLiteral("Столбцы выбраны по именам столбцов файла")) +
        QStringLiteral(" и выделены зелёным. Проверьте их и нажмите OK."));
    suggestion_->show();
}

void TListDataDlg::SyncStrip()
{
    const TMappingStrip& strip = *strip_;
    for (int i = 0; i < combos_.size(); ++i) {
        QComboBox* combo = combos_[i];
        // Signals are blocked so clearing, refilling and setting the index reach no listener,
        // including ChooseMapping.
        const QSignalBlocker block(combo);
        // The items are rebuilt only when the descriptors differ by count or by pointer at some
        // position, so an unchanged list keeps its entries.
        bool same = combo->count() == strip.Items().size();
        for (int item = 0; same && item < strip.Items().size(); ++item)
            same = combo->itemData(item).value<quintptr>() == quintptr(strip.Items()[item]);
        if (!same) {
            combo->clear();
            for (const TSelCol* col : strip.Items())
                combo->addItem(col->Caption, QVariant::fromValue(quintptr(col)));
        }
        // A load mode may make a column required: the colours follow.
        for (int item = 0; item < strip.Items().size(); ++item) {
            const std::optional<quint32> color = TMappingStrip::ItemColor(*strip.Items()[item]);
            // A descriptor without a colour gets an empty value, which resets the item to the
            // default text colour.
            combo->setItemData(item, color ? QVariant(ToColor(*color)) : QVariant(), Qt::ForegroundRole);
        }
        // Selected(i) gives the item chosen for file column i, and the drop-down shows it.
        combo->setCurrentIndex(strip.Selected(i));
    }
}

void TListDataDlg::PlaceStrip()
{
    // Each drop-down stands above its column, wherever the grid is scrolled to.
    const int origin = grid_->viewport()->x() + grid_->x() - stripArea_->x();
    for (int i = 0; i < combos_.size(); ++i)
        combos_[i]->move(origin + grid_->horizontalHeader()->sectionViewportPosition(i), 0);
}

QComboBox* TListDataDlg::MappingCombo(int list) const
{
    return list >= 0 && list < combos_.size() ? combos_[list] : nullptr;
}

void TListDataDlg::ChooseMapping(int list, int item)
{
    strip_->Choose(list, item);
    SyncStrip();
    // The operator's own choice is no longer a suggestion, nor a suggestion it undid.
    for (qsizetype i = suggested_.size() - 1; i >= 0; --i) {
        const int other = suggested_[i];
        if (other == list || strip_->Selected(other) == 0) {
            combos_[other]->setStyleSheet(QString());
            suggested_.removeAt(i);
        }
    }
    UpdateActions();
}

void TListDataDlg::FillConstantsView()
{
    constants_->clear();
    if (!loader_)
        return;
    for (const TConstantsViewRow& row : loader_->Columns.FillConstantsView()) {
        auto* item = new QTreeWidgetItem(constants_, {row.Caption, row.Value});
        // The descriptor's pointer is kept in UserRole as an integer, and SelectedConstant reads
        // it back; the tree does not own it.
        item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(row.Column)));
    }
}

void TListDataDlg::RefreshColumns()
{
    FillConstantsView();
    if (strip_ && strip_->IsOpen()) {
        strip_->Refresh();
        SyncStrip();
    }
    UpdateActions();
}

TSelCol* TListDataDlg::SelectedConstant() const
{
    QTreeWidgetItem* item = constants_->currentItem();
    // A lone row counts as chosen even when not selected, as it does for UpdateActions' rows == 1.
    if (!item || !item->isSelected())
        item = constants_->topLevelItemCount() == 1 ? constants_->topLevelItem(0) : nullptr;
    return item ? reinterpret_cast<TSelCol*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void TListDataDlg::RunConstantDialog(TSelCol* col)
{
    if (constants_->topLevelItemCount() == 1)
        constants_->setCurrentItem(constants_->topLevelItem(0));
    TNewPreColDlg dialog(connection_, this);
    dialog.SetAllMode(allMode_);
    dialog.SetProducerPicker(pickProducer_);
    // The view and drop-downs are refreshed only when the constant's dialog is accepted.
    if (EditConstant(dialog, *loader_, col) == QDialog::Accepted)
        RefreshColumns();
}

void TListDataDlg::AddConstant()
{
    // The guard matters because the method is public and can be called while the command is
    // disabled, that is, once every constant is set.
    if (loader_ && acnAdd_->isEnabled())
        RunConstantDialog(nullptr);
}

void TListDataDlg::EditSelectedConstant()
{
    if (TSelCol* col = loader_ ? SelectedConstant() : nullptr) {
        RunConstantDialog(col);
        // Refreshes again whatever the constant's dialog returned.
        RefreshColumns();
    }
}

void TListDataDlg::DeleteSelectedConstant()
{
    if (TSelCol* col = loader_ ? SelectedConstant() : nullptr) {
        // The descriptor stays in the column set; only its constant is switched off, and the
        // refresh redraws the view and drop-downs.
        col->UseConstant = false;
        RefreshColumns();
    }
}

void TListDataDlg::UpdateActions()
{
    // An unbound dialog offers no command and no OK.
    if (!loader_) {
        for (QAction* action : {acnAdd_, acnEdit_, acnDel_})
            action->setEnabled(false);
        okBtn_->setEnabled(false);
        warning_->hide();
        return;
    }
    const int rows = constants_->topLevelItemCount();
    const bool row = rows == 1 || (constants_->currentItem() && constants_->currentItem()->isSelected());
    acnAdd_->setEnabled(!loader_->Columns.AllConstantsSet());
    acnEdit_->setEnabled(rows > 0 && row);
    acnDel_->setEnabled(rows > 0 && row);
    // What the load would refuse, "OK" refuses: also a constant that names nothing.
    okBtn_->setEnabled(loader_->Columns.MissingMandatory() == nullptr);
    const QString warning = loader_->MappingWarning();
    warning_->setText(warning);
    // The warning is shown only when the loader reports one; it does not disable OK.
    warning_->setVisible(!warning.isEmpty());
}

void TListDataDlg::Apply()
{
    TListData& loader = *loader_;
    loader.TableName = tables_->currentData().toString();
    // A hidden spin box stores 0, whatever value it still holds.
    loader.SkipRows = skipRows_->isHidden() ? 0 : skipRows_->value();
    loader.PostTemplate = templates_->currentText();
    // The drop-downs' choices go into the column descriptors through the strip.
    strip_->Apply();
    loader.ListRecord->Set(QStringLiteral("name"), comment_->text());
}

void TListDataDlg::accept()
{
    // The server would cut a longer name without a word, and the list would name no table.
    if (tables_->currentData().toString().size() > TableNameWidth) {
        // A name of 51 or more characters is refused and the dialog stays open; exactly 50 passes.
        ShowErrorBox(QStringLiteral("Ошибка! "),
                     QStringLiteral("Имя таблицы (листа) \"") + tables_->currentData().toString() +
                         QStringLiteral("\" длиннее %1 знаков и не может быть сохранено. Переименуйте лист или файл.")
                             .arg(TableNameWidth));
        return;
    }
    QDialog::accept();
}

int EditListData(TListDataDlg& dialog, TListData& loader)
{
    // Bound before the checks, so the dialog holds the loader even when it is rejected.
    dialog.Bind(&loader);
    const QString file = loader.FileData ? loader.FileData->FileName() : QString();
    if (file.isEmpty()) {
        ShowErrorBox(QStringLiteral("Ошибка! "), QStringLiteral("Не задан рабочий файл."));
        return QDialog::Rejected;
    }
    if (!QFileInfo::exists(file)) {
        ShowErrorBox(QStringLiteral("Ошибка! "),
                     QStringLiteral("Файл `") + file +
                         QStringLiteral("` не существует. Возможно изменился путь к файлу. Отредактируйте "
                                        "положение файла и повторите попытку."));
        return QDialog::Rejected;
    }
    // Prepare runs only once the file exists, because it reads the file's tables and rows.
    dialog.Prepare();
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        dialog.Apply();
        loader.SaveSettings();
        // What the file's header looks like now, for the loads to compare with.
        loader.MappedHeader.reset();
        loader.HeaderCompared = dialog.HeaderCompared();
        if (dialog.PreviewShown())
            loader.MappedHeader = MakeHeaderSignature(dialog.PreviewedRows(), loader.SkipRows, loader.MappedFileColumns());
    }
    // Closed on either result, freeing the drop-downs and rows so the dialog can be bound to
    // another loader.
    dialog.ClosePreview();
    return result;
}

}  // namespace velmar
