/*
 * Builds and runs the desk's main window: a page with the data-file tree beside the list grids of
 * the selected file, and a deliveries page that another window part fills. Commands come from a
 * `TCommandSet`. "Добавить", "Редактировать" and "Удалить" go to handlers kept per grid and
 * command, chosen by the grid that last took focus, which the application-wide event filter
 * tracks. Rules compute each command's state from the session, the current grid's data set and the
 * `loading_` flag, and they are re-evaluated on a zero-time idle timer. Loads run to the end
 * inside `RunLoad`, one at a time, and interrupted ones are offered again on the first activation.
 * The constructor's order matters: the commands are declared before the window that uses their
 * actions, and the grids are registered before the commands are placed on them.
 */
#include "desk/ui/mainform.h"

#include "base/appglobals.h"
#include "base/applog.h"
#include "base/config.h"
#include "base/operatorprompts.h"
#include "base/programdirs.h"
#include "base/version.h"
#include "catalogue/mergenewproducers.h"
#include "catalogue/ui/sliyanieframe.h"
#include "columns/mappingcomplete.h"
#include "columns/stringprocessor.h"
#include "db/dbsession.h"
#include "db/offerreconnect.h"
#include "db/priceuploadrights.h"
#include "desk/fileexistence.h"
#include "desk/maindata.h"
#include "desk/ui/afterloaddialog.h"
#include "desk/ui/configdialog.h"
#include "desk/ui/maincommands.h"
#include "loaders/listkinds.h"
#include "loading/sessionhelper.h"
#include "loading/ui/progresswindow.h"
#include "widgets/commandset.h"
#include "widgets/datasetmodel.h"
#include "widgets/filetreeview.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace velmar {

namespace {

const QString DataFilesCaption = QStringLiteral(" Загрузка файлов ");
const QString DeliveriesCaption = QStringLiteral(" Поставки ");

// The four columns of every list grid.
QList<TGridColumn> ListColumns()
{
    // Each entry is a field, a header and a width in pixels. The six grids built by `ListGrid`
    // share these columns, and column 1 (the comment) is the one `ListGrid` stretches.
    return {{QStringLiteral("TABLENAME_FOR_VIEW"), QStringLiteral("Таблица (лист)"), 130},
            {QStringLiteral("name"), QStringLiteral("Комментарий"), 200},
            {QStringLiteral("refresh_date"), QStringLiteral("Дата обновления"), 150},
            {QStringLiteral("load_time_str"), QStringLiteral("Продолжит. загрузки"), 120}};
}

using K = TGridColumn::TKind;

// Column widths: at least the header's text, so no caption is cut.
void SetColumnWidths(QAbstractItemView* view, const QList<TGridColumn>& columns)
{
    const QFontMetrics metrics(view->font());
    for (int c = 0; c < columns.size(); ++c) {
        // Header text width plus 24 pixels of room, e.g. "Комментарий" measuring 80 pixels gives
        // 104, so the 200 given wins; a 150-pixel title in the 120 column gives 174, which wins.
        const int header = metrics.horizontalAdvance(columns[c].title) + 24;
        const int width = std::max(columns[c].width, header);
        // Only table and tree views get widths here; any other view keeps its own.
        if (auto* table = qobject_cast<QTableView*>(view))
            table->setColumnWidth(c, width);
        else if (auto* tree = qobject_cast<QTreeView*>(view))
            tree->setColumnWidth(c, width);
    }
}

void SetUpGrid(QAbstractItemView* view)
{
    // One whole row selected at a time: the commands act on the data set's single current record.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves a read-only grid instead of walking its cells.
    view->setTabKeyNavigation(false);
    // The context menu of each grid is made of the actions `PlaceCommands` adds to it.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Gives the list kind that a grid's "Загрузить" loads. Every other grid, including `None` (the
// file tree) and `UpdateFiles`, gives none, and `cmPriceLoadExecute` then does nothing.
std::optional<TListKindId> KindOfGrid(TGrid grid)
{
    switch (grid) {
    case TGrid::Prices:
        return TListKindId::Price;
    case TGrid::Details:
        return TListKindId::Nomenclature;
    case TGrid::Crosses:
        return TListKindId::Cross;
    case TGrid::Replaces:
        return TListKindId::Replacement;
    case TGrid::Articles:
        return TListKindId::Articles;
    case TGrid::UpdateLists:
        return TListKindId::PriceUpdate;
    default:
        return std::nullopt;
    }
}

}  // namespace

// `commands_` is parented to the window, so Qt deletes it with the window. `data_` opens and
// closes the desk's data sets on the same session.
TMainForm::TMainForm(TDbSession& session, QWidget* parent)
    : QMainWindow(parent),
      session_(session),
      data_(std::make_unique<TMainData>(session)),
      commands_(new TCommandSet(this))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Velmar 5.4"));
    // Must come before `BuildWindow`, which takes the `PriceLoad` action for the load bar.
    DeclareMainCommands(*commands_);
    BuildWindow();
    // After `BuildWindow`: it walks `grids_`, which `BuildWindow` fills, to give every grid its
    // context menu and double-click.
    PlaceCommands();
    SetOwnHandlers();
    SetRules();

