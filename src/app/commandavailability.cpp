/*
 * Decides which record commands (add, edit, remove, load, open prices) are enabled from a snapshot
 * of the window's state, and whether a list row's column mapping is enough to load it.
 * CommandAvailability handles three cases in turn: the focused data-file list, a grid whose rows
 * are not read, and a read grid, which it splits by grid kind, the operator's rights and the mode.
 */
#include "app/commandavailability.h"

namespace velmar {

TAvailability CommandAvailability(const TAvailabilityInput& in)
{
    TAvailability out;
    if (in.grid == TGrid::None) {
        out.add = true;
        out.edit = true;
        // With the file list focused, add and edit are on, and remove needs the mode "all" or
        // complete rights.
        out.remove = in.all || in.complete;
        return out;
    }
    if (!in.open) {
        // Rows not read: only opening prices can be offered, and only when connected in the mode
        // "all".
        out.openPrices = in.connected && in.all;
        return out;
    }
    // Editing needs a writable grid with rows; adding needs a writable grid whose master has a
    // row.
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
        // Without complete rights, deleting also needs the mode "all".
        out.remove = editable && in.all;
    }
    out.openPrices = in.connected && editable &&
                     (in.grid == TGrid::Prices || in.grid == TGrid::AttachedPrices);
    const bool loadable = in.grid == TGrid::Prices || in.grid == TGrid::AttachedPrices ||
                          in.grid == TGrid::Details || in.grid == TGrid::Crosses ||
                          in.grid == TGrid::Replaces || in.grid == TGrid::Providers ||
                          in.grid == TGrid::Articles || in.grid == TGrid::UpdateLists;
    // For example, a Prices grid with rows, a complete mapping and the file list unfocused turns
    // load on.
    out.load = loadable && !in.empty && in.mappingComplete && !in.fileListFocused;
    return out;
}

bool MappingComplete(const QString& listTable, const std::function<QString(const QString&)>& field)
{
    const bool price = listTable == QLatin1String("pricelist");
    if (!price && listTable != QLatin1String("detaillist") && listTable != QLatin1String("crosslist") &&
        listTable != QLatin1String("replacelist"))
        return true;
    const auto blank = [&](const char* name) { return field(QLatin1String(name)).trimmed().isEmpty(); };
    const auto number = [&](const char* name) { return field(QLatin1String(name)).trimmed().toLongLong(); };
    // With for_producer = 1 the producer is fixed, so a positive prd_id replaces the producer
    // column. For example, col_detail_code "A" with for_producer 1 and prd_id 0 fails this test
    // and falls through.
    const bool fixedProducer = number("for_producer") == 1;
    if (!blank("col_detail_code") &&
        ((!fixedProducer && !blank("col_producer")) || (fixedProducer && number("prd_id") > 0)))
        return true;
    // This is the supplier-article route, which only price lists have.
    return price && !blank("col_artikul_provider") && number("for_provider") == 1 && number("provider_id") > 0;
}

}  // namespace velmar
