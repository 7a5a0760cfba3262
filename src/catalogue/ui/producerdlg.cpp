/*
 * Runs the producer dictionary dialog on TBaseSpravDlg. The producer list is the main query. The
 * synonym list and the padding panel follow the current producer through ProducerMoved, and in
 * pick mode that lower half is hidden and the synonyms are closed. The dialog overrides the base
 * hooks for defaults, record forms, key fields, action states and validation. Synonyms are written
 * and deleted by direct SQL keyed on prd_id and name. The merge action runs TSliyaniePrdDlg, keeps
 * its pairs in pairs_ and closes this dialog with MergeResult.
 */
#include "catalogue/ui/producerdlg.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "catalogue/producermerge.h"
#include "catalogue/ui/newprddlg.h"
#include "catalogue/ui/sliyanieframe.h"
#include "catalogue/ui/sliyanieprddlg.h"
#include "db/dataset.h"
#include "db/dbconnection.h"
#include "db/sqltext.h"
#include "dictionaries/producerrules.h"
#include "widgets/datasetmodel.h"
#include "widgets/statusform.h"

#include <QAction>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace velmar {

using namespace Qt::StringLiterals;

TProducerDlg::TProducerDlg(TDbConnection& connection, QWidget* parent) : TBaseSpravDlg(connection, parent)
{
    setWindowTitle(u"Производители"_s);
    resize(720, 560);

    producers_ = new TDataSet(connection, u"qryTable1"_s, this);
    producers_->SetSql(u"select * from producers\norder by prd_name ASC, prd_full_name"_s);
    // The table and key let the base class write and locate producer rows by prd_id.
    producers_->SetKey(u"producers"_s, u"prd_id"_s);
    SetMainQuery(producers_, {
                                 {u"prd_name"_s, u"Краткое наименование"_s, 180},
                                 {u"prd_full_name"_s, u"Полное наименование"_s, 260},
                                 {u"prd_oem"_s, u"Производит. ориг. зап. частей"_s, 190, TGridColumn::TKind::Check},
                             });

    // The synonyms follow the current producer by hand: in pick mode they stay closed.
    names_ = new TDataSet(connection, u"qryProducerNames"_s, this);
    // :PRD_ID is set in ReopenNames from the current producer before every open.
    names_->SetSql(u"select * from producer_names\nwhere prd_id = :PRD_ID\norder by name"_s);
    namesGrid_ = AddQuery(names_, {{u"name"_s, u"Возможные наименования в прайсах"_s, 300}}, true);
    namesGrid_->setObjectName(u"NamesGrid"_s);
    connect(producers_, &TDataSet::CurrentChanged, this, &TProducerDlg::ProducerMoved);

    padding_ = new QGroupBox(u" Заполнение артикула "_s, this);
    padding_->setObjectName(u"PaddingPanel"_s);
    auto* form = new QFormLayout(padding_);
    // Each label is named after its field, and the pairs are kept so that ShowPadding can refill
    // every label from the current row.
    for (const auto& [field, caption] : std::initializer_list<std::pair<QString, QString>>{
             {u"prd_use_lpad"_s, u"Символами слева, кол.:"_s},
             {u"prd_use_lpad_char"_s, u"Символ  слева:"_s},
             {u"prd_use_rpad"_s, u"Символами справа, кол.:"_s},
             {u"prd_use_rpad_char"_s, u"Символ справа:"_s},
             {u"prd_use_ltemplate"_s, u"Шаблон слева:"_s},
             {u"prd_use_rtemplate"_s, u"Шаблон справа:"_s},
         }) {
        auto* label = new QLabel(padding_);
        label->setObjectName(field);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, label);
        paddingLabels_.emplace_back(field, label);
    }

    // The producer list above, the synonyms and the padding below, the line between movable.
    Body()->removeWidget(Grid());
    Body()->removeWidget(namesGrid_);
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->addWidget(Grid());
    auto* lower = new QWidget(splitter_);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(namesGrid_, 1);
    lowerLayout->addWidget(padding_);
    splitter_->addWidget(lower);
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    Body()->addWidget(splitter_, 1);

    cmClearDetail_ = new QAction(u"Очистить"_s, this);
    cmClearDetail_->setToolTip(u"Очистить номенклатуру "_s);
    cmSliyanieProd_ = new QAction(u"Слияние"_s, this);
    cmSliyanieProd_->setToolTip(u"Слияние производителей"_s);
    cmDetails_ = new QAction(u"Детали"_s, this);
    QAction* closeAction = cmClose();
    // Inserting before Close keeps Close last, with a separator before it.
    for (QAction* action : {cmClearDetail_, cmSliyanieProd_, cmDetails_})
        ToolBar()->insertAction(closeAction, action);
    ToolBar()->insertSeparator(closeAction);
    connect(cmClearDetail_, &QAction::triggered, this, [this] { cmClearDetailExecute(); });
    connect(cmSliyanieProd_, &QAction::triggered, this, [this] { cmSliyanieProdExecute(); });
    connect(cmDetails_, &QAction::triggered, this, [this] {
        if (ShowDetails && producers_->CurrentRow() >= 0)
            ShowDetails(producers_->Text(u"prd_name"_s));
    });
}