    // Widths of the three status panels. `ShowStatus` writes to panel 0 and `ShowConnectionState`
    // to panel 2.
    constexpr std::array<int, 3> widths{250, 200, 50};
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(panel);
        statusPanels_[i] = panel;
    }

    connect(&session_, &TDbSession::ConnectionOpened, this,
            [this] { ShowConnectionState(QStringLiteral("Подключено")); });
    connect(&session_, &TDbSession::ConnectionClosed, this, [this] {
        // The data sets are closed with the connection, so the grids do not keep rows from a
        // database that is gone.
        data_->CloseAll();
        ShowConnectionState(QStringLiteral("Отключено"));
    });

    TKeepAlive& keepAlive = session_.KeepAlive();
    // The keep-alive calls back into this window. These callbacks capture `this`, so the
    // destructor clears them.
    keepAlive.CloseForms = [this] { CloseOtherForms(); };
    keepAlive.OfferReconnect = [this] {
        // Reconnecting goes through `SelectDatabase`, which catches exceptions; declining closes
        // every window. The prompt gives up after `reconnectTimeoutMs_`.
        OfferReconnect([this] { SelectDatabase(); }, [] { QApplication::closeAllWindows(); },
                       reconnectTimeoutMs_);
    };

    // The idle hook: every event re-arms a zero-time timer, which fires once the events
    // waiting have been handled, as an idle event would. The commands follow the state then.
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(0);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        session_.KeepAlive().Idle();
        commands_->Update();
    });
    // On the whole application, so an event of any widget re-arms the idle timer and a focus
    // change in any grid is seen here.
    qApp->installEventFilter(this);
    // Most of the screen, in its middle.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, a 1920×1040 work area gives min(1180, 1728) × min(720, 936) = 1180×720,
        // while 1280×680 gives 1152×612.
        resize(std::min(1180, area.width() * 9 / 10), std::min(720, area.height() * 9 / 10));
    }
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Centred only on the first show; a window shown again keeps the place the operator gave it.
    if (!placed_) {
        placed_ = true;
        CentreOnScreen(this);
    }
}

TMainForm::~TMainForm()
{
    // The application filter is removed before the members go; otherwise events would still be
    // sent to a half-destroyed window.
    qApp->removeEventFilter(this);
    TKeepAlive& keepAlive = session_.KeepAlive();
    keepAlive.CloseForms = nullptr;
    keepAlive.OfferReconnect = nullptr;
}

QTableView* TMainForm::ListGrid(const QString& name, TDataSet& set, TGrid grid)
{
    // A list grid on one data set. The model is parented to the view and deleted with it.
    auto* view = new QTableView(this);
    view->setObjectName(name);
    auto* model = new TDataSetModel(set, ListColumns(), view);
    view->setModel(model);
    SetUpGrid(view);
    view->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    SetColumnWidths(view, model->Columns());
    // The comment takes the room there is.
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    BindView(view);
    RegisterGrid(view, set, grid);
    return view;
}

// Grids report `FocusIn` through this window's filter, which makes their grid current. `gridSets_`
// holds one set per grid, so registering a grid again replaces its set.
void TMainForm::RegisterGrid(QAbstractItemView* view, TDataSet& set, TGrid grid)
{
    view->installEventFilter(this);
    grids_[view] = grid;
    gridSets_[grid] = &set;
}

void TMainForm::ShowGrid(TGrid grid)
{
    // `None` stands for the file tree. Otherwise the view is the last one registered for the grid,
    // and nothing happens if there is none.
    QWidget* view = grid == TGrid::None ? static_cast<QWidget*>(fileTree_) : nullptr;
    for (const auto& [v, g] : grids_) {
        if (g == grid)
            view = v;
    }
    // Every tab page on the way up to the window is brought to the front.
    for (QWidget* w = view; w && w != this; w = w->parentWidget()) {
        QWidget* parent = w->parentWidget();
        // A `QTabWidget` puts its pages in an inner stacked widget, so a page's tab widget is its
        // parent's parent; each such page on the chain is made current.
        if (auto* tabs = parent ? qobject_cast<QTabWidget*>(parent->parentWidget()) : nullptr)
            tabs->setCurrentWidget(w);
    }
}

void TMainForm::SetRecordHandler(TGrid grid, TRecordCommand command, std::function<void()> handler)
{
    // Keyed by grid and command, so the same command can do different things in each grid. The
    // update makes the command's state follow at once.
    recordHandlers_[{grid, command}] = std::move(handler);
    commands_->Update();
}

bool TMainForm::HasRecordHandler(TRecordCommand command) const
{
    auto it = recordHandlers_.find({currentGrid_, command});
    // An empty function counts as no handler, so setting one clears the command for that grid.
    return it != recordHandlers_.end() && it->second;
}

void TMainForm::RunRecordCommand(TRecordCommand command)
{
    auto it = recordHandlers_.find({currentGrid_, command});
    if (it != recordHandlers_.end() && it->second) {
        // The handler may replace itself (a window part installed again): run a copy.
        const std::function<void()> handler = it->second;
        handler();
    }
}

