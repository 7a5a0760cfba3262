/*
 * The base dialog shared by the dictionaries: a tool bar of four actions, a body layout that holds
 * the grids, a hidden pick panel and a status bar. A subclass registers its data sets through
 * SetMainQuery and AddQuery, and overrides the virtual hooks for the record dialog, key and
 * display fields, validation, writing and deleting. RunDictionary and PickFromDictionary open the
 * sets, run the dialog modally and close the sets afterwards. currentGrid_ tracks the grid that
 * focus or a click last activated; add, edit, delete and the pick all act on that grid's set, and
 * UpdateActions refreshes the commands when it changes.
 */
#include "dictionaries/ui/basespravdlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "dictionaries/dictionaryrules.h"
#include "dictionaries/ui/newform.h"
#include "widgets/datasetmodel.h"
#include "widgets/windowplacement.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// Creates an action that the widget owns and carries. Its shortcut fires only while focus is
// inside that widget or its children.
QAction* MakeAction(QWidget* owner, const QString& caption, const QKeySequence& shortcut)
{
    auto* action = new QAction(caption, owner);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    owner->addAction(action);
    return action;
}

}  // namespace

TBaseSpravDlg::TBaseSpravDlg(TDbConnection& connection, QWidget* parent)
    : QDialog(parent), connection_(connection)
{
    setWindowTitle(u"Базовая форма справочника"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(640, 440);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    cmAdd_ = MakeAction(this, u"Добавить"_s, QKeySequence(Qt::Key_Insert));
    cmEdit_ = MakeAction(this, u"Редакт."_s, QKeySequence(Qt::Key_F4));
    cmDel_ = MakeAction(this, u"Удалить"_s, QKeySequence(Qt::Key_Delete));
    cmClose_ = MakeAction(this, u"Закрыть"_s, {});
    connect(cmAdd_, &QAction::triggered, this, [this] { cmAddExecute(); });
    connect(cmEdit_, &QAction::triggered, this, [this] { cmEditExecute(); });
    connect(cmDel_, &QAction::triggered, this, [this] { cmDelExecute(); });
    connect(cmClose_, &QAction::triggered, this, &QDialog::reject);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(u"ToolBar1"_s);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar_->addAction(cmAdd_);
    toolBar_->addAction(cmEdit_);
    toolBar_->addAction(cmDel_);
    toolBar_->addSeparator();
    toolBar_->addAction(cmClose_);
    layout->addWidget(toolBar_);

    body_ = new QVBoxLayout;
    body_->setContentsMargins(4, 0, 4, 4);
    layout->addLayout(body_, 1);

    selectPanel_ = new QWidget(this);
    selectPanel_->setObjectName(u"SelectPanel"_s);
    auto* panel = new QHBoxLayout(selectPanel_);
    panel->addStretch(1);
    okBtn_ = new QPushButton(u"Выбрать"_s, selectPanel_);
    okBtn_->setObjectName(u"OkBtn"_s);
    auto* cancelBtn = new QPushButton(u"Отмена"_s, selectPanel_);
    cancelBtn->setObjectName(u"CancelBtn"_s);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    panel->addWidget(okBtn_);
    panel->addWidget(cancelBtn);
    // The pick panel stays hidden until PickFromDictionary shows it; RunDictionary hides it again.
    selectPanel_->hide();
    layout->addWidget(selectPanel_);

    statusBar_ = new QStatusBar(this);
    statusBar_->setSizeGripEnabled(true);
    layout->addWidget(statusBar_);

    // The context menu reuses the same action objects, so enabling an action also enables its menu
    // entry.
    popup_ = new QMenu(this);
    popup_->addAction(cmAdd_);
    popup_->addAction(cmEdit_);
    popup_->addAction(cmDel_);
}

TBaseSpravDlg::~TBaseSpravDlg() = default;

QTableView* TBaseSpravDlg::MakeGrid(TDataSet* set, const QList<TGridColumn>& columns)
{
    auto* view = new QTableView(this);
    // The model is parented to the view, so it is destroyed with the grid.
    auto* model = new TDataSetModel(*set, columns, view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    // A column is never narrower than its title.
    for (int i = 0; i < columns.size(); ++i)
        view->setColumnWidth(i, qMax(columns[i].width, view->horizontalHeader()->sectionSizeHint(i)));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click first makes this grid current, so the menu's actions work on the set of the
    // grid that was clicked.
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
        GridActivated(view);
        popup_->popup(view->viewport()->mapToGlobal(pos));
    });
    BindView(view);
    // The rows can be ordered by a click on a title; typing searches the current column.
    SortByTitleClick(view);
    // The dialog filters the grid's events to track focus and to take over the Delete key.
    view->installEventFilter(this);
    connect(view, &QAbstractItemView::doubleClicked, this, [this, view, set](const QModelIndex& index) {
        // A double click off any row, or with no current row, does nothing. In pick mode it
        // chooses the row; otherwise it edits, when editing is enabled.
        if (!index.isValid() || set->CurrentRow() < 0)
            return;
        GridActivated(view);
        if (pickMode_)
            accept();
        else if (cmEdit_->isEnabled())
            cmEditExecute();
    });
    // Each move of the set's current row refreshes the commands; for example, Выбрать turns on
    // once a row is current.
    connect(set, &TDataSet::CurrentChanged, this, [this] { UpdateActions(); });
    return view;
}