TProducerDlg::~TProducerDlg() = default;

bool TProducerDlg::OpenTables(bool refresh)
{
    // Visibility is set before opening, so a dialog reused between pick mode and edit mode shows
    // the right parts.
    namesGrid_->setVisible(!PickMode());
    padding_->setVisible(!PickMode());
    splitter_->widget(1)->setVisible(!PickMode());
    // The synonyms are opened by the producer list's move, not as a query of their own.
    if (!TBaseSpravDlg::OpenTables(refresh))
        return false;
    // Called once after opening, so the synonyms and padding match the first producer.
    ProducerMoved();
    return true;
}

void TProducerDlg::ProducerMoved()
{
    ShowPadding();
    // When in pick mode or when the list is closed, the synonyms are closed rather than left
    // showing another producer's rows.
    if (PickMode() || !producers_->IsOpen()) {
        names_->Close();
        UpdateActions();
        return;
    }
    ReopenNames();
}

void TProducerDlg::ReopenNames()
{
    // With no current producer the parameter is a null value.
    names_->SetParam(u"PRD_ID"_s, producers_->CurrentRow() >= 0 ? producers_->Value(u"prd_id"_s) : QVariant());
    try {
        names_->Open();
    } catch (const std::exception& e) {
        // Closed on failure, so that no rows of a previous producer remain.
        names_->Close();
        // While the tables open, OpenTables reports every failure in one box.
        if (isVisible())
            ShowErrorBox(u"Ошибка! "_s, u"Не могу открыть таблицу!\n\nОШИБКА: "_s + ErrorText(e) + u'\n');
    }
    UpdateActions();
}

void TProducerDlg::ShowPadding()
{
    // The labels are cleared while the list is closed.
    for (const auto& [field, label] : paddingLabels_)
        label->setText(producers_->IsOpen() ? producers_->Text(field) : QString());
}

void TProducerDlg::InitNewRecord(TDataSet& set)
{
    // Only new producer rows get these defaults; new synonyms get none.
    if (&set == producers_) {
        set.SetValue(u"prd_oem"_s, u"0"_s);
        // A producer made by hand is no product of a load in progress.
        set.SetValue(u"isnew"_s, u"0"_s);
    }
}

std::unique_ptr<TNewForm> TProducerDlg::CreateRecordDialog(QTableView* grid)
{
    // Any other grid gets no form.
    if (grid == Grid())
        return std::make_unique<TNewPrdDlg>(this);
    if (grid == namesGrid_)
        return std::make_unique<TNewProducer_namesDlg>(this);
    return nullptr;
}

