#pragma once

#include <QString>

namespace velmar {

class TDbConnection;

// The rules of the small dictionaries that need no window: which rows may go, and the
// client categories' two "default" flags.
enum class TDictionary { Currencies, Markups, GoodsGroups, DeliveryConditions, ClientCategories, ProviderGroups };

// Why the row with that key may not be deleted; empty when it may. Client categories also
// look into the shop's customers (shopBase: the shop database's name).
QString DeleteRefusal(TDbConnection& connection, TDictionary dictionary, const QString& id,
                      const QString& shopBase = QString());

// Whether a counting statement counts any row; the statement and the count go to the log.
bool RecordExists(TDbConnection& connection, const QString& sql);

// Makes the category with that id the only one with the flag set (column "def" or
// "registration_def"), in one transaction; throws TDbError after rolling back.
void SetCategoryFlag(TDbConnection& connection, const QString& column, const QString& id);

}  // namespace velmar