void TMainForm::BuildWindow()
{
    TMainData& d = *data_;
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("Pages"));
    setCentralWidget(pages_);

    // The data files.
    fileTree_ = new TFileTreeView(this);
    fileTree_->setObjectName(QStringLiteral("DataFiles"));
    // Columns 3 to 7 are the five marks that `ApplyModeRestrictions` hides outside "all" mode.
    const QList<TGridColumn> fileColumns{
        {QStringLiteral("IMG"), QStringLiteral("Значок"), 40, K::FileKind},
        {QStringLiteral("FILE"), QStringLiteral("Файл"), 170},
        {QStringLiteral("is_enabled"), QStringLiteral("Отключен"), 60, K::Unmarked},
        {QStringLiteral("ISPRICE"), QStringLiteral("Прайсы"), 50, K::Mark},
        {QStringLiteral("ISDETAIL"), QStringLiteral("Детали"), 50, K::Mark},
        {QStringLiteral("ISCROSS"), QStringLiteral("Кроссы"), 50, K::Mark},
        {QStringLiteral("ISREPL"), QStringLiteral("Замены"), 50, K::Mark},
        {QStringLiteral("ISART"), QStringLiteral("АРТ"), 40, K::Mark},
    };
    auto* treeModel = new TDataFileTreeModel(d.files, fileColumns, fileTree_);
    fileTree_->setModel(treeModel);
    SetUpGrid(fileTree_);
    fileTree_->setIndentation(14);
    fileTree_->setUniformRowHeights(true);
    SetColumnWidths(fileTree_, fileColumns);
    // After each reset the top-level rows, which are the directory groups, span all columns.
    connect(treeModel, &QAbstractItemModel::modelReset, this, [this, treeModel] {
        // Group rows show their directory across the whole width.
        for (int g = 0; g < treeModel->rowCount(); ++g)
            fileTree_->setFirstColumnSpanned(g, QModelIndex(), true);
        // With `ExpandTree` set, every group is opened. Otherwise only the group of the current
        // file is opened.
        if (Config().ExpandTree)
            fileTree_->expandAll();
        else if (const QModelIndex current = treeModel->IndexOfRow(data_->files.CurrentRow()); current.isValid())
            fileTree_->expand(current.parent());
    });
    BindView(fileTree_);
    fileTree_->installEventFilter(this);
    // A new current file opens its group and switches the list grids on or off for web sources.
    connect(&d.files, &TDataSet::CurrentChanged, this, [this, treeModel] {
        const QModelIndex current = treeModel->IndexOfRow(data_->files.CurrentRow());
        if (current.isValid())
            fileTree_->expand(current.parent());
        UpdateWebSource();
    });

    // The lists of the selected file.
    listTabs_ = new QTabWidget(this);
    listTabs_->setObjectName(QStringLiteral("ListTabs"));
    auto* pricePage = new QSplitter(Qt::Vertical, this);
    pricePage->addWidget(ListGrid(QStringLiteral("PriceGrid"), d.prices, TGrid::Prices));
    priceTabs_ = new QTabWidget(this);
    priceTabs_->setObjectName(QStringLiteral("PriceTabs"));
    auto* info = new QWidget(this);
    producerLabel_ = new QLabel(info);
    producerLabel_->setObjectName(QStringLiteral("lblProducer"));
    warningsLabel_ = new QLabel(info);
    warningsLabel_->setObjectName(QStringLiteral("lblWarnings"));
    warningsLabel_->setWordWrap(true);
    auto* infoLayout = new QVBoxLayout(info);
    // Each row is a fixed-width caption with its value label beside it, the value taking the rest
    // of the width.
    for (auto [caption, value] : {std::pair{QStringLiteral("Производитель:"), producerLabel_},
                                  std::pair{QStringLiteral("Предупреждения:"), warningsLabel_}}) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(caption, info);
        label->setMinimumWidth(110);
        row->addWidget(label, 0, Qt::AlignTop);
        row->addWidget(value, 1);
        infoLayout->addLayout(row);
    }
    infoLayout->addStretch();
    priceTabs_->addTab(info, QStringLiteral(" Информация "));

    auto* additions = new QSplitter(Qt::Vertical, this);
    auto* updateFiles = new QTableView(this);
    updateFiles->setObjectName(QStringLiteral("UpdateFileGrid"));
    // The update-file grid has its own two columns instead of `ListColumns`, and it is registered
    // by hand below rather than through `ListGrid`.
    updateFilesModel_ = new TDataSetModel(
        d.updateFiles,
        {{QStringLiteral("FILE"), QStringLiteral("Файл дополнения"), 200},
         {QStringLiteral("FILE_DIR"), QStringLiteral("Место расположения"), 300}},
        updateFiles);
    updateFiles->setModel(updateFilesModel_);
    SetUpGrid(updateFiles);
    updateFiles->verticalHeader()->hide();
    updateFiles->horizontalHeader()->setStretchLastSection(true);
    SetColumnWidths(updateFiles, updateFilesModel_->Columns());
    BindView(updateFiles);
    updateFiles->installEventFilter(this);
    // The same bookkeeping as `RegisterGrid`: focus makes `UpdateFiles` current, and commands use
    // `updateFiles` as its set.
    grids_[updateFiles] = TGrid::UpdateFiles;
    gridSets_[TGrid::UpdateFiles] = &d.updateFiles;
    // Files that are not on disk are drawn in red; the disk is asked once per reading.
    updateFileCheck_ = new TFileExistence(this);
    updateFilesModel_->RowColor = [this](int row) {
        // Only reads the result of the last `Check`. Painting a row never touches the disk.
        return updateFileCheck_->IsMissing(data_->updateFiles.Value(row, QStringLiteral("filename")).toString())
                   ? QColor(Qt::red)
                   : QColor();
    };
    // Every reading of the set sends all its file names for one check.
    connect(&d.updateFiles, &TDataSet::Reset, this, [this] {
        QStringList names;
        for (int row = 0; row < data_->updateFiles.RowCount(); ++row)
            names << data_->updateFiles.Value(row, QStringLiteral("filename")).toString();
        updateFileCheck_->Check(names);
    });
    // When the check ends, the rows are repainted with the new colours.
    connect(updateFileCheck_, &TFileExistence::Checked, updateFilesModel_, &TDataSetModel::RowsChanged);
    additions->addWidget(updateFiles);
    additions->addWidget(ListGrid(QStringLiteral("UpdateListGrid"), d.updateLists, TGrid::UpdateLists));
    priceTabs_->addTab(additions, QStringLiteral(" Дополнения "));
    pricePage->addWidget(priceTabs_);
    // The price grid gets three parts of the height and the information and addition tabs get two.
    pricePage->setStretchFactor(0, 3);
    pricePage->setStretchFactor(1, 2);

    listTabs_->addTab(pricePage, QStringLiteral(" Прайс-листы "));
    listTabs_->addTab(ListGrid(QStringLiteral("DetailGrid"), d.details, TGrid::Details), QStringLiteral("Детали"));
    listTabs_->addTab(ListGrid(QStringLiteral("CrossGrid"), d.crosses, TGrid::Crosses), QStringLiteral("Кроссы"));
    listTabs_->addTab(ListGrid(QStringLiteral("ReplaceGrid"), d.replaces, TGrid::Replaces), QStringLiteral("Замены"));
    listTabs_->addTab(ListGrid(QStringLiteral("ArticleGrid"), d.articles, TGrid::Articles),
                      QStringLiteral(" Артикулы "));

    connect(&d.prices, &TDataSet::CurrentChanged, this, [this] {
        // The producer and the load warnings always show the current price row.
        producerLabel_->setText(data_->prices.Text(QStringLiteral("FORPRODUCER_VIEW")));
        warningsLabel_->setText(data_->prices.Text(QStringLiteral("load_comment")));
    });

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* loadBar = new QToolBar(right);
    loadBar->setObjectName(QStringLiteral("LoadBar"));
    loadBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The same `QAction` as in the menu, so the button follows the command's rule.
    loadBar->addAction(commands_->Action(cmd::PriceLoad));
    rightLayout->addWidget(loadBar);
    rightLayout->addWidget(listTabs_);

    auto* filesPage = new QSplitter(Qt::Horizontal, this);
    filesPage->setObjectName(QStringLiteral("FilesPage"));
    filesPage->addWidget(fileTree_);
    filesPage->addWidget(right);
    filesPage->setStretchFactor(0, 2);
    filesPage->setStretchFactor(1, 3);
    // The starting split; the stretch factors decide how later resizing is shared.
    filesPage->setSizes({380, 620});
    pages_->addTab(filesPage, DataFilesCaption);
    // The deliveries page is filled by its own window part.
    deliveriesPage_ = new QWidget(this);
    deliveriesPage_->setObjectName(QStringLiteral("DeliveriesPage"));
    pages_->addTab(deliveriesPage_, DeliveriesCaption);
}

