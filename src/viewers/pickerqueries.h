#pragma once

#include <QString>

namespace velmar {

// The data files an operator may attach a price list from: those of every owner but root
// for mode "all", else the operator's own.
QString LoadedPriceFilesSql(bool allMode, const QString& accessUser);
// The price lists of the data file of the master's row (parameter DATAFILE_ID).
QString LoadedPriceListsSql();

// The lists of the export picker.
QString ExportProvidersSql();
QString ExportCategoriesSql();
QString ExportStocksSql(const QString& shopBase);
QString ExportCurrenciesSql();

}  // namespace velmar
