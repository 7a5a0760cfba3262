/*
 * Wires the record commands of the deliveries page and of the loaded-list grids to handlers that
 * act on the main window's data sets. InstallDeliveryCommands creates the page and one shared
 * deletion status callback, then registers lambdas with the form for each grid and command. The
 * lambdas capture the form by reference, so the form must outlive them. Each handler reads the
 * current row of a data set, asks the operator, calls a catalogue or loader routine on the
 * session's connection, and then reopens or refreshes the set so the grid shows the change.
 */
#include "desk/ui/deliverycommands.h"

#include "base/operatorprompts.h"
#include "catalogue/discountrates.h"
#include "catalogue/providercustomer.h"
#include "catalogue/recorddeletion.h"
#include "catalogue/ui/newppgrdlg.h"
#include "db/dbsession.h"
#include "db/editrecordindialog.h"
#include "db/priceuploadrights.h"
#include "db/sqltext.h"
#include "desk/maindata.h"
#include "desk/ui/deliveriespage.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "desk/ui/newproviderdlg.h"
#include "loaders/priceattachment.h"
#include "widgets/commandset.h"
#include "widgets/statusform.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>

#include <memory>

namespace velmar {

namespace {

using TCommand = TMainForm::TRecordCommand;

// True only when the session's access mode is exactly "all"; adding and editing providers are
// allowed only then.
bool AllMode(TMainForm& form)
{
    return form.Session().AccessMode == QLatin1String("all");
}

// The small window shown while a deletion runs.
TDeletionStatus StatusOf(TMainForm& form)
{
    // The QPointer is held in a shared_ptr so every copy of the returned callback, one per delete
    // handler, drives the same window. QPointer turns null once that window is deleted, so a later
    // call creates a fresh one.
    auto window = std::make_shared<QPointer<TfrmStatus>>();
    return [&form, window](bool shown) {
        if (shown) {
            // The window is created on the first deletion and reused while it still exists.
            if (window->isNull())
                *window = new TfrmStatus(&form);
            (*window)->SetText(QStringLiteral("Удаление ... Пожалуйста подождите ..."));
            (*window)->ShowNow();
        } else if (!window->isNull()) {
            (*window)->hide();
            (*window)->deleteLater();
        }
    };
}

// Runs the provider dialog on the providers' current row (appended or in edit), saves it
// with its shop customer in one transaction.
void EditProvider(TMainForm& form, bool append, TDeliveriesPage* page)
{
    TMainData& data = form.Data();
    TDataSet& providers = data.providers;
    TDbConnection& connection = form.Session().Connection();
    // An appended provider takes the group chosen in the group filter. It takes "1" when the
    // filter's current data does not read as a nonzero number; an empty QVariant, for example,
    // gives 0. The currency starts at "1".
    if (append) {
        const QVariant group = page->GroupFilter()->currentData();
        providers.Append();
        providers.SetValue(QStringLiteral("grpprov_id"),
                           group.toString().toLongLong() != 0 ? group.toString() : QStringLiteral("1"));
        providers.SetValue(QStringLiteral("currency_id"), QStringLiteral("1"));
    } else {
        // Editing needs a current row; with none the command does nothing.
        if (providers.CurrentRow() < 0)
            return;
        providers.Edit();
    }
    // The id is taken before the dialog runs, so the edited row can be found again after the
    // refresh. An appended row has no id until it is inserted.
    const QString editedId = append ? QString() : providers.Text(QStringLiteral("provider_id"));
    QString savedId;
    TNewProviderDlg dialog(data, connection, &form);
    if (!append)
        dialog.setWindowTitle(QStringLiteral("Редакция поставщика"));
    dialog.Load(providers);
    const QString shop = form.Session().IM_Base.trimmed();
    // The first lambda returns false when the dialog is cancelled, and then nothing is posted. The
    // second runs after the post and fixes the id that is located afterwards.
    const bool saved = EditRecordInDialog(
        providers, connection, QString(),
        [&] {
            if (dialog.exec() != QDialog::Accepted)
                return false;
            dialog.Store(providers);
            return true;
        },
        [&] {
            // LAST_INSERT_ID is per connection, so it is read on the same connection that just
            // inserted the row. If the query yields no value, savedId stays empty.
            savedId = append ? connection.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()")).value_or(QString())
                             : editedId;
            // The shop customer is synchronised only when the session names a shop base.
            if (!shop.isEmpty())
                SyncProviderCustomer(connection, shop, savedId);
        });
    // After a save the set is reread and the cursor moved to the saved provider.
    if (saved) {
        providers.Refresh();
        providers.Locate(QStringLiteral("provider_id"), savedId);
    }
}

void DeleteProviderCommand(TMainForm& form)
{
    TDataSet& providers = form.Data().providers;
    if (providers.CurrentRow() < 0)
        return;
    const QString name = providers.Text(QStringLiteral("short_name"));
    // The provider is deleted only after OK.
    if (OperatorPrompts().MessageBox(ProviderDeleteQuestion(name), QStringLiteral("Внимание"),
                                     mb::OkCancel | mb::IconQuestion, 0) != id::Ok)
        return;
    QString refusal;
    // DeleteProvider may refuse; it then fills refusal with the text shown to the operator, and
    // the set is not reread.
    if (!DeleteProvider(form.Session().Connection(), form.Session().IM_Base, providers.Text(QStringLiteral("provider_id")),
                        providers.Text(QStringLiteral("prv_cst_id")), name, &refusal)) {
        OperatorPrompts().MessageBox(refusal, QStringLiteral("Внимание"), mb::Ok | mb::IconError, 0);
        return;
    }
    providers.Refresh();
}

void RemoveAttachmentCommand(TMainForm& form)
{
    TDataSet& attached = form.Data().attachedPrices;
    if (attached.CurrentRow() < 0)
        return;
    // The default button is the second one (No), so pressing Enter keeps the attachment.
    if (OperatorPrompts().MessageBox(DeleteQuestion(QStringLiteral("\nсвязанный прайслист ?")),
                                     QStringLiteral("Удаление записи"), mb::YesNo | mb::IconQuestion | mb::DefButton2,
                                     0) != id::Yes)
        return;
    RemoveAttachment(form.Session().Connection(), attached.Text(QStringLiteral("providers_prices_id")));
    // The set is reopened so the removed attachment drops out of the grid.
    attached.Open();
}

void EditRateCommand(TMainForm& form)
{
    TMainData& data = form.Data();
    if (data.discountRates.CurrentRow() < 0)
        return;
    // The dialog gets the current provider's short name and the rates set. Nothing is reread here
    // after it closes.
    TNewPPGRDlg dialog(data.providers.Text(QStringLiteral("short_name")), data.discountRates,
                       form.Session().Connection(), &form);
    dialog.exec();
}

void DeleteRatesCommand(TMainForm& form, TDeliveriesPage* page)
{
    // The ids come from the rates grid's selection; with nothing selected, nothing is deleted.
    const QStringList ids = page->SelectedRates();
    if (ids.isEmpty())
        return;
    // The rates grid is brought forward before the deletion, and the rates are reopened after it.
    form.ShowGrid(TGrid::DiscountRates);
    DeleteDiscountRates(form.Session().Connection(), ids);
    form.Data().discountRates.Open();
}

// A price list attached to a provider stays: its attachment would point at nothing.
bool RefusedAsAttached(TMainForm& form, const QString& condition)
{
    // The condition is an SQL fragment on the alias pl, such as "pl.datafile_id = " followed by
    // the quoted id. An empty refusal means the deletion may go on.
    const QString refusal = AttachedPriceListRefusal(form.Session().Connection(), condition);
    if (refusal.isEmpty())
        return false;
    OperatorPrompts().MessageBox(refusal, QStringLiteral("Внимание"), mb::Ok | mb::IconWarning, 0);
    return true;
}

// "Удалить" on a data file or a list.
void DeleteListCommand(TMainForm& form, TGrid grid, const TDeletionStatus& status)
{
    TMainData& data = form.Data();
    TDbConnection& connection = form.Session().Connection();
    // The grid whose row is to be deleted is shown before any question is asked.
    form.ShowGrid(grid);
    const auto name = [](TDataSet& set, const QString& field) { return set.Text(field).trimmed(); };
    // The cascade runs only when the set has a current row. DeleteWithCascade receives the key
    // value, the question and the shared status callback.
    const auto cascade = [&](TCascadeKind kind, TDataSet& set, const QString& key, const QString& tail) {
        if (set.CurrentRow() >= 0)
            DeleteWithCascade(kind, set.Text(key), DeleteQuestion(tail), set, connection, status);
    };
    switch (grid) {
    // TGrid::None is the data files grid. A file used by an attached price list is refused before
    // any question is asked.
    case TGrid::None: {
        TDataSet& files = data.files;
        if (files.CurrentRow() < 0)
            return;
        const QString id = files.Text(QStringLiteral("datafile_id"));
        if (RefusedAsAttached(form, QStringLiteral("pl.datafile_id = ") + SqlQuote(id)))
            return;
        cascade(TCascadeKind::DataFile, files, QStringLiteral("datafile_id"),
                QStringLiteral("\nзапись о файле ") + name(files, QStringLiteral("FILE")) + QStringLiteral("?"));
        break;
    }
    case TGrid::UpdateFiles:
        // Update files get no attachment check and no cascade; only their own row is deleted after
        // the question.
        if (data.updateFiles.CurrentRow() >= 0)
            DeleteRecordWithQuestion(data.updateFiles,
                                     DeleteQuestion(QStringLiteral("\nзапись о файле ") +
                                                    name(data.updateFiles, QStringLiteral("FILE")) + QStringLiteral("?")),
                                     status);
        break;
    case TGrid::Prices:
    case TGrid::UpdateLists: {
        TDataSet& set = grid == TGrid::Prices ? data.prices : data.updateLists;
        // Price lists and update lists share the attachment check on pricelist_id; only the
        // wording of the question differs.
        if (set.CurrentRow() < 0 ||
            RefusedAsAttached(form, QStringLiteral("pl.pricelist_id = ") + SqlQuote(set.Text(QStringLiteral("pricelist_id")))))
            return;
        const QString tail = grid == TGrid::Prices ? QStringLiteral("\nпрайс-лист \"") : QStringLiteral("\nобновление \"");
        DeleteRecordWithQuestion(set, DeleteQuestion(tail + name(set, QStringLiteral("name")) + QStringLiteral("\"?")),
                                 status);
        break;
    }
    case TGrid::Details:
        cascade(TCascadeKind::Nomenclature, data.details, QStringLiteral("detaillist_id"),
                QStringLiteral("\nноменклатуру \"") + name(data.details, QStringLiteral("name")) + QStringLiteral("\"?"));
        break;
    case TGrid::Crosses:
        cascade(TCascadeKind::Cross, data.crosses, QStringLiteral("crosslist_id"),
                QStringLiteral("\nинформацию о кроссах \"") + name(data.crosses, QStringLiteral("name")) +
                    QStringLiteral("\"?"));
        break;
    case TGrid::Replaces:
        cascade(TCascadeKind::Replacement, data.replaces, QStringLiteral("replacelist_id"),
                QStringLiteral("\nинформацию о заменах \"") + name(data.replaces, QStringLiteral("name")) +
                    QStringLiteral("\"?"));
        break;
    case TGrid::Articles:
        cascade(TCascadeKind::Articles, data.articles, QStringLiteral("prl_id"),
                QStringLiteral("\nинформацию об артикулах \"") + name(data.articles, QStringLiteral("name")) +
                    QStringLiteral("\"?"));
        break;
    // Any other grid has no deletion here.
    default:
        break;
    }
}

}  // namespace

void acnAttachPriceExecute(TMainForm& form, const TPricePicker& picker)
{
    TMainData& data = form.Data();
    TDbSession& session = form.Session();
    // Beeps and stops when there is no current provider or no picker was given.
    if (data.providers.CurrentRow() < 0 || !picker) {
        QApplication::beep();
        return;
    }
    const std::optional<int> chosen = picker(&form, QStringLiteral("Выбрать прайс для привязки к поставщику"));
    // A picker result of nullopt or 0 both count as no choice.
    if (!chosen || *chosen == 0) {
        QApplication::beep();
        return;
    }
    const qint64 provider = data.providers.Int(QStringLiteral("provider_id"));
    TDbConnection& connection = session.Connection();
    // If this list is already attached to this provider, the operator is warned; OK attaches it a
    // second time.
    if (AttachmentCount(connection, provider, *chosen) > 0 &&
        OperatorPrompts().MessageBox(QStringLiteral("Вы уверены, что хотите добавить прайслист еще раз?"),
                                     QStringLiteral("Внимание! Прайс уже подключен!"), mb::OkCancel | mb::IconQuestion,
                                     0) != id::Ok)
        return;
    std::optional<int> stock;
    // A stock is passed only when the session has price-upload rights that include both a provider
    // and a stock; otherwise it stays empty.
    if (session.PriceUploadRights && session.PriceUploadRights->HasProvider && session.PriceUploadRights->HasStock)
        stock = session.PriceUploadRights->StockId;
    const qint64 attachment = AttachPriceList(connection, provider, *chosen, stock);
    // The attachments are reopened and the cursor moved to the new attachment by the id
    // AttachPriceList returned.
    data.attachedPrices.Open();
    data.attachedPrices.Locate(QStringLiteral("providers_prices_id"), QString::number(attachment));
}

TDeliveriesPage* InstallDeliveryCommands(TMainForm& form, TPricePicker picker)
{
    auto* page = new TDeliveriesPage(form);
    // A single status callback is shared by every delete handler registered below.
    const TDeletionStatus status = StatusOf(form);

    // The access mode is checked each time the command runs, not when it is installed.
    form.SetRecordHandler(TGrid::Providers, TCommand::Add, [&form, page] {
        if (AllMode(form))
            EditProvider(form, true, page);
    });
    form.SetRecordHandler(TGrid::Providers, TCommand::Edit, [&form, page] {
        if (AllMode(form))
            EditProvider(form, false, page);
    });
    form.SetRecordHandler(TGrid::Providers, TCommand::Delete, [&form] { DeleteProviderCommand(form); });

    // The same attach routine serves the "Подключить прайс..." command and "Добавить" on the
    // attached price lists grid.
    form.Commands().SetHandler(cmd::AttachPrice, [&form, picker] { acnAttachPriceExecute(form, picker); });
    form.SetRecordHandler(TGrid::AttachedPrices, TCommand::Add, [&form, picker] { acnAttachPriceExecute(form, picker); });
    form.SetRecordHandler(TGrid::AttachedPrices, TCommand::Delete, [&form] { RemoveAttachmentCommand(form); });

    form.SetRecordHandler(TGrid::DiscountRates, TCommand::Edit, [&form] { EditRateCommand(form); });
    form.SetRecordHandler(TGrid::DiscountRates, TCommand::Delete, [&form, page] { DeleteRatesCommand(form, page); });

    // These are the delete handlers for the data files and every list grid; each lambda keeps its
    // own copy of the grid value.
    for (TGrid grid : {TGrid::None, TGrid::UpdateFiles, TGrid::Prices, TGrid::UpdateLists, TGrid::Details,
                       TGrid::Crosses, TGrid::Replaces, TGrid::Articles}) {
        form.SetRecordHandler(grid, TCommand::Delete, [&form, grid, status] { DeleteListCommand(form, grid, status); });
    }
    return page;
}

}  // namespace velmar