void TMainForm::PlaceCommands()
{
    std::map<QString, QMenu*>& menus = menus_;
    // One menu for each title used by the declarations in `DeclareMainCommands`.
    for (const QString& title : {QStringLiteral("Файл"), QStringLiteral("Данные"), QStringLiteral("Прайс"),
                                 QStringLiteral("Справочники"), QStringLiteral("Справка")}) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(QStringLiteral("Menu") + title);
        menus[title] = menu;
    }
    auto* toolbar = addToolBar(QStringLiteral("Команды"));
    toolbar->setObjectName(QStringLiteral("MainToolBar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar->setMovable(false);
    for (const QString& name : commands_->Names()) {
        const TCommandSet::TDeclaration* declaration = commands_->Declaration(name);
        QAction* action = commands_->Action(name);
        if (!declaration->menuCaption.isEmpty())
            action->setText(declaration->menuCaption);
        if (!declaration->menu.isEmpty()) {
            QMenu* menu = menus[declaration->menu];
            menu->addAction(action);
            // Any change of a command's state rechecks whether its menu still has a visible entry.
            connect(action, &QAction::changed, this, [this, menu] { SyncMenuTitle(menu); });
        }
        // Also where the menus cannot reach: the shortcuts work from every grid.
        addAction(action);
    }
    const std::pair<QString, QString> tools[] = {
        {cmd::Add, QStringLiteral("Добавить")},         {cmd::Edit, QStringLiteral("Редакт.")},
        {cmd::Delete, QStringLiteral("Удалить")},       {cmd::ReplaceRecalc, QStringLiteral("Пересчет")},
        {cmd::Exit, QStringLiteral("Выход")},
    };
    for (const auto& [name, text] : tools) {
        QAction* action = commands_->Action(name);
        // Toolbar buttons in `ToolButtonTextOnly` show the icon text, so the shorter texts set
        // here appear there.
        action->setIconText(text);
        toolbar->addAction(action);
    }

    // Context menus.
    const QStringList priceMenu{cmd::PriceLoad, cmd::OpenPrices, cmd::Add, cmd::Edit, cmd::Delete,
                                cmd::AutomatizeParams};
    const QStringList listMenu{cmd::PriceLoad, cmd::Add, cmd::Edit, cmd::Delete, cmd::AutomatizeParams};
    const QStringList recordMenu{cmd::Add, cmd::Edit, cmd::Delete};
    for (const auto& [view, grid] : grids_) {
        // Price lists also get "Открыть цены"; the update files get only the record commands. The
        // other list grids get loading, the record commands and "Получить параметры".
        const QStringList& names = grid == TGrid::Prices                                ? priceMenu
                                   : grid == TGrid::UpdateFiles                         ? recordMenu
                                                                                         : listMenu;
        for (const QString& name : names)
            view->addAction(commands_->Action(name));
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { commands_->Run(cmd::Edit); });
    }
    // The data-file tree gets the record commands, which its `None` grid handlers serve.
    for (const QString& name : recordMenu)
        fileTree_->addAction(commands_->Action(name));
}

