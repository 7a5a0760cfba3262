#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <vector>

namespace velmar {

class TDbConnection;

// The rows of one query of the session, as the desk's grids and dialogs show and edit them
// (main window, dictionaries, viewers, providers, list dialogs). Every row is read when the
// set opens, never later: the session's connection is shared with the load, merge and
// numbering threads and must not be touched while one of them holds it.
//
// Values are texts as the server sends them; NULL is a null QVariant. Fields are found by
// name without regard to case. A detail set re-queries whenever its master's current row
// changes, with the master's field as its parameter. Sets with a key table write rows back
// by key; values reach SQL only through SqlQuote.
class TDataSet : public QObject {
    Q_OBJECT
public:
    using TRowReader = std::function<QVariant(const QString& field)>;
    using TCalculation = std::function<QVariant(const TRowReader& row)>;

    TDataSet(TDbConnection& connection, QString name, QObject* parent = nullptr);

    const QString& Name() const { return name_; }
    // The statement; ":NAME" marks a parameter, replaced by its quoted value (NULL when unset).
    void SetSql(const QString& sql) { sql_ = sql; }
    const QString& Sql() const { return sql_; }
    void SetParam(const QString& name, const QVariant& value) { params_[name.toUpper()] = value; }

    // Re-queries with param = the master's masterField whenever the master's current row
    // changes or the master opens, refreshes or closes.
    void SetMaster(TDataSet* master, const QString& masterField, const QString& param);
    TDataSet* Master() const { return master_; }

    // A field computed for every row read, from the row's other fields.
    void AddCalculatedField(const QString& field, TCalculation calculation);

    // Rows are written back into table, found by keyField (an AUTO_INCREMENT key on Append).
    void SetKey(const QString& table, const QString& keyField);
    bool CanModify() const { return !table_.isEmpty(); }

    void Open();   // throws TDbError; an open set is read again
    void Close();
    bool IsOpen() const { return open_; }
    // Reads the rows again and goes back to the row of the same key (or the same position).
    void Refresh();

    const QStringList& Fields() const { return fields_; }
    bool HasField(const QString& field) const { return FieldIndex(field) >= 0; }
    int FieldIndex(const QString& field) const;  // -1 when there is none

    int RowCount() const { return static_cast<int>(rows_.size()); }
    bool IsEmpty() const { return rows_.empty(); }
    int CurrentRow() const { return current_; }  // -1 when empty
    void SetCurrentRow(int row);

    QVariant Value(int row, const QString& field) const;
    QVariant Value(int row, int field) const;
    // Of the current row; null when there is none (or in the edit buffer while editing).
    QVariant Value(const QString& field) const;
    QString Text(const QString& field) const { return Value(field).toString(); }
    qint64 Int(const QString& field) const { return Value(field).toString().toLongLong(); }

    // Orders the rows read by a field in memory, numbers as numbers and texts as the
    // language orders them, NULL first; the current row stays current. The next reading
    // brings back the statement's order.
    void SortBy(const QString& field, Qt::SortOrder order);

    // Shows only the rows read that pass the filter (all rows without one); applied again to
    // every reading. ApplyFilter re-applies it to the rows already read, keeping the current
    // row when it passes.
    void SetFilter(std::function<bool(const TRowReader& row)> filter);
    void ApplyFilter();

    // Makes the first row whose field equals text (without regard to case) current.
    bool Locate(const QString& field, const QString& text);

    // Editing: Append or Edit fill a buffer, SetValue changes it, Post writes it (INSERT,
    // reading the new key back, or UPDATE ... WHERE key), Cancel drops it.
    enum class TState { Browse, Edit, Insert };
    TState State() const { return state_; }
    void Append();
    void Edit();
    void SetValue(const QString& field, const QVariant& value);
    void Post();  // throws TError from the validator, TDbError from the server
    void Cancel();
    void Delete();  // the current row; throws TDbError

    // Called before a row is written; throws TError to refuse it.
    std::function<void(TDataSet& set)> BeforePost;
    // Called after a row was written (its key is the current row's).
    std::function<void(TDataSet& set)> AfterPost;

Q_SIGNALS:
    void Reset();                  // opened, closed or read again
    void CurrentChanged(int row);  // also after Reset

private:
    void Read();
    void Filter();
    QString BoundSql() const;
    void MasterMoved();
    QVariant KeyValue() const;
    int RowOfKey(const QVariant& key) const;  // -1 when no row has it

    TDbConnection& connection_;
    QString name_;
    QString sql_;
    QHash<QString, QVariant> params_;
    TDataSet* master_ = nullptr;
    QString masterField_;
    QString masterParam_;
    std::vector<std::pair<QString, TCalculation>> calculations_;
    QString table_;
    QString keyField_;

    bool open_ = false;
    QStringList fields_;
    QHash<QString, int> fieldIndex_;
    std::vector<std::vector<QVariant>> rows_;
    std::vector<std::vector<QVariant>> allRows_;  // as read, before the filter
    std::function<bool(const TRowReader& row)> filter_;
    int current_ = -1;

    TState state_ = TState::Browse;
    std::map<QString, QVariant> buffer_;  // field (as declared) -> value
};

}  // namespace velmar
