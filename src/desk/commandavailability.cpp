/*
 * Decides which record commands are enabled from a snapshot of the window's state; it keeps no
 * state and reads only its input.
 */
#include "desk/commandavailability.h"

namespace velmar {

TAvailability CommandAvailability(const TAvailabilityInput& in)
{
    TAvailability out;
    // With the file list focused, adding and editing files are always on, and removing needs mode
    // "all" or complete rights.
    if (in.grid == TGrid::None) {
        out.add = true;
        out.edit = true;
        out.remove = in.all || in.complete;
        return out;
    }
    // A grid not yet read offers only opening prices, and only when connected in mode "all".
    if (!in.open) {
        out.openPrices = in.connected && in.all;
        return out;
    }
    // Editing needs rows that can be written; adding needs writable rows and a master row.
    const bool editable = in.canModify && !in.empty;
    const bool addable = in.canModify && !in.masterEmpty;
    if (in.grid == TGrid::DiscountRates) {
        out.edit = !in.empty;
        out.remove = !in.empty;
    } else if (in.complete) {
        const bool ownGrid = in.grid == TGrid::Prices || in.grid == TGrid::UpdateFiles ||
                             in.grid == TGrid::UpdateLists;
        if (in.grid == TGrid::AttachedPrices) {
            out.add = true;
            out.remove = !in.empty;
        } else if (ownGrid) {
            out.add = addable;
            out.edit = editable;
            out.remove = editable;
        }
    } else if (in.grid == TGrid::AttachedPrices) {
        out.add = in.all;
        out.remove = !in.empty;
    } else {
        out.add = addable;
        out.edit = editable;
        out.remove = editable && in.all;
    }
    out.openPrices = in.connected && editable &&
                     (in.grid == TGrid::Prices || in.grid == TGrid::AttachedPrices);
    const bool loadable = in.grid == TGrid::Prices || in.grid == TGrid::AttachedPrices ||
                          in.grid == TGrid::Details || in.grid == TGrid::Crosses ||
                          in.grid == TGrid::Replaces || in.grid == TGrid::Providers ||
                          in.grid == TGrid::Articles || in.grid == TGrid::UpdateLists;
    // Example: a Details grid with rows and a complete mapping can load unless the file list has
    // the focus.
    out.load = loadable && !in.empty && in.mappingComplete && !in.fileListFocused;
    return out;
}

}  // namespace velmar