void TMainForm::SetOwnHandlers()
{
    // Only the window's own commands get handlers here; per the `cmd` namespace note, the rest
    // stay disabled until the window part that owns one sets its handler.
    commands_->SetHandler(cmd::SelectDB, [this] { cmSelectDBExecute(); });
    commands_->SetHandler(cmd::Config, [this] { ShowSettings(); });
    commands_->SetHandler(cmd::Exit, [this] { close(); });
    commands_->SetHandler(cmd::PriceLoad, [this] { cmPriceLoadExecute(); });
    commands_->SetHandler(cmd::Add, [this] { RunRecordCommand(TRecordCommand::Add); });
    commands_->SetHandler(cmd::Edit, [this] { RunRecordCommand(TRecordCommand::Edit); });
    commands_->SetHandler(cmd::Delete, [this] { RunRecordCommand(TRecordCommand::Delete); });
    commands_->SetHandler(cmd::Help, [this] { ShowHelp(); });
    commands_->SetHandler(cmd::About, [this] { ShowAbout(); });
}

void TMainForm::SetRules()
{
    const auto connected = [this] { return session_.Connection().IsOpen(); };
    const auto all = [this] { return session_.AccessMode == QLatin1String("all"); };
    commands_->SetRule(cmd::Add, [this] {
        // "Добавить", "Редактировать" and "Удалить" need both the availability of the current grid
        // and a handler for that grid.
        return TCommandState{Availability().add && HasRecordHandler(TRecordCommand::Add)};
    });
    commands_->SetRule(cmd::Edit, [this] {
        return TCommandState{Availability().edit && HasRecordHandler(TRecordCommand::Edit)};
    });
    commands_->SetRule(cmd::Delete, [this] {
        return TCommandState{Availability().remove && HasRecordHandler(TRecordCommand::Delete)};
    });
    // Off while a load runs, so the command cannot start a second one; `RunLoad` refuses as well.
    commands_->SetRule(cmd::PriceLoad, [this] { return TCommandState{Availability().load && !loading_}; });
    commands_->SetRule(cmd::OpenPrices, [this] { return TCommandState{Availability().openPrices}; });
    for (const QString& name : {cmd::ReplaceRecalc, cmd::FullReplaceRecalc, cmd::ClientCategories, cmd::Producers,
                                cmd::Markups, cmd::GoodsGroups, cmd::Currencies, cmd::ProviderGroups,
                                cmd::DeliveryConditions, cmd::ExportPrice, cmd::AutomatizeParams, cmd::Config}) {
        commands_->SetRule(name, [connected, all] {
            const bool on = connected() && all();
            // Both values of the state take the same test, so outside "all" mode, or without a
            // connection, these commands follow `ApplyModeRestrictions`' note and are hidden as
            // well as off.
            return TCommandState{on, on};
        });
    }
    for (const QString& name : {cmd::GoodsCategories, cmd::Help, cmd::About})
        commands_->SetRule(name, [all] { return TCommandState{all(), all()}; });
    // Without a connection, or when the operator's mode could not be read, the way to
    // connect again stays open.
    commands_->SetRule(cmd::SelectDB, [this, connected, all] {
        // For example, connected with mode "all" gives on, connected with an empty mode gives on,
        // and connected with any other mode gives off.
        const bool on = all() || !connected() || session_.AccessMode.isEmpty();
        return TCommandState{on, on};
    });
}

TDataSet* TMainForm::CurrentSet() const
{
    auto it = gridSets_.find(currentGrid_);
    // Null when no set is registered for the current grid; this file registers none for the file
    // tree (`None`).
    return it == gridSets_.end() ? nullptr : it->second;
}

TAvailability TMainForm::Availability() const
{
    // Gathers the session, grid and data-set facts; `CommandAvailability` turns them into the
    // permissions that the rules read.
    TAvailabilityInput in;
    in.connected = session_.Connection().IsOpen();
    in.all = session_.AccessMode == QLatin1String("all");
    in.complete = session_.PriceUploadRights && session_.PriceUploadRights->IsComplete();
    in.grid = currentGrid_;
    in.fileListFocused = fileTree_->hasFocus();
    if (TDataSet* set = CurrentSet()) {
        in.open = set->IsOpen();
        in.empty = set->IsEmpty();
        in.canModify = set->CanModify();
        // True only when the set has a master and that master has no rows.
        in.masterEmpty = set->Master() && set->Master()->IsEmpty();
        // The update lists are checked for mapping without a table name; every other grid passes
        // its set's name.
        const QString table = currentGrid_ == TGrid::UpdateLists ? QString() : set->Name();
        in.mappingComplete = MappingComplete(table, [set](const QString& f) { return set->Text(f); });
    }
    return CommandAvailability(in);
}

void TMainForm::SetCurrentGrid(TGrid grid)
{
    // The commands follow at once, not at the next idle moment.
    currentGrid_ = grid;
    commands_->Update();
}

