#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmar {

class TDbConnection;
class THeaderWords;

// What a list's file looked like when its columns were mapped: the header row and, for
// each mapped column, the text of the header cell above it. A supplier who inserts or
// swaps a column, or adds a title line, is caught by it before a row is stored.
struct THeaderMark {
    QString field;       // the list's mapping field ("col_price_prov")
    QString fileColumn;  // the file column it was mapped to ("F4")
    QString text;        // the header cell above it ("Цена")
};

struct THeaderSignature {
    int headerRow = 0;  // the header's row among the file's rows, from 1; 0: none
    QList<THeaderMark> marks;

    bool IsEmpty() const { return headerRow <= 0 || marks.isEmpty(); }
};

// What a load's file says against the signature.
struct THeaderComparison {
    enum class TOutcome { Same, Moved, Failed };
    TOutcome outcome = TOutcome::Same;
    QHash<QString, QString> fileColumns;  // field -> file column, for this load
    QHash<QString, QString> renamed;      // field -> its header's text now, where the words followed it
    int headerRow = 0;
    QStringList moves;  // "«Цена» была в F4, теперь в F5", "строка заголовков была 1-й, теперь 2-я"
    QString failure;    // why the file cannot be loaded with this mapping
};

// Header texts compare after trimming, with runs of blanks made one and case folded.
QString HeaderKey(const QString& text);

// The signature of a file as its first rows show it: the texts of the mapped positional
// columns (F1, F2, ...) in row headerRow; columns the row leaves empty are left out.
THeaderSignature MakeHeaderSignature(const QList<QStringList>& rows, int headerRow,
                                     const QHash<QString, QString>& fileColumnOfField);

// Compares the first rows of a file (the header row and the rows around it, up to 30)
// with the signature: every header where it was is Same; all of them found together in
// one row, each once, is Moved (the columns and the header row follow them, the nearest
// such row to the old one first); anything else Failed, naming the headers that are
// missing and what the file has in their place. With words, a header that is gone is
// also found as the one cell of the row whose words name its field ("Цена, руб.").
THeaderComparison CompareHeader(const THeaderSignature& signature, const QList<QStringList>& rows,
                                const THeaderWords* words = nullptr);

// The moves in the words of the after-load dialog, the progress and the logs.
QString HeaderMovesText(const QStringList& moves);

// Whether the loads of a list compare its file's header (the default), and the setting.
bool HeaderComparedFor(TDbConnection& connection, const QString& listTable, int listId);
void SetHeaderCompared(TDbConnection& connection, const QString& listTable, int listId, bool compared);

// The signature kept for a list; empty when there is none.
THeaderSignature LoadHeaderSignature(TDbConnection& connection, const QString& listTable, int listId);
// Replaces the list's signature with this one (an empty one removes it).
void SaveHeaderSignature(TDbConnection& connection, const QString& listTable, int listId,
                         const THeaderSignature& signature);

}  // namespace velmar
