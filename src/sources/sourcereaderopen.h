#pragma once

#include "sources/sourcereader.h"

#include <QString>

#include <memory>

namespace velmar {

// The parts of a provider connection string as the file access builds it:
// "Provider=P;Data Source=D;Extended Properties=E;Persist Security Info=False;".
// The data source is a path and may hold ";", so the string is cut at its fixed keys.
struct TConnectionStringParts {
    QString provider;
    QString dataSource;
    QString extendedProperties;  // without the quotes around it
};

// Throws TSourceError when the string lacks one of the keys.
TConnectionStringParts ParseConnectionString(const QString& connectionString);

// The readers of dBASE directories and Access databases; each throws TSourceError when
// the source cannot be opened.
std::unique_ptr<TSourceReader> OpenDbfSource(const QString& directory);
std::unique_ptr<TSourceReader> OpenAccessSource(const QString& file);

// Repairs the column names of an Access working copy as the reader presents them: false
// when a table or a column could not be processed (logged); other failures are thrown.
bool RepairAccessColumnNames(const QString& connectionString);

}  // namespace velmar