void TMainForm::Open()
{
    // Settings first: the session and the tree expansion below read them.
    Config().Load();
    // The cleanup's special symbols come from the settings just read.
    TStringProcessor::Rebuild(Config().SpecSymbols);
    // No grid is current until one takes focus.
    currentGrid_ = TGrid::None;
    listTabs_->setCurrentIndex(0);
    if (session_.OpenSession()) {
        OpenMainData();
        ShowConnectionState(session_.ServerName);
    } else if (!session_.Connection().IsOpen()) {
        ShowConnectionState(QStringLiteral("Отключено"));
    }
    // The notice closes itself after 10 seconds.
    if (TakeAutoCloseNotice())
        ShowMessageBoxTimeout(AutoCloseNoticeText(), QStringLiteral("Velmar 5.4"),
                              mb::Ok | mb::IconInformation, 10000);
    if (Config().ExpandTree)
        fileTree_->expandAll();
    commands_->Update();
}

bool TMainForm::OpenMainData()
{
    // The mode is known from the session before the data opens, so the pages and columns are
    // limited first.
    ApplyModeRestrictions();
    switch (data_->OpenMainData()) {
    case TMainData::TOpenResult::Opened:
        return true;
    case TMainData::TOpenResult::Failed:
        return false;
    case TMainData::TOpenResult::NoShopDatabase:
        OperatorPrompts().MessageBox(
            QStringLiteral("Внимание!\n\nВ настройках подключения не указана база данных интернет-магазина!\n\nНажмите "
                           "ОК для завершения программы."),
            QStringLiteral("Velmar"), mb::Ok, 0);
        // Closing waits for the event loop, after this call has returned to its caller.
        QTimer::singleShot(0, this, [] { QApplication::closeAllWindows(); });
        return false;
    }
    return false;
}

void TMainForm::ApplyModeRestrictions()
{
    const bool all = session_.AccessMode == QLatin1String("all");
    const bool complete = session_.PriceUploadRights && session_.PriceUploadRights->IsComplete();
    // The deliveries page shows in "all" mode or with complete upload rights. List tabs 1 and up
    // (details, crosses, replaces, articles) show only in "all" mode; tab 0, the price page,
    // always shows.
    pages_->setTabVisible(1, all || complete);
    for (int tab = 1; tab < listTabs_->count(); ++tab)
        listTabs_->setTabVisible(tab, all);
    // Columns 3 to 7 are the five mark columns of the file tree, from ISPRICE to ISART.
    for (int column = 3; column < 8; ++column)
        fileTree_->setColumnHidden(column, !all);
    // The dictionaries and the help are the mode's too: their commands' rules hide them, and
    // the menu titles follow their commands.
    commands_->Update();
}

void TMainForm::SyncMenuTitle(QMenu* menu)
{
    // A menu with every command hidden would open as an empty popup, which the window
    // system may never map: its title would stay dead for the rest of the run.
    const QList<QAction*> actions = menu->actions();
    menu->menuAction()->setVisible(
        std::any_of(actions.begin(), actions.end(), [](const QAction* a) { return a->isVisible(); }));
}

void TMainForm::UpdateWebSource()
{
    // A web source's lists come from its service: the list grids and the update grids are
    // off; the deliveries page has nothing to do with the current data file.
    const bool web = data_->files.Int(QStringLiteral("is_web")) == 1;
    for (const auto& [view, grid] : grids_) {
        switch (grid) {
        case TGrid::Prices:
        case TGrid::Details:
        case TGrid::Crosses:
        case TGrid::Replaces:
        case TGrid::Articles:
        case TGrid::UpdateFiles:
        case TGrid::UpdateLists:
            // Only the seven grids of the files page; the grids of other window parts stay as they
            // are.
            view->setEnabled(!web);
            break;
        default:
            break;
        }
    }
}

bool TMainForm::SelectList(const QString& listTable, int listId, bool quiet)
{
    // Switching to the files page and focusing the tree makes the file grid current before the
    // data moves.
    pages_->setCurrentIndex(0);
    fileTree_->setFocus();
    QString fileId;
    // `fileId` is filled for the message when the data file cannot be found.
    const TMainData::TSelectResult result = data_->SelectList(listTable, listId, &fileId);
    if (result == TMainData::TSelectResult::NoDataFile) {
        if (!quiet)
            ShowMessageBoxTimeout(QStringLiteral("Не удалось локализовать запись в таблице 'datafile' с datafile_id='") +
                                      fileId + QLatin1Char('\''),
                                  QStringLiteral("Внимание!"), mb::Ok | mb::IconError, 10000);
        return false;
    }
    // `listTable` must be one of these five tables. Its position picks the list tab (pricelist →
    // 0, provider_article_lists → 4) and the grid below.
    static const QStringList tables{QStringLiteral("pricelist"), QStringLiteral("detaillist"),
                                    QStringLiteral("crosslist"), QStringLiteral("replacelist"),
                                    QStringLiteral("provider_article_lists")};
    const int tab = static_cast<int>(tables.indexOf(listTable));
    listTabs_->setCurrentIndex(tab);
    // The tab has already moved, so the operator sees the page where the list was looked for.
    if (result == TMainData::TSelectResult::NoList) {
        if (!quiet)
            ShowMessageBoxTimeout(QStringLiteral("Не удалось локализовать лист запись в таблице '") + listTable +
                                      QStringLiteral("' с list_id='") + QString::number(listId) + QLatin1Char('\''),
                                  QStringLiteral("Внимание!"), mb::Ok | mb::IconError, 10000);
        return false;
    }
    const TGrid grids[] = {TGrid::Prices, TGrid::Details, TGrid::Crosses, TGrid::Replaces, TGrid::Articles};
    for (const auto& [view, grid] : grids_) {
        if (grid == grids[tab])
            view->setFocus();
    }
    SetCurrentGrid(grids[tab]);
    return true;
}

