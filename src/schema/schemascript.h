#pragma once

#include <QStringList>

namespace velmar::schema {

enum class SchemaDatabase {
    Loader,  // the connection's default database: data files, lists, prices, parts
    Shop,    // the shop's database, named by the site (IM_Base)
};

// The statements that lay out an empty database of that kind. The same SQL ships as
// velmar.sql and shop.sql for a shop admin who sets up a database by hand.
QStringList SchemaStatements(SchemaDatabase which);

// Splits a script of our own into statements: each ends with ";" at the end of a line;
// lines starting with "--" are comments.
QStringList SplitSqlScript(const QString& script);

}  // namespace velmar::schema
