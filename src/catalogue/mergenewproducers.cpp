/*
 * Runs the producer merge inside a load. It offers the new producers, then polls every 50 ms the
 * flags that the progress window's buttons set. It merges the chosen pairs only when "Продолжить"
 * was pressed.
 */
#include "catalogue/mergenewproducers.h"

#include "catalogue/mergechooser.h"
#include "catalogue/producermerge.h"
#include "loading/progressview.h"

#include <QThread>

namespace velmar {

bool MergeNewProducers(TDbConnection& connection, IProgressView& progress, IMergeChooser* chooser,
                       bool unattended, const std::function<bool()>& terminated)
{
    TMergeLists lists;
    if (!FillMergeLists(connection, true, -1, lists) || !chooser || unattended)
        return true;
    chooser->Offer(lists);
    progress.ShowMergePage();
    while (!(terminated && terminated()) && !progress.CancelRequested && !progress.ContinueRequested)
        QThread::msleep(50);
    if (progress.ContinueRequested)
        MergeChosenPairs(connection, true, *chooser);
    const bool goOn = !progress.CancelRequested;
    // Clearing ContinueRequested makes a later merge page wait again instead of going on at once.
    progress.ContinueRequested = false;
    return goOn;
}

}  // namespace velmar
