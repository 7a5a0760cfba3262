#pragma once

#include <QString>

namespace velmar {

// The one way a value from outside (a file cell, a typed filter, a login, a name) enters
// SQL text: a quoted MySQL string literal in which quotes, backslashes and control bytes
// are escaped, so the value can never end the literal early.
QString SqlQuote(QStringView value);

// A backtick-quoted identifier for names that come from the code or the database itself.
QString SqlIdentifier(QStringView name);

// " WHERE list_table = '...' AND list_id = N": one list's rows in the tables that keep
// something of every kind of list (its file's header, its guard limits).
QString ListRowsCondition(const QString& listTable, int listId);

}  // namespace velmar