// The update lists are on the price page's "Дополнения" tab (index 1).
bool TMainForm::SelectUpdateList(int updateListId)
{
    pages_->setCurrentIndex(0);
    listTabs_->setCurrentIndex(0);
    if (!data_->SelectUpdateList(updateListId))
        return false;
    priceTabs_->setCurrentIndex(1);
    for (const auto& [view, grid] : grids_) {
        if (grid == TGrid::UpdateLists)
            view->setFocus();
    }
    SetCurrentGrid(TGrid::UpdateLists);
    return true;
}

void TMainForm::ResumeInterruptedLoads()
{
    static const QStringList tables{QStringLiteral("pricelist"), QStringLiteral("detaillist"),
                                    QStringLiteral("crosslist"), QStringLiteral("replacelist"),
                                    QStringLiteral("provider_article_lists")};
    // Repeats until no interrupted session is left, the connection drops or a load is running.
    // Each turn handles one session.
    while (session_.Connection().IsOpen() && !loading_) {
        std::unique_ptr<TSessionHelper> found = AskResumeInterrupted(session_, [](const TSessionHelper& s) {
            // Sessions of other tables are discarded without a question.
            return tables.contains(s.TableName()) ? TResumeChoice::Ask : TResumeChoice::Discard;
        });
        if (!found)
            return;
        const QString table = found->TableName();
        const int listId = found->ListId();
        // A price list row may be an update of another price list.
        const bool update =
            table == QLatin1String("pricelist") &&
            session_.Connection()
                .QueryValue(QStringLiteral("SELECT f.isupdate FROM pricelist l INNER JOIN datafile f ON "
                                           "f.datafile_id = l.datafile_id WHERE l.pricelist_id = ") +
                            QString::number(listId))
                .has_value();
        const bool selected = update ? SelectUpdateList(listId) : SelectList(table, listId);
        // A list that cannot be shown has its helper session closed, and the loop moves on to the
        // next session.
        if (!selected) {
            found->CloseSession();
            continue;
        }
        static const std::map<QString, TListKindId> kinds{
            {QStringLiteral("pricelist"), TListKindId::Price},
            {QStringLiteral("detaillist"), TListKindId::Nomenclature},
            {QStringLiteral("crosslist"), TListKindId::Cross},
            {QStringLiteral("replacelist"), TListKindId::Replacement},
            {QStringLiteral("provider_article_lists"), TListKindId::Articles}};
        // The resumed session goes to the load in place of a new one.
        RunLoad(update ? TListKindId::PriceUpdate : kinds.at(table), listId, std::move(found));
    }
}

void TMainForm::cmPriceLoadExecute()
{
    // On the deliveries page's grids, "Загрузить" loads attached price lists: `Providers` takes
    // all of them and `AttachedPrices` only the current one.
    if (currentGrid_ == TGrid::AttachedPrices || currentGrid_ == TGrid::Providers) {
        LoadAttachedPrices(currentGrid_ == TGrid::Providers);
        return;
    }
    const std::optional<TListKindId> kind = KindOfGrid(currentGrid_);
    TDataSet* set = CurrentSet();
    if (!kind || !set || set->CurrentRow() < 0)
        return;
    // Articles are keyed by `prl_id` and update lists by `pricelist_id`; any other grid uses its
    // set name plus "_id", so a set named detaillist gives `detaillist_id`.
    const QString idField = currentGrid_ == TGrid::Articles      ? QStringLiteral("prl_id")
                            : currentGrid_ == TGrid::UpdateLists ? QStringLiteral("pricelist_id")
                                                                 : set->Name() + QStringLiteral("_id");
    // The list stays current while it loads: "Редактировать" opens its mapping.
    if (RunLoad(*kind, static_cast<int>(set->Int(idField)), nullptr))
        RunRecordCommand(TRecordCommand::Edit);
}

// The price lists attached to the provider are loaded where they are registered, one after
// another, without the question before each; the operator comes back to the deliveries page.
void TMainForm::LoadAttachedPrices(bool wholeProvider)
{
    // The attached set, not the current grid's: this runs from the deliveries page.
    TDataSet& attached = data_->attachedPrices;
    if (!attached.IsOpen() || attached.CurrentRow() < 0)
        return;
    QList<int> lists;
    const auto listOf = [&attached](int row) { return int(attached.Value(row, QStringLiteral("pricelist_id")).toInt()); };
    if (wholeProvider) {
        // Each list once, in row order: rows with lists 5, 7, 5 give [5, 7].
        for (int row = 0; row < attached.RowCount(); ++row) {
            if (!lists.contains(listOf(row)))
                lists << listOf(row);
        }
    } else {
        lists << listOf(attached.CurrentRow());
    }
    // Remembered because each `SelectList` makes the file page's grid current.
    const TGrid grid = currentGrid_;
    for (int list : lists) {
        if (SelectList(QStringLiteral("pricelist"), list))
            RunLoad(TListKindId::Price, list, nullptr, false, wholeProvider);
    }
    ShowGrid(grid);
    for (const auto& [view, g] : grids_) {
        if (g == grid)
            view->setFocus();
    }
    SetCurrentGrid(grid);
    // Re-read so the attached rows show the new load results.
    attached.Refresh();
}

