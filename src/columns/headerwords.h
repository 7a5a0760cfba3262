#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmar {

// The words by which a supplier file's header names a list's columns ("Цена", "Price" for
// the price), read from the headerwords.txt files of the program's data directories. The
// mapping dialog maps a new file by them, and a load follows a renamed header by them.
class THeaderWords {
public:
    // The words of every data directory's headerwords.txt together: a shop adds its own
    // words in a file of its own. A file that cannot be read is logged and passed over.
    static THeaderWords Program();

    // Adds the words of one file: "field: word; word" lines, '#' comments. False with
    // the reason when it cannot be read.
    bool Read(const QString& path, QString* error = nullptr);
    void Add(const QString& field, const QString& word);
    bool IsEmpty() const { return words_.isEmpty(); }

    // The field among fields whose word the header begins with (whole words, after
    // FoldHeader); the longest such word decides, then the file's order. Empty for none.
    QString FieldOf(const QString& header, const QStringList& fields) const;

private:
    struct TWord {
        QString field;
        QString folded;
    };
    QList<TWord> words_;
};

// A header as its words are compared: case folded, punctuation taken for blanks, runs of
// blanks made one ("Цена, руб." -> "цена руб").
QString FoldHeader(const QString& text);

// What the first rows of a file say about its mapping.
struct THeaderSuggestion {
    int headerRow = -1;                 // -1: no header found; 0: the column names; n: the n-th row
    QHash<int, QString> fieldOfColumn;  // file column index -> field
};

// The header of a new file: the column names when at least two of them name fields,
// else the first of the first 30 rows in which at least two cells do; each field goes
// to the first column naming it.
THeaderSuggestion SuggestMapping(const THeaderWords& words, const QStringList& fields, const QStringList& columnNames,
                                 const QList<QStringList>& rows);

}  // namespace velmar
