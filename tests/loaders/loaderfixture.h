#pragma once

// What the loader tests do by hand of a load: rows into the work table, the merge in one
// transaction, and the results and statements as comparable texts.

#include "db/dbconnection.h"
#include "loading/listdata.h"
#include "loading/servops.h"
#include "memorycursor.h"

#include <QStringList>

namespace velmar::test {

// Every row of a query, its columns joined by "|", NULL as "-".
inline QStringList QueryRows(TDbConnection& connection, const QString& sql)
{
    QStringList rows;
    for (TDbQuery q = connection.Query(sql); q.Next();) {
        QStringList cells;
        for (int i = 0; i < q.ColumnCount(); ++i)
            cells << (q.IsNull(i) ? QStringLiteral("-") : q.Text(i));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// What the load thread does with the rows of a file: tuples into the work table.
inline void UploadRows(TDbConnection& connection, TListData& list, const QStringList& fileColumns,
                       const QList<QStringList>& rows)
{
    list.PrepareColumns();
    MemoryCursor cursor(fileColumns, rows);
    QStringList tuples;
    while (cursor.Next()) {
        const QString tuple = list.BuildValuesTuple(cursor);
        if (!tuple.isEmpty())
            tuples << QLatin1Char('(') + tuple + QLatin1Char(')');
    }
    if (!tuples.isEmpty())
        connection.Execute(QStringLiteral("INSERT INTO ") + list.GetTempTableName() + QStringLiteral(" (") +
                           list.BuildInsertColumnList() + QStringLiteral(") VALUES ") +
                           tuples.join(QStringLiteral(", ")));
}

// The merge in the load transaction, then commit; the work table goes as a closed
// session's does.
inline void MergeAndCommit(TDbConnection& connection, TListData& list, const TServOpsHooks& hooks = {})
{
    connection.BeginTransaction();
    list.PrepareServOps();
    list.ServOps.Run(connection, hooks);
    connection.Commit();
    connection.Execute(QStringLiteral("DROP TABLE ") + list.GetTempTableName());
}

// The operations as "kind caption | statement", or without the statement.
inline QStringList OperationTexts(const TServOps& ops, bool withStatements = true)
{
    QStringList texts;
    for (qsizetype i = 0; i < ops.Count(); ++i) {
        const TServOp& op = ops.Item(i);
        texts << QString::number(op.Kind) + QLatin1Char(' ') + op.Caption +
                     (withStatements ? QStringLiteral(" | ") + op.Sql : QString());
    }
    return texts;
}

}  // namespace velmar::test