bool TMainForm::RunLoad(TListKindId kindId, int listId, std::unique_ptr<TSessionHelper> resumed, bool ask,
                        bool batch)
{
    const std::optional<TListKind> kind = FindListKind(kindId);
    // At most one load at a time; an unknown kind also loads nothing.
    if (!kind || loading_)
        return false;
    loading_ = true;
    TLoadJob* running = nullptr;
    std::unique_ptr<TNewProducersMerge> producersMerge;  // outlives the job that uses it
    // Called by the job when its progress window is needed. By then `running` points at the job,
    // since it is assigned right after construction and before `Execute`.
    TLoadJob job(session_, *kind, listId, [this, &running, &producersMerge](const TLoadTitles& titles) {
        auto form = std::make_unique<TProcessRepForm>(this);
        form->setWindowTitle(titles.caption);
        form->SetFileName(titles.fileName);
        // The producers the load creates may be merged on the window's merge page.
        producersMerge = std::make_unique<TNewProducersMerge>(TSliyanieFrame::PlaceOn(form->MergePage()));
        running->SetProducersMerge(producersMerge.get());
        form->show();
        // Lets the progress window paint before the load takes over the thread.
        QCoreApplication::processEvents();
        return std::unique_ptr<IProgressView>(std::move(form));
    });
    // The factory needs the job to hand it the merge, and the job cannot be named in its own
    // initialiser.
    running = &job;
    job.SetResumedSession(std::move(resumed));
    job.SetAskToStart(ask);
    job.SetBatch(batch);
    job.SetSaveConfirmer([this](const TAfterLoadQuestion& question) { return TAfterLoadDlg::Ask(question, this); });
    job.Execute();
    // Returns only when the load is over, so the flag, the refresh and the signal below come after
    // it.
    job.WaitFinished();
    // Whatever happened, the operator gets the window back.
    setEnabled(true);
    loading_ = false;
    // The list's dates and warnings have changed.
    if (TDataSet* set = CurrentSet(); set && set->IsOpen())
        set->Refresh();
    commands_->Update();
    Q_EMIT LoadEnded(job.Outcome());
    // True when the load asked for a mapping; `cmPriceLoadExecute` then opens "Редактировать".
    return job.MappingAsked();
}

void TMainForm::ShowSettings()
{
    TfrmConfig dialog(this);
    dialog.exec();
    // Rebuilt after the dialog whichever way it closes, since the settings may have been saved
    // from it.
    TStringProcessor::Rebuild(Config().SpecSymbols);
    // Shown at once, not at the next reading of the files.
    if (Config().ExpandTree)
        fileTree_->expandAll();
}

void TMainForm::ShowHelp()
{
    // Help is a file under the program's data directory, opened by the system's viewer.
    const QString help = ProgramDirs().DataFile(QStringLiteral("Help/Help.mht"));
    if (!QFileInfo::exists(help)) {
        OperatorPrompts().MessageBox(QStringLiteral("Файл справки не найден:\n") + QDir::toNativeSeparators(help),
                                     QStringLiteral("Velmar"), mb::Ok | mb::IconInformation, 0);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void TMainForm::ShowAbout()
{
    OperatorPrompts().MessageBox(QStringLiteral("Velmar ") + AppVersion() + QStringLiteral("\nСборка: ") + BuildDate() +
                                     QStringLiteral("\n\nЗагрузка прайс-листов и каталогов поставщиков в базу данных "
                                                    "интернет-магазина.\n\nВсе права защищены."),
                                 QStringLiteral("О программе"), mb::Ok | mb::IconInformation, 0);
}

void TMainForm::cmSelectDBExecute()
{
    // With a profile dialog set, cancelling it leaves the current session as it is. Without one,
    // the login starts at once.
    if (profileDialog_ && !profileDialog_())
        return;
    // The session in use ends only when the new login has been accepted.
    if (session_.OpenSession()) {
        // A login that was not accepted changes neither the data nor the status.
        OpenMainData();
        ShowConnectionState(session_.ServerName);
    }
    commands_->Update();
}

void TMainForm::SelectDatabase()
{
    // Called from the event loop, where nothing may escape.
    try {
        cmSelectDBExecute();
    } catch (const std::exception& e) {
        ShowUnhandledError(e);
    }
}

// Runs for every event of every object in the application.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The timer's own events are left out; otherwise its firing would arm it again and it would
    // never stop.
    if (watched != &idleTimer_ && !idleTimer_.isActive())
        idleTimer_.start();
    if (event->type() == QEvent::FocusIn) {
        // Focus in the file tree makes no list grid current. Focus on a widget that is neither
        // leaves the last grid current.
        if (watched == fileTree_) {
            SetCurrentGrid(TGrid::None);
        } else if (auto it = grids_.find(qobject_cast<QAbstractItemView*>(watched)); it != grids_.end()) {
            SetCurrentGrid(it->second);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // Only the first activation; the resume is queued so it runs after activation is handled.
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // After the activation has been handled: the resume asks questions of its own.
        QTimer::singleShot(0, this, [this] {
            // Listeners learn of the resume before its questions appear.
            Q_EMIT FirstActivationStarting();
            try {
                ResumeInterruptedLoads();
            } catch (const TDbError& e) {
                // A lost connection is the keep-alive's to report; the sessions wait for the next start.
                WriteAppLog(QStringLiteral("Возобновление прерванных загрузок"), ErrorText(e));
            } catch (const std::exception& e) {
                ShowUnhandledError(e);
            }
            // Sent after the resume whether it ended well or not.
            Q_EMIT FirstActivation();
        });
    }
    return handled;
}

void TMainForm::ShowStatus(const QString& text)
{
    statusPanels_[0]->setText(text);
}

void TMainForm::ShowConnectionState(const QString& text)
{
    statusPanels_[2]->setText(text);
}

void TMainForm::CloseOtherForms()
{
    // Every visible top-level widget except this window, dialogs included.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
}

}  // namespace velmar