QString TProducerDlg::GetKeyField(QTableView* grid)
{
    // A null grid, as passed by PickProducerFromDictionary, means the producer list; the synonym
    // grid has no key field.
    return grid == nullptr || grid == Grid() ? u"prd_id"_s : QString();
}

QString TProducerDlg::GetDisplayField(QTableView* grid)
{
    return grid == nullptr || grid == Grid() ? u"prd_name"_s : QString();
}

void TProducerDlg::GetActionStates(bool& add, bool& edit, bool& del)
{
    // New synonyms need an open list and a current producer; edit and delete also need at least
    // one synonym.
    if (CurrentGrid() == namesGrid_) {
        // Synonyms are written by this dialog (the table has no single key).
        add = names_->IsOpen() && producers_->CurrentRow() >= 0;
        edit = del = add && !names_->IsEmpty();
    } else {
        TBaseSpravDlg::GetActionStates(add, edit, del);
    }
    // Applies to both grids: while the current producer has unknown = 1, neither it nor its
    // synonyms can be deleted.
    if (producers_->CurrentRow() >= 0 && producers_->Int(u"unknown"_s) == 1)
        del = false;
}

void TProducerDlg::UpdateActions()
{
    TBaseSpravDlg::UpdateActions();
    const bool producer = producers_->IsOpen() && producers_->CurrentRow() >= 0;
    cmClearDetail_->setEnabled(producer && !PickMode());
    cmSliyanieProd_->setEnabled(!PickMode() && producers_->IsOpen());
    // Details stays disabled unless the owner has set the ShowDetails callback.
    cmDetails_->setEnabled(producer && bool(ShowDetails));
}

bool TProducerDlg::ValidateRecord(TDataSet& set, QString& message)
{
    if (&set == producers_) {
        const QString name = set.Text(u"prd_name"_s);
        if (name.trimmed().isEmpty()) {
            message = u"Не задано краткое наименование производителя!"_s;
            return false;
        }
        // A new row has no id yet, so an empty id is passed; an edited row passes its stored
        // prd_id.
        const QString id =
            set.State() == TDataSet::TState::Insert ? QString() : set.Value(set.CurrentRow(), u"prd_id"_s).toString();
        message = ProducerNameRefusal(Connection(), name, id);
        return message.isEmpty();
    }
    // Any data set other than the producer list is validated as a synonym of the current producer.
    const QString name = set.Text(u"name"_s);
    if (name.trimmed().isEmpty()) {
        message = u"Не задано наименование!"_s;
        return false;
    }
    message = SynonymRefusal(Connection(), name, producers_->Text(u"prd_id"_s));
    return message.isEmpty();
}

void TProducerDlg::WriteRecord(QTableView* grid, TDataSet& set)
{
    if (grid != namesGrid_) {
        TBaseSpravDlg::WriteRecord(grid, set);
        return;
    }
    QString message;
    if (!ValidateRecord(set, message))
        throw TError(message);
    // Updates match on the old name, so renaming "ABC" to "A.B.C." changes only the row holding
    // "ABC" for this producer.
    const QString prdId = SqlQuote(producers_->Text(u"prd_id"_s));
    const QString name = set.Text(u"name"_s);
    if (set.State() == TDataSet::TState::Insert) {
        Connection().Execute(u"INSERT INTO producer_names (prd_id, name) VALUES ("_s + prdId + u", "_s + SqlQuote(name) + u')');
    } else {
        const QString old = set.Value(set.CurrentRow(), u"name"_s).toString();
        Connection().Execute(u"UPDATE producer_names SET name = "_s + SqlQuote(name) + u" WHERE prd_id = "_s + prdId +
                             u" AND name = "_s + SqlQuote(old));
    }
    // The SQL has already stored the row, so the data set's own edit is dropped; the list is then
    // refreshed and the cursor placed on the new name.
    set.Cancel();
    set.Refresh();
    set.Locate(u"name"_s, name);
}

