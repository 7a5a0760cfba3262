/*
 * Records the text each mapped column had in a file's header row and, on a later load, checks the
 * file against that record. MakeHeaderSignature takes the header cells of positional columns (F1,
 * F2, ...) from the marked row. CompareHeader then finds the header unchanged, follows headers
 * that moved to other columns or rows (or were renamed, when a THeaderWords is given), or fails
 * with a message for the operator. Each list's signature and its unchecked flag live in
 * list_header_signature and list_header_unchecked, selected by ListRowsCondition.
 */
#include "columns/headersignature.h"

#include "columns/headerwords.h"

#include "db/dbconnection.h"
#include "db/sqltext.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmar {

namespace {

// The position of a positional column ("F4" -> 3); -1 for a named one.
int PositionOf(const QString& fileColumn)
{
    // Only F followed by a number without a leading zero matches, in either case. "f12" gives 11,
    // while "F0" and "Price" give -1.
    static const QRegularExpression positional(QStringLiteral("^F([1-9][0-9]*)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = positional.match(fileColumn);
    return m.hasMatch() ? m.captured(1).toInt() - 1 : -1;
}

QString PositionalName(int index)
{
    return QLatin1Char('F') + QString::number(index + 1);
}

QString Cell(const QList<QStringList>& rows, int row, int column)
{
    // A row out of range gives an empty string, and so does a column out of range, including -1.
    return row >= 0 && row < rows.size() ? rows[row].value(column) : QString();
}

QString Quoted(const QString& text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// The columns of a row holding the text.
QList<int> ColumnsWith(const QStringList& row, const QString& key)
{
    QList<int> found;
    for (int c = 0; c < row.size(); ++c) {
        // Compared by HeaderKey, so case and runs of whitespace do not matter.
        if (HeaderKey(row[c]) == key)
            found << c;
    }
    return found;
}

}  // namespace

QString HeaderKey(const QString& text)
{
    // Collapses whitespace and folds case, so "Цена  ОПТ" and "цена опт" share a key.
    return text.simplified().toCaseFolded();
}

THeaderSignature MakeHeaderSignature(const QList<QStringList>& rows, int headerRow,
                                     const QHash<QString, QString>& fileColumnOfField)
{
    THeaderSignature signature;
    signature.headerRow = headerRow;
    // headerRow is 1-based; 0 or a row past the end gives a signature with no marks.
    if (headerRow <= 0 || headerRow > rows.size())
        return signature;
    for (auto it = fileColumnOfField.cbegin(); it != fileColumnOfField.cend(); ++it) {
        const int position = PositionOf(it.value());
        const QString text = Cell(rows, headerRow - 1, position).simplified();
        // Named columns and empty header cells are not recorded.
        if (position >= 0 && !text.isEmpty())
            signature.marks.push_back({it.key(), it.value(), text});
    }
    // Sorted by column position, since the hash gives its entries in no fixed order.
    std::sort(signature.marks.begin(), signature.marks.end(),
              [](const THeaderMark& a, const THeaderMark& b) { return PositionOf(a.fileColumn) < PositionOf(b.fileColumn); });
    return signature;
}

THeaderComparison CompareHeader(const THeaderSignature& signature, const QList<QStringList>& rows,
                                const THeaderWords* words)
{
    THeaderComparison result;
    result.headerRow = signature.headerRow;
    // fileColumns starts as the saved mapping, so an empty signature or an unchanged header keeps
    // the saved columns.
    for (const THeaderMark& mark : signature.marks)
        result.fileColumns.insert(mark.field, mark.fileColumn);
    if (signature.IsEmpty())
        return result;

    const int old = signature.headerRow - 1;
    bool same = true;
    for (const THeaderMark& mark : signature.marks)
        same = same && HeaderKey(Cell(rows, old, PositionOf(mark.fileColumn))) == HeaderKey(mark.text);
    if (same)
        return result;

    // The nearest row to the old header row that holds every header.
    QList<int> order;
    // Visits rows by distance from the old header row, above before below. For old=4 the order is
    // 4, 3, 5, 2, 6 and so on; rows out of range are skipped, and d=0 adds old once.
    for (int d = 0; d < rows.size(); ++d) {
        for (const int r : {old - d, old + d}) {
            if (r >= 0 && r < rows.size() && !order.contains(r))
                order << r;
        }
    }
    QStringList ambiguous;
    for (const int r : order) {
        QHash<QString, QString> columns;
        QHash<QString, QString> renamed;
        QStringList twice;
        QList<int> taken;
        QList<const THeaderMark*> gone;
        for (const THeaderMark& mark : signature.marks) {
            const QList<int> found = ColumnsWith(rows[r], HeaderKey(mark.text));
            // A header found in exactly one cell maps the field there. Found in several cells it
            // is ambiguous, and found nowhere it may have been renamed.
            if (found.size() == 1) {
                columns.insert(mark.field, PositionalName(found.front()));
                taken << found.front();
            } else if (found.size() > 1) {
                twice << Quoted(mark.text);
            } else {
                gone << &mark;
            }
        }
        // A renamed header: the one cell left whose words name the field.
        for (const THeaderMark* mark : gone) {
            QList<int> found;
            // Only cells not yet taken count, and only when a THeaderWords is given. FieldOf is
            // asked about this one field alone.
            for (int c = 0; words && c < rows[r].size(); ++c) {
                if (!taken.contains(c) && words->FieldOf(rows[r][c], {mark->field}) == mark->field)
                    found << c;
            }
            // A rename is accepted only when exactly one such cell exists.
            if (found.size() == 1) {
                columns.insert(mark->field, PositionalName(found.front()));
                renamed.insert(mark->field, rows[r][found.front()].simplified());
                taken << found.front();
            }
        }
        // Every header is placed here except those found in several cells. This row is taken as
        // the header, so the search stops and fails instead of looking further.
        if (!twice.isEmpty() && columns.size() + twice.size() == signature.marks.size()) {
            ambiguous = twice;
            break;
        }
        // Rows missing any header are skipped.
        if (columns.size() != signature.marks.size())
            continue;
        result.outcome = THeaderComparison::TOutcome::Moved;
        result.fileColumns = columns;
        result.renamed = renamed;
        result.headerRow = r + 1;
        // Each moved or renamed header adds a line for the operator. A header in its old column
        // under its old text adds none.
        for (const THeaderMark& mark : signature.marks) {
            const QString now = columns[mark.field];
            if (renamed.contains(mark.field))
                result.moves << (now == mark.fileColumn
                                     ? QStringLiteral("%1 теперь %2").arg(Quoted(mark.text), Quoted(renamed[mark.field]))
                                     : QStringLiteral("%1 была в %2, теперь %3 в %4")
                                           .arg(Quoted(mark.text), mark.fileColumn, Quoted(renamed[mark.field]), now));
            else if (now != mark.fileColumn)
                result.moves << QStringLiteral("%1 была в %2, теперь в %3").arg(Quoted(mark.text), mark.fileColumn, now);
        }
        if (result.headerRow != signature.headerRow)
            result.moves << QStringLiteral("строка заголовков была %1-й, теперь %2-я")
                                .arg(signature.headerRow)
                                .arg(result.headerRow);
        return result;
    }

    // No row held every header.
    result.outcome = THeaderComparison::TOutcome::Failed;
    if (!ambiguous.isEmpty()) {
        result.failure = QStringLiteral("Заголовки %1 встречаются в файле несколько раз: неясно, какой столбец "
                                        "загружать. Проверьте разметку колонок.")
                             .arg(ambiguous.join(QStringLiteral(", ")));
        return result;
    }
    QStringList missing;
    // Lists only the headers whose old cell no longer matches, with what that cell holds now.
    for (const THeaderMark& mark : signature.marks) {
        const QString there = Cell(rows, old, PositionOf(mark.fileColumn)).simplified();
        if (HeaderKey(there) == HeaderKey(mark.text))
            continue;
        missing << (there.isEmpty() ? QStringLiteral("%1 (в %2 теперь пусто)").arg(Quoted(mark.text), mark.fileColumn)
                                    : QStringLiteral("%1 (в %2 теперь %3)").arg(Quoted(mark.text), mark.fileColumn,
                                                                                Quoted(there)));
    }
    result.failure = QStringLiteral("Файл изменился с тех пор, как были размечены колонки: не найдены заголовки %1. "
                                    "Проверьте разметку колонок.")
                         .arg(missing.join(QStringLiteral(", ")));
    return result;
}

QString HeaderMovesText(const QStringList& moves)
{
    return QStringLiteral("Заголовки файла изменились, загрузка последовала за ними: ") + moves.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

bool HeaderComparedFor(TDbConnection& connection, const QString& listTable, int listId)
{
    // A list counts as compared when it has no row in list_header_unchecked. A missing value also
    // reads as 0.
    return connection.QueryValue(QStringLiteral("SELECT COUNT(*) FROM list_header_unchecked") +
                                 ListRowsCondition(listTable, listId))
               .value_or(QStringLiteral("0")) == QLatin1String("0");
}

void SetHeaderCompared(TDbConnection& connection, const QString& listTable, int listId, bool compared)
{
    // Deleting first keeps at most one flag row per list. A row is inserted only when the header
    // still has to be checked.
    connection.Execute(QStringLiteral("DELETE FROM list_header_unchecked") + ListRowsCondition(listTable, listId));
    if (!compared)
        connection.Execute(QStringLiteral("INSERT INTO list_header_unchecked (list_table, list_id) VALUES (") +
                           SqlQuote(listTable) + QStringLiteral(", ") + QString::number(listId) + QStringLiteral(")"));
}

THeaderSignature LoadHeaderSignature(TDbConnection& connection, const QString& listTable, int listId)
{
    THeaderSignature signature;
    for (TDbQuery q = connection.Query(QStringLiteral("SELECT field, file_column, header_text, header_row FROM "
                                                      "list_header_signature") +
                                       ListRowsCondition(listTable, listId) + QStringLiteral(" ORDER BY field"));
         q.Next();) {
        // header_row is stored on every row of the signature; the last row read sets it. Loaded
        // marks come in field order, not column order.
        signature.headerRow = q.Text(3).toInt();
        signature.marks.push_back({q.Text(0), q.Text(1), q.Text(2)});
    }
    return signature;
}

void SaveHeaderSignature(TDbConnection& connection, const QString& listTable, int listId,
                         const THeaderSignature& signature)
{
    const QString list = SqlQuote(listTable) + QStringLiteral(", ") + QString::number(listId);
    // Replaces the list's whole signature; an empty signature just clears it.
    connection.Execute(QStringLiteral("DELETE FROM list_header_signature") + ListRowsCondition(listTable, listId));
    if (signature.IsEmpty())
        return;
    QStringList rows;
    // Header text is cut to 255 characters before quoting, and all marks go into one multi-row
    // INSERT.
    for (const THeaderMark& mark : signature.marks)
        rows << QStringLiteral("(") + list + QStringLiteral(", ") + SqlQuote(mark.field) + QStringLiteral(", ") +
                    SqlQuote(mark.fileColumn) + QStringLiteral(", ") + SqlQuote(mark.text.left(255)) +
                    QStringLiteral(", ") + QString::number(signature.headerRow) + QStringLiteral(")");
    connection.Execute(QStringLiteral("INSERT INTO list_header_signature (list_table, list_id, field, file_column, "
                                      "header_text, header_row) VALUES ") +
                       rows.join(QStringLiteral(", ")));
}

}  // namespace velmar
