#pragma once

#include <QString>


namespace velmar {

// The grids of the main window whose row a command works on.
enum class TGrid {
    None,  // the data-file list has the focus
    Prices,
    Details,
    Crosses,
    Replaces,
    Articles,
    UpdateFiles,
    UpdateLists,
    Providers,
    AttachedPrices,
    DiscountRates,
    Other,
};

// What the availability of the record commands depends on.
struct TAvailabilityInput {
    bool connected = false;
    bool all = false;       // the operator's mode is "all"
    bool complete = false;  // the operator's rights are complete
    TGrid grid = TGrid::None;
    bool open = false;         // the current grid's rows are read
    bool empty = true;         // ... and there are none
    bool canModify = false;    // ... and they can be written
    bool masterEmpty = false;  // the grid's master has no row
    bool mappingComplete = false;
    bool fileListFocused = false;
};

struct TAvailability {
    bool add = false;
    bool edit = false;
    bool remove = false;
    bool load = false;
    bool openPrices = false;
};

TAvailability CommandAvailability(const TAvailabilityInput& in);

}  // namespace velmar
