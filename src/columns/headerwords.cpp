/*
 * Reads "field: word" pairs from the headerwords.txt file of each program data directory and folds
 * every word the way FoldHeader folds a header cell. FieldOf then names the field whose word a
 * header cell begins with. SuggestMapping applies FieldOf to the column names and then to each of
 * the first rows in turn. It takes the first set of cells that names at least two distinct fields
 * as the header.
 */
#include "columns/headerwords.h"

#include "base/applog.h"
#include "base/programdirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmar {

namespace {

// Row r of rows comes back as header row r + 1, so the last row searched is header row 30.
constexpr int kHeaderRows = 30;
const QString kWordsFile = QStringLiteral("headerwords.txt");

// The fields a row's cells name, by column; each field once, at its first column.
QHash<int, QString> FieldsOfRow(const THeaderWords& words, const QStringList& fields, const QStringList& cells)
{
    QHash<int, QString> found;
    QStringList taken;
    for (int c = 0; c < cells.size(); ++c) {
        const QString field = words.FieldOf(cells[c], fields);
        // A field that a later cell names again is skipped: if "цена" is a price word, "Цена" in
        // column 2 and "Цена опт" in column 5 both name the price, and only column 2 gets it.
        if (!field.isEmpty() && !taken.contains(field)) {
            taken << field;
            found.insert(c, field);
        }
    }
    return found;
}

}  // namespace

QString FoldHeader(const QString& text)
{
    // Folding comes first, then every character that is not a letter or digit in any script
    // becomes a blank, so a cell of punctuation alone folds to the empty text.
    QString folded = text.toCaseFolded();
    for (QChar& c : folded) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char(' ');
    }
    return folded.simplified();
}

THeaderWords THeaderWords::Program()
{
    THeaderWords words;
    // Each directory's file appends to the same list, earlier directories first; FieldOf prefers
    // the earlier of two equally long words.
    for (const QString& dir : ProgramDirs().data) {
        const QString path = QDir(dir).filePath(kWordsFile);
        QString error;
        if (QFileInfo::exists(path) && !words.Read(path, &error))
            WriteAppLog(QStringLiteral("Не удаётся прочитать слова заголовков \"%1\"").arg(path), error);
    }
    return words;
}

bool THeaderWords::Read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // colon <= 0 passes over lines without a colon and lines that begin with one, which name
        // no field.
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')) || colon <= 0)
            continue;
        const QString field = text.left(colon).trimmed();
        for (const QString& word : text.mid(colon + 1).split(QLatin1Char(';')))
            Add(field, word);
    }
    return true;
}

void THeaderWords::Add(const QString& field, const QString& word)
{
    const QString folded = FoldHeader(word);
    if (!field.isEmpty() && !folded.isEmpty())
        words_.push_back({field, folded});
}

QString THeaderWords::FieldOf(const QString& header, const QStringList& fields) const
{
    const QString folded = FoldHeader(header);
    QString best;
    qsizetype length = 0;
    for (const TWord& word : words_) {
        // The word must end at a blank or at the header's end: "цена" matches "цена руб" but not
        // "ценаопт".
        const bool begins = folded.startsWith(word.folded) &&
                            (folded.size() == word.folded.size() || folded[word.folded.size()] == QLatin1Char(' '));
        if (begins && word.folded.size() > length && fields.contains(word.field)) {
            best = word.field;
            length = word.folded.size();
        }
    }
    return best;
}

THeaderSuggestion SuggestMapping(const THeaderWords& words, const QStringList& fields, const QStringList& columnNames,
                                 const QList<QStringList>& rows)
{
    THeaderSuggestion suggestion;
    QHash<int, QString> found = FieldsOfRow(words, fields, columnNames);
    // headerRow 0 says the column names themselves are the header; a single cell naming a field is
    // not enough for a row.
    if (found.size() >= 2) {
        suggestion.headerRow = 0;
        suggestion.fieldOfColumn = found;
        return suggestion;
    }
    for (int r = 0; r < rows.size() && r < kHeaderRows; ++r) {
        found = FieldsOfRow(words, fields, rows[r]);
        if (found.size() >= 2) {
            suggestion.headerRow = r + 1;
            suggestion.fieldOfColumn = found;
            return suggestion;
        }
    }
    return suggestion;
}

}  // namespace velmar
