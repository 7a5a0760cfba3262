#pragma once

#include <QList>
#include <QString>

namespace velmar {

class TDbConnection;

// The kinds of loaded lists that have a preview.
enum class TPreviewKind { Nomenclature = 1, Cross = 3, Replace = 4, Articles = 5 };

struct TPreviewColumn {
    QString field;
    QString title;  // "Деталь|Производитель": a band title, a bar, the column's own
    int width = 120;
};

// What the preview of a loaded list shows: its caption, the first 100 rows, the columns.
struct TListPreview {
    QString caption;
    QString sql;
    QList<TPreviewColumn> columns;
};

// The preview kind of a list table ("detaillist", "crosslist", "replacelist",
// "provider_article_lists"); false for any other table.
bool PreviewKindOf(const QString& listTable, TPreviewKind* kind);

// Builds the preview of a list; a nomenclature list's language is read on the connection
// (throws TDbError).
TListPreview BuildListPreview(TDbConnection& connection, TPreviewKind kind, int listId);

}  // namespace velmar
