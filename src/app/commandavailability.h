#pragma once

#include <QString>

#include <functional>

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

// Whether the list row's columns are mapped well enough to load it: a code column with a
// producer (a column, or a fixed producer), or for price lists a supplier article column
// with a fixed provider. Lists of other tables need nothing. field reads the row's columns
// (NULL as the empty text).
bool MappingComplete(const QString& listTable, const std::function<QString(const QString&)>& field);

}  // namespace velmar