void TProducerDlg::DeleteRecord(QTableView* grid, TDataSet& set)
{
    if (grid != namesGrid_) {
        // Producers are removed through DeleteProducer rather than through the data set.
        DeleteProducer(Connection(), set.Text(u"prd_id"_s));
        set.Refresh();
        return;
    }
    Connection().Execute(u"DELETE FROM producer_names WHERE prd_id = "_s + SqlQuote(producers_->Text(u"prd_id"_s)) +
                         u" AND name = "_s + SqlQuote(set.Text(u"name"_s)));
    set.Refresh();
}

void TProducerDlg::AfterRecordSaved()
{
    // Runs after every saved record, so the synonym list is reloaded after FillProducerNames.
    FillProducerNames(Connection());
    ReopenNames();
}

void TProducerDlg::cmDelExecute()
{
    if (CurrentGrid() == namesGrid_) {
        if (names_->CurrentRow() < 0)
            return;
        // A producer's own name stays among its names: the loaders find it there.
        if (names_->Text(u"name"_s) == ProducerName(Connection(), names_->Text(u"prd_id"_s)))
            return;
        DeleteCurrent();
        return;
    }
    if (producers_->CurrentRow() < 0)
        return;
    // Its parts would stay behind without a producer, and so vanish from every view.
    const QString refusal = ProducerDeleteRefusal(Connection(), producers_->Text(u"prd_id"_s));
    if (!refusal.isEmpty()) {
        ShowErrorBox(u"Ошибка! "_s, refusal);
        return;
    }
    DeleteCurrent();
}

void TProducerDlg::cmClearDetailExecute()
{
    if (producers_->CurrentRow() < 0)
        return;
    // The second button, No, is the default, so pressing Enter does not clear anything.
    if (OperatorPrompts().MessageBox(u"Удалить из номенклатуры детали, связанные с выбранным производителем?"_s,
                                     u"Внимание"_s, mb::YesNo | mb::IconQuestion | mb::DefButton2, 0) != id::Yes)
        return;
    // The status window is hidden on both paths and destroyed when the method returns.
    auto status = std::make_unique<TfrmStatus>(this);
    status->SetText(u"Удаление ... Пожалуйста подождите ..."_s);
    status->ShowNow();
    try {
        ClearProducerParts(Connection(), producers_->Text(u"prd_id"_s));
        status->hide();
    } catch (const std::exception& e) {
        status->hide();
        ShowErrorBox(u"Предупреждение"_s, u"Запись не может быть удалена!\n\n"_s + ErrorText(e));
    }
}

void TProducerDlg::cmSliyanieProdExecute()
{
    if (PickMode() || !producers_->IsOpen())
        return;
    // Created once and kept for later runs.
    if (!mergeDialog_)
        mergeDialog_ = std::make_unique<TSliyaniePrdDlg>(this);
    // The current producer's id is offered as a preselection; -1 means none.
    const int preselected = producers_->CurrentRow() >= 0 ? static_cast<int>(producers_->Int(u"prd_id"_s)) : -1;
    if (mergeDialog_->Run(Connection(), preselected) != QDialog::Accepted)
        return;
    pairs_ = mergeDialog_->Frame().GetMergePairs();
    // Closes this dialog with MergeResult, leaving the chosen pairs in pairs_.
    done(MergeResult);
}

std::optional<TProducer> PickProducerFromDictionary(TDbConnection& connection, QWidget* parent)
{
    TProducerDlg dialog(connection, parent);
    QString key;
    QString display;
    // A null grid asks the dialog for the producer key, which is prd_id.
    if (dialog.PickFromDictionary(nullptr, &key, &display) != QDialog::Accepted)
        return std::nullopt;
    // The chosen row is read again from the table; if it has gone in the meantime, nothing is
    // returned.
    TDbQuery row = connection.Query(u"SELECT prd_id, prd_name, prd_full_name, prd_oem FROM producers WHERE prd_id = "_s +
                                    SqlQuote(key));
    if (!row.Next())
        return std::nullopt;
    return TProducer::FromRow(row);
}

}  // namespace velmar
