#pragma once

#include "sources/sourcereader.h"

#include <QHash>
#include <QList>

#include <memory>

namespace velmar {

class TAccessDatabase;

// An Access database (.mdb, .accdb). Tables are the user tables without the "MSys" ones,
// in catalogue order; each cursor reads its table from a handle of its own. Columns carry
// the names the column check recorded for this copy of the file (accesscolumncheck.h).
class TAccessReader : public TSourceReader {
public:
    // A table of the catalogue as the column check sees it.
    struct TCatalogTable {
        QString name;
        QString type;  // "TABLE", "SYSTEM TABLE" or "LINK"
    };

    // Throws TSourceError when the file is missing, is not an Access database, or its
    // catalogue cannot be read (damaged or encrypted).
    explicit TAccessReader(const QString& file);
    ~TAccessReader() override;

    QStringList TableNames() override;
    std::unique_ptr<TSourceCursor> OpenTable(const QString& table) override;
    qint64 RowCount(const QString& table) override;

    // Every table of the catalogue, system and linked tables included.
    QList<TCatalogTable> CatalogTables() const;
    // The column names as the file stores them; throws TSourceError when the table's
    // definition cannot be read (a linked table among others).
    QStringList StoredColumnNames(const QString& table) const;

private:
    QString StoredTableName(const QString& table);

    QString file_;
    std::unique_ptr<TAccessDatabase> db_;
    QHash<QString, QHash<QString, QString>> renames_;
};

}  // namespace velmar
