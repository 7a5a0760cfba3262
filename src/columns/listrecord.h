#pragma once

#include <QList>
#include <QString>

namespace velmar {

class TDbConnection;

// One row of a list table (pricelist, detaillist, ...) as the column model reads and
// writes it: every column of the row, plus read-only fields of an extra query (the
// display names of constants, such as PRD_NAME). Fields are found by name without regard
// to case; an unknown name is an error, never an empty value.
class TListRecord {
public:
    // Reads the row whose idColumn equals id. extraSelect, when given, is a query of
    // ours returning one row whose columns join the record as read-only fields.
    void Load(TDbConnection& connection, const QString& table, const QString& idColumn,
              qint64 id, const QString& extraSelect = QString());

    // A row not stored yet: every column of the table NULL, and the extra query's fields
    // (NULL when it returns no row). Post inserts it and reads its id back.
    void LoadNew(TDbConnection& connection, const QString& table, const QString& idColumn,
                 const QString& extraSelect = QString());
    bool IsNew() const { return new_; }

    // Reads the same row again, with the same extra fields.
    void Reload(TDbConnection& connection);

    const QString& Table() const { return table_; }
    const QString& IdColumn() const { return idColumn_; }
    qint64 Id() const { return id_; }

    bool Has(const QString& name) const;
    bool IsNull(const QString& name) const;
    // NULL reads as the empty text and as 0.
    QString Text(const QString& name) const;
    qint64 Int(const QString& name) const;

    // A null QString writes NULL. Only the table's own columns can be set.
    void Set(const QString& name, const QString& value);
    void Set(const QString& name, qint64 value);

    bool IsModified() const;
    // Writes the changed columns back in one UPDATE; nothing when none changed. A new row is
    // inserted with the columns set (the server's defaults for the others) and gets its id.
    void Post(TDbConnection& connection);

private:
    struct Field {
        QString name;
        QString value;
        bool null = true;
        bool writable = true;
        bool modified = false;
    };
    qsizetype IndexOf(const QString& name) const;  // -1 when there is none
    qsizetype Checked(const QString& name) const;  // throws for an unknown name
    static QList<Field> ExtraFields(TDbConnection& connection, const QString& extraSelect);

    QString table_;
    QString idColumn_;
    qint64 id_ = 0;
    bool new_ = false;
    QString extraSelect_;
    QList<Field> fields_;
};

}  // namespace velmar
