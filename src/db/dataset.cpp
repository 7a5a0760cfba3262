/*
 * Holds the result of one SQL statement in memory as rows of QVariant texts, with calculated
 * fields, an in-memory filter and sort, a current row and a one-row edit buffer that is written
 * back by key. Open, Refresh and Post go through Read, which binds parameters into the text with
 * BoundSql, reads every row, computes the calculated columns and rebuilds the visible rows_ from
 * allRows_ through Filter. A detail set follows its master through the master's CurrentChanged
 * signal, handled by MasterMoved. Every change of rows or position ends with Reset and/or
 * CurrentChanged so views can follow.
 */
#include "db/dataset.h"

#include "db/dbconnection.h"
#include "db/sqltext.h"

#include <QCollator>

#include <algorithm>

namespace velmar {

namespace {

QString SqlValue(const QVariant& value)
{
    // NULL goes out unquoted. Every other value, numbers included, goes through SqlQuote as a
    // quoted string.
    return value.isNull() ? QStringLiteral("NULL") : SqlQuote(value.toString());
}

bool IsNameChar(QChar c)
{
    // Letters, digits and underscore make up a parameter name in BoundSql.
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

}  // namespace

TDataSet::TDataSet(TDbConnection& connection, QString name, QObject* parent)
    : QObject(parent), connection_(connection), name_(std::move(name))
{
}

void TDataSet::SetMaster(TDataSet* master, const QString& masterField, const QString& param)
{
    master_ = master;
    masterField_ = masterField;
    masterParam_ = param;
    // The master emits CurrentChanged from Open, Close, Refresh and every move, and each emission
    // runs MasterMoved.
    connect(master, &TDataSet::CurrentChanged, this, &TDataSet::MasterMoved);
}

void TDataSet::AddCalculatedField(const QString& field, TCalculation calculation)
{
    // Calculated fields are evaluated in the order they were added, after the query's columns.
    // Through the row reader, a calculation sees earlier calculated values; later ones still read
    // as null.
    calculations_.emplace_back(field, std::move(calculation));
}

void TDataSet::SetKey(const QString& table, const QString& keyField)
{
    table_ = table;
    keyField_ = keyField;
}

void TDataSet::Open()
{
    if (master_) {
        // A closed or empty master gives a null parameter, which BoundSql writes as NULL, so a
        // condition such as x = :P matches no row.
        const bool masterRow = master_->IsOpen() && master_->CurrentRow() >= 0;
        SetParam(masterParam_, masterRow ? master_->Value(masterField_) : QVariant());
    }
    state_ = TState::Browse;
    buffer_.clear();
    Read();
    open_ = true;
    current_ = rows_.empty() ? -1 : 0;
    Q_EMIT Reset();
    Q_EMIT CurrentChanged(current_);
}

void TDataSet::Close()
{
    if (!open_)
        return;
    open_ = false;
    rows_.clear();
    allRows_.clear();
    current_ = -1;
    state_ = TState::Browse;
    buffer_.clear();
    Q_EMIT Reset();
    Q_EMIT CurrentChanged(current_);
}

void TDataSet::Refresh()
{
    if (!open_) {
        Open();
        return;
    }
    // Key and position are saved before Read replaces the rows. The key's row is preferred.
    // Otherwise the old position is clamped: position 9 after the set shrank to 5 rows becomes row
    // 4.
    const QVariant key = KeyValue();
    const int position = current_;
    Read();
    int row = RowOfKey(key);
    if (row < 0 && !rows_.empty())
        row = qBound(0, position, RowCount() - 1);
    current_ = row;
    Q_EMIT Reset();
    Q_EMIT CurrentChanged(current_);
}

void TDataSet::Read()
{
    // Query and Next throw before any member is assigned, so a failed read leaves the previous
    // fields and rows in place.
    TDbQuery query = connection_.Query(BoundSql());
    QStringList fields = query.ColumnNames();
    for (const auto& [field, calculation] : calculations_)
        fields << field;
    QHash<QString, int> index;
    // Names are indexed in lower case so lookups ignore case. With a duplicate name, insert keeps
    // the last column.
    for (int i = 0; i < fields.size(); ++i)
        index.insert(fields[i].toLower(), i);

    std::vector<std::vector<QVariant>> rows;
    const int columns = query.ColumnCount();
    while (query.Next()) {
        // The row is sized for the query's columns plus the calculated ones, and the calculated
        // slots start null.
        std::vector<QVariant> row(fields.size());
        for (int i = 0; i < columns; ++i)
            row[i] = query.IsNull(i) ? QVariant() : QVariant(query.Text(i));
        // The reader uses this reading's own index, because fieldIndex_ still describes the
        // previous reading at this point.
        const TRowReader reader = [&row, &index](const QString& field) {
            auto it = index.constFind(field.toLower());
            return it == index.constEnd() ? QVariant() : row[*it];
        };
        for (std::size_t c = 0; c < calculations_.size(); ++c)
            row[columns + c] = calculations_[c].second(reader);
        rows.push_back(std::move(row));
    }
    fields_ = std::move(fields);
    fieldIndex_ = std::move(index);
    allRows_ = std::move(rows);
    // Filter runs after fieldIndex_ has been replaced, since its reader looks fields up through
    // FieldIndex.
    Filter();
    state_ = TState::Browse;
    buffer_.clear();
}

void TDataSet::Filter()
{
    if (!filter_) {
        // Without a filter, every row read is copied into the visible rows.
        rows_ = allRows_;
        return;
    }
    rows_.clear();
    for (const std::vector<QVariant>& row : allRows_) {
        const TRowReader reader = [this, &row](const QString& field) {
            const int i = FieldIndex(field);
            return i < 0 ? QVariant() : row[i];
        };
        if (filter_(reader))
            rows_.push_back(row);
    }
}

int TDataSet::RowOfKey(const QVariant& key) const
{
    // A null key occurs when there is no key field or no current row.
    if (key.isNull())
        return -1;
    const int field = FieldIndex(keyField_);
    for (int i = 0; i < RowCount(); ++i) {
        // Keys are compared as text, the form in which all values are stored.
        if (rows_[i][field].toString() == key.toString())
            return i;
    }
    return -1;
}

void TDataSet::SetFilter(std::function<bool(const TRowReader& row)> filter)
{
    filter_ = std::move(filter);
}

void TDataSet::ApplyFilter()
{
    if (!open_)
        return;
    const QVariant key = KeyValue();
    Filter();
    int row = RowOfKey(key);
    // If the old current row was filtered out, the first remaining row becomes current. With no
    // rows, the current row is -1.
    current_ = row < 0 && !rows_.empty() ? 0 : row;
    Q_EMIT Reset();
    Q_EMIT CurrentChanged(current_);
}

QString TDataSet::BoundSql() const
{
    // Parameters outside quoted literals only; a value is always quoted.
    QString sql;
    QChar quote;
    for (qsizetype i = 0; i < sql_.size(); ++i) {
        const QChar c = sql_[i];
        // Inside a literal, a backslash copies the next character as well, so an escaped quote
        // does not end the literal.
        if (!quote.isNull()) {
            if (c == QLatin1Char('\\') && i + 1 < sql_.size()) {
                sql += c;
                sql += sql_[++i];
                continue;
            }
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char(':') && i + 1 < sql_.size() && IsNameChar(sql_[i + 1]) &&
                   (i == 0 || !IsNameChar(sql_[i - 1]))) {
            // A colon starts a parameter only when a name character follows and none precedes it,
            // so a:b stays as written. For WHERE id = :Id, the name Id is read and replaced by the
            // value of params_["ID"].
            qsizetype end = i + 1;
            while (end < sql_.size() && IsNameChar(sql_[end]))
                ++end;
            // Names are upper-cased, as SetParam stores them. An unset parameter gives a null
            // QVariant and therefore NULL.
            sql += SqlValue(params_.value(sql_.mid(i + 1, end - i - 1).toUpper()));
            i = end - 1;
            continue;
        }
        sql += c;
    }
    return sql;
}

int TDataSet::FieldIndex(const QString& field) const
{
    return fieldIndex_.value(field.toLower(), -1);
}

void TDataSet::SetCurrentRow(int row)
{
    // Out-of-range rows and the row that is already current are ignored, so no signal is emitted
    // for them.
    if (rows_.empty() || row < 0 || row >= RowCount() || row == current_)
        return;
    current_ = row;
    Q_EMIT CurrentChanged(current_);
}

QVariant TDataSet::Value(int row, int field) const
{
    if (row < 0 || row >= RowCount() || field < 0 || field >= fields_.size())
        return {};
    return rows_[row][field];
}

QVariant TDataSet::Value(int row, const QString& field) const
{
    return Value(row, FieldIndex(field));
}

QVariant TDataSet::Value(const QString& field) const
{
    // While editing, buffered values come first. In Insert, an unbuffered field reads as null; in
    // Edit, it falls back to the current row.
    if (state_ != TState::Browse) {
        for (const auto& [name, value] : buffer_) {
            if (name.compare(field, Qt::CaseInsensitive) == 0)
                return value;
        }
        if (state_ == TState::Insert)
            return {};
    }
    return Value(current_, field);
}

void TDataSet::SortBy(const QString& field, Qt::SortOrder order)
{
    const int index = FieldIndex(field);
    if (index < 0 || rows_.empty())
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Null sorts before any value. When both values parse as numbers they compare numerically, so
    // "9" comes before "10". Otherwise they compare as locale-aware text that ignores case.
    const auto less = [&](const std::vector<QVariant>& a, const std::vector<QVariant>& b) {
        const QVariant& x = a[index];
        const QVariant& y = b[index];
        if (x.isNull() || y.isNull())
            return x.isNull() && !y.isNull();
        bool xNumber = false;
        bool yNumber = false;
        const double xn = x.toString().toDouble(&xNumber);
        const double yn = y.toString().toDouble(&yNumber);
        if (xNumber && yNumber)
            return xn < yn;
        return collator.compare(x.toString(), y.toString()) < 0;
    };
    // The current row is copied by value and found again by equality after sorting.
    std::vector<QVariant> current = current_ >= 0 ? rows_[current_] : std::vector<QVariant>();
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows_.begin(), rows_.end(), less);
    else
        std::stable_sort(rows_.begin(), rows_.end(), [&](const auto& a, const auto& b) { return less(b, a); });
    if (current_ >= 0)
        current_ = static_cast<int>(std::find(rows_.begin(), rows_.end(), current) - rows_.begin());
    Q_EMIT Reset();
    Q_EMIT CurrentChanged(current_);
}

bool TDataSet::Locate(const QString& field, const QString& text)
{
    const int index = FieldIndex(field);
    if (index < 0)
        return false;
    for (int row = 0; row < RowCount(); ++row) {
        if (rows_[row][index].toString().compare(text, Qt::CaseInsensitive) == 0) {
            if (row != current_) {
                current_ = row;
                Q_EMIT CurrentChanged(current_);
            }
            return true;
        }
    }
    return false;
}

void TDataSet::Append()
{
    buffer_.clear();
    // The current row does not move. Unset fields read as null until SetValue fills them.
    state_ = TState::Insert;
}

void TDataSet::Edit()
{
    if (current_ < 0)
        throw TError(QStringLiteral("Нет записи для изменения"));
    buffer_.clear();
    state_ = TState::Edit;
}

void TDataSet::SetValue(const QString& field, const QVariant& value)
{
    // Editing starts implicitly, which throws when there is no current row.
    if (state_ == TState::Browse)
        Edit();
    // Names match regardless of case, so the buffer keeps one entry per field under the spelling
    // first used.
    for (auto& [name, stored] : buffer_) {
        if (name.compare(field, Qt::CaseInsensitive) == 0) {
            stored = value;
            return;
        }
    }
    buffer_[field] = value;
}

void TDataSet::Post()
{
    if (state_ == TState::Browse)
        return;
    if (!CanModify())
        throw TError(QStringLiteral("Набор данных \"") + name_ + QStringLiteral("\" нельзя изменять"));
    // If BeforePost throws, state and buffer are kept, so the caller can correct the values and
    // post again.
    if (BeforePost)
        BeforePost(*this);
    QVariant key;
    if (state_ == TState::Insert) {
        QStringList names;
        QStringList values;
        // Only buffered fields are inserted. The server fills any other columns itself.
        for (const auto& [name, value] : buffer_) {
            names << SqlIdentifier(name);
            values << SqlValue(value);
            if (name.compare(keyField_, Qt::CaseInsensitive) == 0)
                key = value;
        }
        connection_.Execute(QStringLiteral("INSERT INTO ") + SqlIdentifier(table_) + QStringLiteral(" (") +
                            names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                            values.join(QStringLiteral(", ")) + QLatin1Char(')'));
        // When no key was supplied, the server's last insert id is read back. It becomes an empty
        // string when that query yields NULL.
        if (key.isNull())
            key = connection_.QueryValue(QStringLiteral("SELECT LAST_INSERT_ID()")).value_or(QString());
    } else {
        // The old key finds the row to update. The loop below then takes the new key from the
        // buffer, in case the edit changed it, so the row can be found after reading.
        key = KeyValue();
        QStringList assignments;
        for (const auto& [name, value] : buffer_)
            assignments << SqlIdentifier(name) + QStringLiteral(" = ") + SqlValue(value);
        // An Edit without any changed field skips the UPDATE but still re-reads the set.
        if (!assignments.isEmpty()) {
            connection_.Execute(QStringLiteral("UPDATE ") + SqlIdentifier(table_) + QStringLiteral(" SET ") +
                                assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                SqlIdentifier(keyField_) + QStringLiteral(" = ") + SqlValue(key));
        }
        for (const auto& [name, value] : buffer_) {
            if (name.compare(keyField_, Qt::CaseInsensitive) == 0)
                key = value;
        }
    }
    state_ = TState::Browse;
    buffer_.clear();
    // The whole set is read again, then the written row is located by key. If the key is not
    // found, the first row stays current.
    Read();
    current_ = rows_.empty() ? -1 : 0;
    Locate(keyField_, key.toString());
    Q_EMIT Reset();
    Q_EMIT CurrentChanged(current_);
    if (AfterPost)
        AfterPost(*this);
}

void TDataSet::Cancel()
{
    // No signal is emitted, because the rows themselves do not change.
    state_ = TState::Browse;
    buffer_.clear();
}

void TDataSet::Delete()
{
    // Does nothing for a read-only or empty set.
    if (!CanModify() || current_ < 0)
        return;
    connection_.Execute(QStringLiteral("DELETE FROM ") + SqlIdentifier(table_) + QStringLiteral(" WHERE ") +
                        SqlIdentifier(keyField_) + QStringLiteral(" = ") + SqlValue(KeyValue()));
    // The deleted key is no longer found, so Refresh clamps the old position: deleting row 4 of 5
    // makes row 3 current.
    Refresh();
}

QVariant TDataSet::KeyValue() const
{
    // Without a key field, Refresh and ApplyFilter fall back on position alone.
    if (keyField_.isEmpty())
        return {};
    return Value(current_, keyField_);
}

void TDataSet::MasterMoved()
{
    if (!master_->IsOpen()) {
        Close();
        return;
    }
    const QVariant value = master_->CurrentRow() >= 0 ? master_->Value(masterField_) : QVariant();
    // Skips re-querying when the set is open and its parameter already holds the master's value,
    // for example when the master refreshes onto the same row. An invalid value, meaning no master
    // row or NULL, always re-opens.
    if (open_ && params_.value(masterParam_.toUpper()) == value && value.isValid())
        return;
    Open();
}

}  // namespace velmar
