/*
 * Holds one list-table row as named text fields, each flagged null, writable and modified. Load
 * and LoadNew fill it from the table's columns plus the read-only columns of an optional extra
 * query. The accessors find a field by case-insensitive name and throw on an unknown one. Post
 * turns the modified fields into one INSERT or UPDATE. Reload repeats Load with the table, id
 * column, id and extra query that the last Load or LoadNew stored, so it needs an id that Load or
 * Post has set.
 */
#include "columns/listrecord.h"

#include "db/dbconnection.h"
#include "db/sqltext.h"

#include <QStringList>

namespace velmar {

void TListRecord::Load(TDbConnection& connection, const QString& table, const QString& idColumn,
                       qint64 id, const QString& extraSelect)
{
    QList<Field> fields;
    TDbQuery row = connection.Query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") +
                                    idColumn + QStringLiteral(" = ") + QString::number(id));
    // A missing row throws; the record keeps its earlier table, id and fields, since those are
    // replaced only after both queries have succeeded.
    if (!row.Next())
        throw TDbError(QStringLiteral("Нет записи ") + table + QLatin1Char('.') + idColumn +
                       QStringLiteral(" = ") + QString::number(id));
    // The table's own columns are writable and start unmodified, so a Post right after Load writes
    // nothing.
    for (int i = 0; i < row.ColumnCount(); ++i)
        fields.append({row.ColumnNames()[i], row.Text(i), row.IsNull(i), true, false});

    fields += ExtraFields(connection, extraSelect);

    // All members are assigned together at the end, so an exception from ExtraFields also leaves
    // the record as it was.
    table_ = table;
    idColumn_ = idColumn;
    id_ = id;
    new_ = false;
    extraSelect_ = extraSelect;
    fields_ = std::move(fields);
}

QList<TListRecord::Field> TListRecord::ExtraFields(TDbConnection& connection, const QString& extraSelect)
{
    QList<Field> fields;
    if (extraSelect.isEmpty())
        return fields;
    // Always one row, NULLs when the query has none: a result without rows names no columns.
    TDbQuery extra = connection.Query(QStringLiteral("SELECT x.* FROM (SELECT 1) one LEFT JOIN (") + extraSelect +
                                      QStringLiteral(") x ON 1 = 1"));
    if (extra.Next()) {
        for (int i = 0; i < extra.ColumnCount(); ++i)
            fields.append({extra.ColumnNames()[i], extra.Text(i), extra.IsNull(i), false, false});
    }
    return fields;
}

void TListRecord::LoadNew(TDbConnection& connection, const QString& table, const QString& idColumn,
                          const QString& extraSelect)
{
    QList<Field> fields;
    // Every table column starts NULL and unmodified, so Post inserts only what Set touched.
    for (const QString& column : connection.ColumnNames(table))
        fields.append({column, QString(), true, true, false});
    fields += ExtraFields(connection, extraSelect);

    table_ = table;
    idColumn_ = idColumn;
    id_ = 0;
    new_ = true;
    extraSelect_ = extraSelect;
    fields_ = std::move(fields);
}

void TListRecord::Reload(TDbConnection& connection)
{
    Load(connection, table_, idColumn_, id_, extraSelect_);
}

qsizetype TListRecord::IndexOf(const QString& name) const
{
    for (qsizetype i = 0; i < fields_.size(); ++i) {
        // The first field of a name wins, so an extra query column named like a table column is
        // never reached.
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype TListRecord::Checked(const QString& name) const
{
    const qsizetype i = IndexOf(name);
    if (i < 0)
        throw TDbError(QStringLiteral("Нет поля ") + name);
    return i;
}

bool TListRecord::Has(const QString& name) const
{
    return IndexOf(name) >= 0;
}

bool TListRecord::IsNull(const QString& name) const
{
    return fields_[Checked(name)].null;
}

QString TListRecord::Text(const QString& name) const
{
    return fields_[Checked(name)].value;
}

qint64 TListRecord::Int(const QString& name) const
{
    // Surrounding blanks are trimmed first, so " 12 " gives 12; text that does not parse,
    // including the empty text of NULL, gives 0.
    return fields_[Checked(name)].value.trimmed().toLongLong();
}

void TListRecord::Set(const QString& name, const QString& value)
{
    Field& f = fields_[Checked(name)];
    if (!f.writable)
        throw TDbError(QStringLiteral("Поле ") + name + QStringLiteral(" нельзя изменить"));
    f.value = value;
    // The null flag follows the QString: QString() writes NULL, while an empty but non-null text
    // writes an empty string.
    f.null = value.isNull();
    f.modified = true;
}

void TListRecord::Set(const QString& name, qint64 value)
{
    // The number is stored as its decimal text, so Set(name, 5) stores "5" and Post quotes it like
    // any other text.
    Set(name, QString::number(value));
}

bool TListRecord::IsModified() const
{
    for (const Field& f : fields_) {
        if (f.modified)
            return true;
    }
    return false;
}

void TListRecord::Post(TDbConnection& connection)
{
    if (new_) {
        QStringList names;
        QStringList values;
        for (const Field& f : std::as_const(fields_)) {
            // The id column is left out even when set, so the server assigns it and LAST_INSERT_ID
            // reads it back on this connection.
            if (f.modified && f.name.compare(idColumn_, Qt::CaseInsensitive) != 0) {
                names << SqlIdentifier(f.name);
                values << (f.null ? QStringLiteral("NULL") : SqlQuote(f.value));
            }
        }
        connection.Execute(QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (") +
                           names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                           values.join(QStringLiteral(", ")) + QLatin1Char(')'));
        // No value gives the empty text and so id 0.
        id_ = connection.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()")).value_or(QString()).toLongLong();
        new_ = false;
        for (Field& f : fields_) {
            f.modified = false;
            // The id field takes the new id, so Text and Int on it agree with Id() without a
            // Reload; the extra fields keep their values from before the insert.
            if (f.name.compare(idColumn_, Qt::CaseInsensitive) == 0) {
                f.value = QString::number(id_);
                f.null = false;
            }
        }
        return;
    }
    QString assignments;
    for (const Field& f : std::as_const(fields_)) {
        if (!f.modified)
            continue;
        if (!assignments.isEmpty())
            assignments += QStringLiteral(", ");
        assignments += SqlIdentifier(f.name) + QStringLiteral(" = ") +
                       (f.null ? QStringLiteral("NULL") : SqlQuote(f.value));
    }
    // With nothing modified no statement is sent; after the UPDATE every flag is cleared, so a
    // second Post without a new Set also sends nothing.
    if (assignments.isEmpty())
        return;
    connection.Execute(QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET ") + assignments +
                       QStringLiteral(" WHERE ") + idColumn_ + QStringLiteral(" = ") + QString::number(id_));
    for (Field& f : fields_)
        f.modified = false;
}

}  // namespace velmar
