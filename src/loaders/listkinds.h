#pragma once

#include "loading/loadjob.h"

#include <optional>

namespace velmar {

// The kinds of list a load can run for. Price lists and price updates share their table,
// so a kind is named by itself, not by the table it loads.
enum class TListKindId { Nomenclature, Cross, Replacement, Articles, Price, PriceUpdate };

// What the load job needs of a kind; nothing for a kind that cannot be loaded yet.
std::optional<TListKind> FindListKind(TListKindId id);

}  // namespace velmar