void TBaseSpravDlg::SetMainQuery(TDataSet* set, const QList<TGridColumn>& columns)
{
    mainQuery_ = set;
    // The main query is always validated on post.
    grid_ = AddQuery(set, columns, true);
    grid_->setObjectName(u"Grid"_s);
    currentGrid_ = grid_;
}

QTableView* TBaseSpravDlg::AddQuery(TDataSet* set, const QList<TGridColumn>& columns, bool validate)
{
    queries_.append(set);
    if (validate) {
        // ValidateRecord runs before each post, and a false result aborts the post by throwing its
        // message as TError.
        set->BeforePost = [this](TDataSet& row) {
            QString message;
            if (!ValidateRecord(row, message))
                throw TError(message);
        };
    }
    // A query without columns gets no grid and is only opened and closed along with the others.
    if (columns.isEmpty())
        return nullptr;
    QTableView* view = MakeGrid(set, columns);
    body_->addWidget(view, 1);
    return view;
}

QList<TDataSet*> TBaseSpravDlg::Queries() const
{
    // Pick mode opens only the main query, so a pick does not load the dictionary's other lists.
    if (pickMode_)
        return {mainQuery_};
    return queries_;
}

TDataSet* TBaseSpravDlg::SetOf(QTableView* grid) const
{
    if (!grid)
        return nullptr;
    // Returns null for a grid whose model is not a TDataSetModel.
    auto* model = qobject_cast<TDataSetModel*>(grid->model());
    return model ? &model->Set() : nullptr;
}

int TBaseSpravDlg::RunDictionary()
{
    pickMode_ = false;
    currentGrid_ = grid_;
    selectPanel_->hide();
    cmClose_->setVisible(true);
    if (!OpenTables(false))
        return QDialog::Rejected;
    // An already visible dialog is hidden before exec shows it again as a modal dialog.
    if (isVisible())
        hide();
    UpdateActions();
    const int result = exec();
    // The sets are closed whatever the result.
    CloseTables();
    return result;
}

