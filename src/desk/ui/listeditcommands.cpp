/*
 * Wires "Добавить" and "Редактировать" for the data files, the update files and every list grid,
 * and adds two context actions to the attached price lists grid. File edits run a file dialog on
 * the files set. List edits first load a TListRecord and a loader for the current file, run the
 * list dialog, and then post the record and the loader's header data in the after-save step of
 * EditRecordInDialog. After a save, the set is refreshed and the cursor moved back to the saved
 * id. Failures while preparing or running the list dialog are shown in a box and end the command.
 */
#include "desk/ui/listeditcommands.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "columns/headersignature.h"
#include "columns/listrecord.h"
#include "columns/ui/detaillistdatadlg.h"
#include "db/dbconnection.h"
#include "db/dbsession.h"
#include "db/editrecordindialog.h"
#include "desk/listediting.h"
#include "desk/maindata.h"
#include "desk/ui/mainform.h"
#include "loaders/ui/pricelistdatadlg.h"
#include "loading/listdata.h"
#include "sources/filedata.h"

#include <QAbstractItemView>
#include <QAction>

namespace velmar {

namespace {

using TCommand = TMainForm::TRecordCommand;

// True only when the session's access mode is exactly "all".
bool AllMode(TMainForm& form)
{
    return form.Session().AccessMode == QLatin1String("all");
}

// The data files ("none") and the update files of the current price list.
void EditDataFile(TMainForm& form, const TListEditHooks& hooks, bool update, bool add)
{
    TMainData& d = form.Data();
    TDataSet& files = update ? d.updateFiles : d.files;
    TDbSession& session = form.Session();
    TDbConnection& connection = session.Connection();
    // Nothing happens when the set is closed, when editing without a current row, or when adding
    // an update file with no current price list, whose id the new file needs.
    if (!files.IsOpen() || (!add && files.CurrentRow() < 0) || (update && add && d.prices.CurrentRow() < 0))
        return;
    form.ShowGrid(update ? TGrid::UpdateFiles : TGrid::None);
    // Update files use the price-file dialog and plain data files the detail-file dialog; both get
    // the shop base and the access mode.
    std::unique_ptr<TNewDetailfileDlg> dialog =
        update ? std::make_unique<TNewPricefileDlg>(connection, session.IM_Base, AllMode(form), &form)
               : std::make_unique<TNewDetailfileDlg>(connection, session.IM_Base, AllMode(form), &form);
    dialog->SetFileChooser(hooks.chooseFile);
    if (update)
        dialog->setWindowTitle(add ? QStringLiteral("Новый файл обновления") : QStringLiteral("Редакция файла обновления"));
    else if (!add)
        dialog->setWindowTitle(QStringLiteral("Редакция файла"));
    if (add) {
        files.Append();
        if (update)
            files.SetValue(QStringLiteral("isupdate"), d.prices.Value(QStringLiteral("pricelist_id")));
        else if (!AllMode(form))
            files.SetValue(QStringLiteral("file_owner"), session.AccessUser);
    } else {
        files.Edit();
    }
    const auto run = [&] { return dialog->Run(files) == QDialog::Accepted; };
    // Only plain data files get the after-save step that adds a web price list.
    const bool saved = update ? EditRecordInDialog(files, connection, QString(), run)
                              : EditRecordInDialog(files, connection, QString(), run,
                                                   [&] { AddWebPriceList(connection, files); });
    if (saved && !update) {
        // Shown where the window groups it, with its lists (a web file's price list too).
        const QString id = files.Text(QStringLiteral("datafile_id"));
        files.Refresh();
        files.Locate(QStringLiteral("datafile_id"), id);
        d.prices.Refresh();
    }
}

// Price lists and update lists get the price-list dialog, details the detail-list dialog, and
// every other grid the plain list dialog.
std::unique_ptr<TListDataDlg> ListDialog(TMainForm& form, TGrid grid)
{
    TDbConnection& connection = form.Session().Connection();
    switch (grid) {
    case TGrid::Prices:
    case TGrid::UpdateLists:
        return std::make_unique<TPricelistDataDlg>(connection, &form);
    case TGrid::Details:
        return std::make_unique<TDetaillistDataDlg>(connection, true, &form);
    default:
        return std::make_unique<TListDataDlg>(connection, &form);
    }
}

void EditList(TMainForm& form, const TListEditHooks& hooks, const TListEditing& editing, bool add)
{
    TMainData& d = form.Data();
    TDbSession& session = form.Session();
    TDbConnection& connection = session.Connection();
    // Update lists use their own list and file sets; other grids find their list set by the
    // editing's table.
    TDataSet& lists = editing.grid == TGrid::UpdateLists ? d.updateLists : *d.ListSet(editing.table);
    TDataSet& files = editing.grid == TGrid::UpdateLists ? d.updateFiles : d.files;
    const QString idColumn = TListData::GetListIdFieldName(editing.table);
    // A current file is always needed; editing also needs a current list.
    if (files.CurrentRow() < 0 || (!add && lists.CurrentRow() < 0))
        return;
    form.ShowGrid(editing.grid);

    QString caption = add ? editing.addCaption : editing.editCaption;
    // For update lists, the caption is built from the current data file's name and the price
    // list's table name, replacing the configured one.
    if (editing.grid == TGrid::UpdateLists)
        caption = UpdateListCaption(d.files.Text(QStringLiteral("FILE")), d.prices.Text(QStringLiteral("tablename")));
    TListRecord record;
    std::unique_ptr<TListData> loader;
    try {
        // The mapping reads the file while the dialog is open: nothing of an earlier step waits on it.
        if (!add && connection.InTransaction())
            connection.Commit();
        // An add loads with list id 0; an edit loads with the current list's id. Both use the
        // current data file's id.
        LoadListRecord(record, session, editing, add ? 0 : int(lists.Int(idColumn)),
                       files.Int(QStringLiteral("datafile_id")));
        // The loader reads from the file named in the current files row, together with its
        // isupdate value.
        loader = CreateListLoader(editing.kind, &record,
                                  std::make_unique<TFileData>(files.Text(QStringLiteral("filename")),
                                                              files.Value(QStringLiteral("isupdate"))));
        loader->LoadSettings();
    } catch (const std::exception& e) {
        ShowErrorBox(QStringLiteral("Ошибка! "), RecordSaveFailureText(editing.errorPrefix, ErrorText(e)));
        return;
    }
    std::unique_ptr<TListDataDlg> dialog = ListDialog(form, editing.grid);
    if (!caption.isEmpty())
        dialog->setWindowTitle(caption);
    dialog->SetAllMode(AllMode(form));
    dialog->SetProducerPicker(hooks.pickProducer);
    const auto run = [&] {
        // An exception from the dialog is shown and counts as a cancel, so nothing is posted.
        try {
            return EditListData(*dialog, *loader) == QDialog::Accepted;
        } catch (const std::exception& e) {
            ShowErrorBox(QStringLiteral("Ошибка! "), ErrorText(e));
            return false;
        }
    };
    // The list's row is the record's to write; the grid's set only shows it afterwards.
    const auto post = [&] {
        record.Post(connection);
        // The header signature, the compared flag and the guard are written only when the loader
        // produced them, after Post and under the record's id.
        if (loader->MappedHeader)
            SaveHeaderSignature(connection, loader->GetListTableName(), record.Id(), *loader->MappedHeader);
        if (loader->HeaderCompared)
            SetHeaderCompared(connection, loader->GetListTableName(), record.Id(), *loader->HeaderCompared);
        if (loader->Guard)
            SaveListGuard(connection, loader->GetListTableName(), record.Id(), *loader->Guard);
    };
    // The list set is refreshed and relocated on the record's id only after a save.
    if (EditRecordInDialog(lists, connection, editing.errorPrefix, run, post)) {
        lists.Refresh();
        lists.Locate(idColumn, QString::number(record.Id()));
    }
}

// The data file ("Изменить путь к файлу...") or the mapping ("Редактировать разметку...") of
// the price list attached to a provider; the operator comes back to the deliveries page.
void EditAttached(TMainForm& form, const TListEditHooks& hooks, bool mapping)
{
    TMainData& d = form.Data();
    TDataSet& attached = d.attachedPrices;
    if (!attached.IsOpen() || attached.CurrentRow() < 0)
        return;
    // For the mapping, the price list must first be selected in the window; for the file, its data
    // file row must be found. Otherwise nothing is edited.
    const int list = int(attached.Int(QStringLiteral("pricelist_id")));
    if (mapping) {
        if (form.SelectList(QStringLiteral("pricelist"), list))
            EditList(form, hooks, *ListEditingOf(TGrid::Prices), false);
    } else if (d.files.Locate(QStringLiteral("datafile_id"), attached.Text(QStringLiteral("datafile_id")))) {
        EditDataFile(form, hooks, false, false);
    }
    // Whatever happened, the attached grid is brought back and refreshed.
    form.ShowGrid(TGrid::AttachedPrices);
    attached.Refresh();
}

}  // namespace

void InstallListEditCommands(TMainForm& form, TListEditHooks hooks)
{
    // Each grid gets both the add and the edit handler, with the flag copied into the lambda.
    for (const bool add : {true, false}) {
        const TCommand command = add ? TCommand::Add : TCommand::Edit;
        form.SetRecordHandler(TGrid::None, command, [&form, hooks, add] { EditDataFile(form, hooks, false, add); });
        form.SetRecordHandler(TGrid::UpdateFiles, command,
                              [&form, hooks, add] { EditDataFile(form, hooks, true, add); });
        for (const TGrid grid : {TGrid::Prices, TGrid::UpdateLists, TGrid::Details, TGrid::Crosses, TGrid::Replaces,
                                 TGrid::Articles}) {
            // The editing description is copied in at install time; ListEditingOf is dereferenced
            // here, so it must give a value for each of these grids.
            form.SetRecordHandler(grid, command, [&form, hooks, add, editing = *ListEditingOf(grid)] {
                EditList(form, hooks, editing, add);
            });
        }
    }
    // The two context actions are added only when a view named "LoadedPriceGrid" exists, and the
    // view becomes their parent.
    if (auto* attached = form.findChild<QAbstractItemView*>(QStringLiteral("LoadedPriceGrid"))) {
        for (const bool mapping : {false, true}) {
            auto* action = new QAction(mapping ? QStringLiteral("Редактировать разметку...")
                                               : QStringLiteral("Изменить путь к файлу..."),
                                       attached);
            action->setObjectName(mapping ? QStringLiteral("acnEditAttachedMapping")
                                          : QStringLiteral("acnEditAttachedFile"));
            QObject::connect(action, &QAction::triggered, &form, [&form, hooks, mapping] {
                // Exceptions are caught inside the slot so none leaves the event loop;
                // ShowUnhandledError reports them.
                try {
                    EditAttached(form, hooks, mapping);
                } catch (const std::exception& e) {
                    ShowUnhandledError(e);
                }
            });
            attached->addAction(action);
        }
    }
}

}  // namespace velmar
