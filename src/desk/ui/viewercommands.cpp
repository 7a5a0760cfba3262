/*
 * Registers the commands for viewing and exporting prices, and the viewer that opens after a load.
 * The price dialog and the preview dialog are each created on first use and kept in TKept holders
 * owned by shared_ptr, so the open-prices command and the after-load viewer reuse the same price
 * dialog. Export runs through a TPriceExportCommand parented to the window, and the command set
 * re-evaluates its rules when an export finishes or ends.
 */
#include "desk/ui/viewercommands.h"

#include "base/error.h"
#include "base/operatorprompts.h"
#include "db/dataset.h"
#include "db/dbsession.h"
#include "db/sqltext.h"
#include "desk/maindata.h"
#include "desk/ui/afterloaddialog.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "loading/loadjob.h"
#include "viewers/listpreview.h"
#include "viewers/ui/detailviewdlg.h"
#include "viewers/ui/detailviewform.h"
#include "viewers/ui/pricedlg.h"
#include "viewers/ui/priceexportcommand.h"
#include "widgets/commandset.h"
#include "widgets/datasetmodel.h"

#include <QAbstractItemView>
#include <QPointer>

#include <memory>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

// A dialog made on first use and kept with its owner.
template <typename TDialog>
class TKept {
public:
    template <typename... TArgs>
    TDialog& Get(TArgs&&... args)
    {
        // QPointer becomes null once the dialog is destroyed, so a deleted dialog is made again on
        // the next Get; the arguments are used only then.
        if (dialog_.isNull())
            dialog_ = new TDialog(std::forward<TArgs>(args)...);
        return *dialog_;
    }

private:
    QPointer<TDialog> dialog_;
};

// The price list whose rows a load of the list went into: an update's rows go to the
// price list its file updates.
int PriceListOfLoad(TDbConnection& connection, int listId)
{
    const std::optional<QString> updated = connection.QueryValue(
        u"SELECT df.isupdate FROM pricelist pl INNER JOIN datafile df ON df.datafile_id = pl.datafile_id "
        u"WHERE pl.pricelist_id = "_s +
        SqlQuote(QString::number(listId)));
    bool ok = false;
    // An empty or non-numeric isupdate, or a value of 0 or less, keeps listId. For example, for a
    // list whose file updates price list 12, the rows went into 12.
    const int target = updated.value_or(QString()).toInt(&ok);
    return ok && target > 0 ? target : listId;
}

void OpenPrices(TMainForm& window, TKept<TPriceDlg>& viewer)
{
    StartTimeStamp() = u"00000000000000"_s;
    TDbConnection& connection = window.Session().Connection();
    // Attached prices take the provider from the dataset's master; the general price grid passes
    // provider 0 and a blank third header line.
    if (window.CurrentGrid() == TGrid::AttachedPrices) {
        TDataSet* attached = &window.Data().attachedPrices;
        if (attached->CurrentRow() < 0)
            return;
        const TDataSet* provider = attached->Master();
        viewer.Get(connection, &window)
            .Show(attached->Int(u"provider_id"_s), int(attached->Int(u"pricelist_id"_s)),
                  {attached->Text(u"name"_s), u"Дата обновления: "_s + attached->Text(u"refresh_date"_s),
                   u"Поставщик: "_s + (provider ? provider->Text(u"short_name"_s) : QString())});
        return;
    }
    TDataSet& prices = window.Data().prices;
    if (prices.CurrentRow() < 0)
        return;
    viewer.Get(connection, &window)
        .Show(0, int(prices.Int(u"pricelist_id"_s)),
              {prices.Text(u"name"_s), u"Дата обновления: "_s + prices.Text(u"refresh_date"_s), u" "_s});
}

void ShowLoaded(TMainForm& window, TKept<TPriceDlg>& prices, TKept<TDetailViewDlg>& preview, QWidget* parent,
                const QString& listTable, int listId)
{
    TDbConnection& connection = window.Session().Connection();
    if (listTable == u"pricelist"_s) {
        TPriceHeader header{QString(), u"Дата обновления: "_s, u" "_s};
        int priceListId = listId;
        try {
            // The header is read for the target price list rather than the loaded update. Any
            // query error shows an error box and opens nothing.
            priceListId = PriceListOfLoad(connection, listId);
            TDbQuery list = connection.Query(u"SELECT name, refresh_date FROM pricelist WHERE pricelist_id = "_s +
                                             SqlQuote(QString::number(priceListId)));
            if (list.Next())
                header = {list.Text(u"name"_s), u"Дата обновления: "_s + list.Text(u"refresh_date"_s), u" "_s};
        } catch (const std::exception& e) {
            ShowErrorBox(u"Ошибка! "_s, ErrorText(e));
            return;
        }
        prices.Get(connection, parent).Show(0, priceListId, header);
        return;
    }
    TPreviewKind kind;
    // Other tables open the preview only when PreviewKindOf recognises them; otherwise nothing is
    // shown.
    if (PreviewKindOf(listTable, &kind))
        preview.Get(parent).Show(connection, kind, listId);
}

}  // namespace

void InstallViewerCommands(TMainForm& window)
{
    // Each holder is shared by the lambdas stored in the command set and in TAfterLoadDlg, and it
    // lives as long as any of them.
    auto prices = std::make_shared<TKept<TPriceDlg>>();
    auto preview = std::make_shared<TKept<TDetailViewDlg>>();
    TCommandSet& commands = window.Commands();
    commands.SetHandler(cmd::OpenPrices, [&window, prices] { OpenPrices(window, *prices); });
    // The stored viewer refers to window by reference, so window must stay alive while the viewer
    // can be called.
    TAfterLoadDlg::SetViewer([&window, prices, preview](QWidget* parent, const QString& listTable, int listId) {
        ShowLoaded(window, *prices, *preview, parent, listTable, listId);
    });

    auto* exporter = new TPriceExportCommand(window.Session(), &window);
    commands.SetHandler(cmd::ExportPrice, [exporter, &commands] {
        exporter->Execute();
        // Update after Execute re-evaluates the rule, which turns the command off while the export
        // is running.
        commands.Update();
    });
    // The window's own rule (a connected operator in mode "all"), and one export at a time.
    commands.SetRule(cmd::ExportPrice, [&window, exporter] {
        const bool on = window.Session().Connection().IsOpen() && window.Session().AccessMode == u"all"_s;
        return TCommandState{on && !exporter->IsRunning(), on};
    });
    QObject::connect(&exporter->Job(), &TPriceExportJob::Finished, &commands, &TCommandSet::Update);
    QObject::connect(exporter, &TPriceExportCommand::Ended, &commands, &TCommandSet::Update);
}

std::function<void(QWidget* parent, const QString& prdName)> ProducerDetailsViewer(TDbSession& session)
{
    // The session is captured by reference and must outlive the returned function.
    return [&session](QWidget* parent, const QString& prdName) {
        TDetailViewForm form(session.Connection(), parent);
        form.Show(prdName);
    };
}

}  // namespace velmar