int TBaseSpravDlg::PickFromDictionary(QTableView* grid, QString* key, QString* display)
{
    pickMode_ = true;
    // The key and display fields are requested for the grid as passed, nullptr included, before
    // nullptr is replaced by the main grid.
    const QString keyField = GetKeyField(grid);
    const QString displayField = GetDisplayField(grid);
    currentGrid_ = grid ? grid : grid_;
    TDataSet* set = SetOf(currentGrid_);
    if (!set) {
        ShowErrorBox(u"Ошибка! "_s, u"Сбой!\nНе могу инициализировать объект DataSet!\nОбратитесь к разработчику."_s);
        return QDialog::Rejected;
    }
    selectPanel_->show();
    cmClose_->setVisible(false);
    if (!OpenTables(false))
        return QDialog::Rejected;
    // The dialog starts on the row holding the caller's key; when that key is not found, the first
    // row becomes current.
    if (!set->Locate(keyField, *key))
        set->SetCurrentRow(0);
    UpdateActions();
    int result = exec();
    // "Выбрать" is only offered on a row; an empty list never hands back an empty key.
    if (result == QDialog::Accepted && set->CurrentRow() >= 0) {
        *key = set->Text(keyField);
        *display = set->Text(displayField);
    } else {
        result = QDialog::Rejected;
    }
    CloseTables();
    return result;
}

bool TBaseSpravDlg::OpenTables(bool refresh)
{
    // A full open first closes every set. A refresh keeps open sets and reloads them, and opens
    // only the closed ones.
    if (!refresh)
        CloseTables();
    QString failures;
    for (TDataSet* set : Queries()) {
        // Every set is tried even after one fails, and all errors are gathered into one message
        // box.
        try {
            if (refresh && set->IsOpen())
                set->Refresh();
            else
                set->Open();
        } catch (const std::exception& e) {
            failures += u"ОШИБКА: "_s + ErrorText(e) + u'\n';
        }
    }
    // The actions are updated even on failure, so they reflect the sets that did open.
    UpdateActions();
    if (!failures.isEmpty()) {
        ShowErrorBox(u"Ошибка! "_s, u"Не могу открыть таблицу!\n\n"_s + failures);
        return false;
    }
    return true;
}

void TBaseSpravDlg::CloseTables()
{
    // Rows are written when posted: there is nothing pending to apply here.
    for (TDataSet* set : queries_) {
        if (set->IsOpen())
            set->Close();
    }
}

void TBaseSpravDlg::InitNewRecord(TDataSet&) {}

std::unique_ptr<TNewForm> TBaseSpravDlg::CreateRecordDialog(QTableView*)
{
    return nullptr;
}

QString TBaseSpravDlg::GetKeyField(QTableView*)
{
    return {};
}

QString TBaseSpravDlg::GetDisplayField(QTableView*)
{
    return {};
}

void TBaseSpravDlg::GetActionStates(bool& add, bool& edit, bool& del)
{
    const TDataSet* set = SetOf(currentGrid_);
    // Add needs an open, modifiable set, and edit and delete also need at least one row. With no
    // current grid, all three are off.
    add = set && set->IsOpen() && set->CanModify();
    edit = del = add && !set->IsEmpty();
}

bool TBaseSpravDlg::ValidateRecord(TDataSet&, QString& message)
{
    // The default accepts every row; this message would only appear if an override returned false
    // without setting its own.
    message = u"Некорректные данные!"_s;
    return true;
}

void TBaseSpravDlg::AfterRecordSaved() {}

void TBaseSpravDlg::WriteRecord(QTableView*, TDataSet& set)
{
    set.Post();
}

void TBaseSpravDlg::DeleteRecord(QTableView*, TDataSet& set)
{
    set.Delete();
}

void TBaseSpravDlg::UpdateActions()
{
    bool add = false;
    bool edit = false;
    bool del = false;
    GetActionStates(add, edit, del);
    cmAdd_->setEnabled(add);
    cmEdit_->setEnabled(edit);
    cmDel_->setEnabled(del);
    // Выбрать needs pick mode, a main query and a current row in the current grid's set.
    okBtn_->setEnabled(pickMode_ && mainQuery_ && SetOf(currentGrid_) && SetOf(currentGrid_)->CurrentRow() >= 0);
    okBtn_->setDefault(true);
}

