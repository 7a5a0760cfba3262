/*
 * Registers the dictionary commands on a command set. Each ordinary dictionary dialog is created
 * on first use, with the window as its parent, and is reused while it exists. After every run, the
 * dictionary's own copy and the deliveries sets are reread. The producer dictionary is built anew
 * for each run. If that run ends with a merge, the merge is started and the producers are reread
 * when it ends; otherwise they are reread at once.
 */
#include "desk/ui/dictionarycommands.h"

#include "catalogue/sliyanieprdthread.h"
#include "catalogue/ui/producerdlg.h"
#include "catalogue/ui/startproducermerge.h"
#include "db/dbsession.h"
#include "desk/maindata.h"
#include "desk/ui/maincommands.h"
#include "desk/ui/mainform.h"
#include "dictionaries/ui/categoryclientdlg.h"
#include "dictionaries/ui/currencydlg.h"
#include "dictionaries/ui/dlvconddlg.h"
#include "dictionaries/ui/groupgoodsdlg.h"
#include "dictionaries/ui/grpproviderdlg.h"
#include "dictionaries/ui/markupdlg.h"
#include "widgets/commandset.h"

#include <QPointer>

#include <memory>

namespace velmar {

namespace {

// Rereads a copy the main window holds, when it holds it open.
void Reread(TDataSet& set)
{
    // Only open sets are refreshed; a closed one stays closed.
    if (set.IsOpen())
        set.Refresh();
}

// Rereads a dictionary and the deliveries, whose rows show its names: the providers, their
// attached price lists and the delivery terms.
void RereadShown(TMainData& data, TDataSet& dictionary)
{
    // The dictionary is reread first, then the three sets of the deliveries page.
    for (TDataSet* set : {&dictionary, &data.providers, &data.attachedPrices, &data.terms})
        Reread(*set);
}

// Installs a dictionary made once (on first use) and kept with the window.
template <typename TDialog>
void InstallKept(TCommandSet& commands, const QString& name, TDbSession& session, TMainForm& window,
                 std::function<void(TDialog&)> before, std::function<void()> after)
{
    // The QPointer is shared by every copy of the handler so they keep one dialog. Once Qt deletes
    // that dialog, the pointer turns null and the next call creates a new one.
    auto dialog = std::make_shared<QPointer<TDialog>>();
    commands.SetHandler(name, [dialog, &session, &window, before, after] {
        if (dialog->isNull())
            *dialog = new TDialog(session.Connection(), &window);
        TDialog& d = **dialog;
        // before runs on every call, ahead of the dictionary. The client categories, for example,
        // take the session's current shop base each time.
        if (before)
            before(d);
        d.RunDictionary();
        if (after)
            after();
    });
}

}  // namespace

void InstallDictionaryCommands(TCommandSet& commands, TDbSession& session, TMainForm& window,
                               TProducerDetailsViewer detailsViewer)
{
    // The data is captured as a pointer in the after-run lambdas, so the window must outlive the
    // command set's handlers.
    TMainData* data = &window.Data();
    InstallKept<TCurrencyDlg>(commands, cmd::Currencies, session, window, {},
                              [data] { RereadShown(*data, data->currencies); });
    InstallKept<TMarkupDlg>(commands, cmd::Markups, session, window, {}, [data] { RereadShown(*data, data->markups); });
    InstallKept<TGroupGoodsDlg>(commands, cmd::GoodsGroups, session, window, {},
                                [data] { RereadShown(*data, data->goodsGroups); });
    InstallKept<TGrpProviderDlg>(commands, cmd::ProviderGroups, session, window, {},
                                 [data] { RereadShown(*data, data->providerGroups); });
    InstallKept<TDlvCondDlg>(commands, cmd::DeliveryConditions, session, window, {},
                             [data] { RereadShown(*data, data->deliveryConditions); });
    InstallKept<TCategoryClientDlg>(
        commands, cmd::ClientCategories, session, window,
        [&session](TCategoryClientDlg& d) { d.SetShopBase(session.IM_Base); },
        [data] { RereadShown(*data, data->clientCategories); });

    commands.SetHandler(cmd::Producers, [&session, &window, detailsViewer] {
        TPairOfProducersList pairs;
        {
            // The dialog lives in its own scope, so it is destroyed before any merge starts; only
            // the pairs outlive it.
            TProducerDlg dialog(session.Connection(), &window);
            if (detailsViewer)
                dialog.ShowDetails = [&dialog, detailsViewer](const QString& prdName) { detailsViewer(&dialog, prdName); };
            // Pairs are taken only when the dictionary ends with MergeResult.
            if (dialog.RunDictionary() == TBaseSpravDlg::MergeResult)
                pairs = dialog.MergePairs();
        }
        TDataSet& producers = window.Data().producers;
        // The producers are closed, and opened again only while the connection is open.
        const auto reread = [&producers, &session] {
            producers.Close();
            if (session.Connection().IsOpen())
                producers.Open();
        };
        // With no pairs, the list is reread at once.
        if (pairs.Count() == 0) {
            reread();
            return;
        }
        // The merge holds the connection until it has ended: the list is read after it.
        TSliyaniePrdThread* merge = StartProducerMerge(&window, session.Connection(), std::move(pairs));
        // The window is the connection's context, so the reread is dropped if the window is
        // destroyed first.
        QObject::connect(merge, &TSliyaniePrdThread::Ended, &window, reread);
    });
}

}  // namespace velmar
