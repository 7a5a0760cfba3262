#pragma once

// The first sheet of tests/data/prices.* as the loader must see it, whichever program
// wrote the book: rows from the sheet's first row, columns F1..F8 (H8 is the widest
// cell), empty rows kept inside the data and dropped after it.

#include "sources/sourcereader.h"

#include <QStringList>
#include <QTest>

namespace velmar::test {

inline QList<QStringList> PricesSheetRows(const QString& booleanTrue, const QString& booleanFalse)
{
    const QString e;
    return {
        {QStringLiteral("Прайс-лист ООО «Ромашка»"), e, e, e, e, e, e, e},
        {e, e, e, e, e, e, e, e},
        {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Цена"), QStringLiteral("Кол-во"),
         QStringLiteral("EAN"), QStringLiteral("Дата"), e, e},
        {QStringLiteral("A-100"), QStringLiteral("Фильтр масляный"), QStringLiteral("12.5"), QStringLiteral("3"),
         QStringLiteral("4600210290001"), QStringLiteral("2024-03-15"), e, e},
        {QStringLiteral("B 200"), QStringLiteral("Свеча \"Bosch\"; иридиевая"), QStringLiteral("1 234,50"),
         QStringLiteral("0"), QStringLiteral("4607001234567"), QStringLiteral("2024-03-15 13:45:30"), e, e},
        {e, QStringLiteral("Только имя"), QStringLiteral("0.3"), QStringLiteral("-7"), booleanTrue,
         QStringLiteral("08:30:00"), e, e},
        {e, e, e, e, e, e, e, e},
        {QStringLiteral("1234567890123460000"), e, e, e, e, e, e, QStringLiteral("дальняя ячейка")},
        {QStringLiteral("0.0000001"), QStringLiteral("123456.789"), booleanFalse, e, e, e, e, e},
    };
}

// Every row of the cursor, each cell read by its column name as the loaders do.
inline QList<QStringList> ReadAll(TSourceCursor& cursor)
{
    QList<QStringList> rows;
    while (cursor.Next()) {
        QStringList row;
        for (const QString& column : cursor.ColumnNames())
            row.push_back(cursor.Value(column));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace velmar::test