void TBaseSpravDlg::EditRecord(bool append)
{
    QTableView* grid = currentGrid_;
    TDataSet* set = SetOf(grid);
    // Editing needs a current row, appending does not, and a dictionary without a record dialog
    // does neither.
    if (!set || (!append && set->CurrentRow() < 0))
        return;
    // The record dialog is created before the set changes state, so a null dialog leaves the set
    // untouched.
    std::unique_ptr<TNewForm> dialog = CreateRecordDialog(grid);
    if (!dialog)
        return;
    // InitNewRecord runs right after Append, so its defaults are in the row before the dialog
    // loads it.
    if (append) {
        set->Append();
        InitNewRecord(*set);
    } else {
        set->Edit();
    }
    dialog->Load(*set);
    if (dialog->exec() != QDialog::Accepted) {
        // Cancelling the dialog discards the appended or edited row.
        set->Cancel();
        return;
    }
    try {
        dialog->Store(*set);
        WriteRecord(grid, *set);
        AfterRecordSaved();
    } catch (const std::exception& e) {
        // A failure in storing, writing or AfterRecordSaved cancels the set's edit and reports the
        // error; the record dialog is not reopened.
        set->Cancel();
        ShowErrorBox(u"Ошибка! "_s,
                     u"Введены неверные данные!\n\nОШИБКА: "_s + ErrorText(e) + u"\nОперация отменена."_s);
    }
    UpdateActions();
}

void TBaseSpravDlg::cmDelExecute()
{
    DeleteCurrent();
}

void TBaseSpravDlg::DeleteCurrent()
{
    TDataSet* set = SetOf(currentGrid_);
    if (!set || set->CurrentRow() < 0)
        return;
    // DefButton2 makes No the default button, so Enter alone does not delete.
    const int answer = OperatorPrompts().MessageBox(u"Вы уверены, что хотите удалить запись?"_s, u"Удаление записи"_s,
                                                    mb::YesNo | mb::IconQuestion | mb::DefButton2, 0);
    if (answer != id::Yes)
        return;
    try {
        DeleteRecord(currentGrid_, *set);
    } catch (const std::exception& e) {
        ShowErrorBox(u"Ошибка! "_s, u"Не могу удалить запись!\n\n"_s + ErrorText(e));
    }
    UpdateActions();
}

void TBaseSpravDlg::GuardedDelete(TDictionary dictionary, const QString& keyField, const QString& shopBase)
{
    TDataSet* set = SetOf(currentGrid_);
    if (!set || set->CurrentRow() < 0)
        return;
    QString refusal;
    // A check that cannot run becomes a refusal, so the row stays.
    try {
        refusal = DeleteRefusal(connection_, dictionary, set->Text(keyField), shopBase);
    } catch (const std::exception& e) {
        refusal = u"Не могу удалить запись!\n\n"_s + ErrorText(e);
    }
    if (!refusal.isEmpty()) {
        ShowErrorBox(u"Ошибка! "_s, refusal);
        return;
    }
    // Only an empty refusal reaches the usual question and delete.
    DeleteCurrent();
}

void TBaseSpravDlg::GridActivated(QTableView* grid)
{
    // Activating the grid that is already current does nothing, so repeated focus events cause no
    // extra updates.
    if (currentGrid_ == grid)
        return;
    currentGrid_ = grid;
    UpdateActions();
}

bool TBaseSpravDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto* grid = qobject_cast<QTableView*>(watched))
            GridActivated(grid);
    }
    // The grid takes Delete for itself before the shortcut sees it.
    if (event->type() == QEvent::KeyPress && qobject_cast<QTableView*>(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            if (cmDel_->isEnabled())
                cmDel_->trigger();
            // Delete is consumed even when the action is disabled, so the grid never handles the
            // key itself.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TBaseSpravDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred on each show, and focus then moves to the current grid so its keys
    // work at once.
    CentreOnScreen(this);
    if (currentGrid_ && !currentGrid_->hasFocus())
        currentGrid_->setFocus();
    UpdateActions();
}

}  // namespace velmar
