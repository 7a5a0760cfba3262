#pragma once

#include "columns/headersignature.h"
#include "columns/selcols.h"
#include "loading/loadfigures.h"
#include "loading/servops.h"
#include "sources/filedata.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmar {

class TDbConnection;
class TListRecord;
class TSourceCursor;

// The base of every list loader. A loader stands for one list record and its data file:
// it knows the source table and the rows to skip, owns the column set and the server
// operations, creates the work table, turns source rows into insert tuples and answers
// the checks of the load. The kinds fill in the columns, the merge and their own checks.
class TListData {
public:
    // The record is the caller's and outlives the loader; the file data is the loader's.
    TListData(TListRecord* listRecord, std::unique_ptr<TFileData> fileData);
    virtual ~TListData();
    TListData(const TListData&) = delete;
    TListData& operator=(const TListData&) = delete;

    int ListId = 0;
    int SessionId = 0;
    // Views of the main window that show data of this list; refreshed with the record.
    QList<std::function<void()>> ServerDataSets;
    QList<TSelCol*> InsertColumns;
    TListRecord* ListRecord;
    std::unique_ptr<TFileData> FileData;
    QString TableName;
    int SkipRows = 0;
    QString PostTemplate;
    TSelCols Columns;
    TServOps ServOps;

    virtual void LoadSettings();
    virtual void SaveSettings();
    virtual QString GetSelectSql() const;
    virtual QString GetCountSql() const;
    // Creates the work table, or completes the one a resumed load finds (columns added
    // since it was made), before the load's transaction begins: nothing a later step needs
    // of the table is added inside the transaction.
    virtual void CreateTempTable(TDbConnection& connection);
    struct TWorkColumn {
        QString name;
        QString type;
    };
    // The work table's columns and keys as CREATE TABLE declares them.
    virtual QList<TWorkColumn> WorkColumns() const;
    virtual QStringList WorkKeys() const;
    virtual int AddServOps();
    int PrepareServOps();
    virtual int GetListId(bool forUpdate) const;
    virtual QString GetListTableName() const = 0;
    virtual QString GetClassName() const;
    // The kind's template folder, relative to the program's data directories.
    virtual QString GetTemplatesDir() const;
    // The post-load template of that name: the first data directory's that has it.
    QString TemplatePath(const QString& name) const;
    // The names of the kind's post-load templates ("*.sql") in every data directory.
    QStringList TemplateNames() const;
    virtual bool HasLoadedFileDate() const;
    virtual bool IsProducerCountSuspicious(TDbConnection& connection) = 0;
    virtual void PrepareColumns();

    QString GetTempTableName() const;
    static QString GetListIdFieldName(const QString& listTable);
    QString GetListIdFieldName() const { return GetListIdFieldName(GetListTableName()); }
    QString GetTableDisplayName() const;
    std::optional<TTableNames> FillTableNames() const;
    void RefreshListRecord(TDbConnection& connection);

    QStringList InsertColumnNames() const;
    QString BuildInsertColumnList() const;
    // Every mapped file column is in the file (after PrepareColumns); throws
    // "В файле нет столбца ..." for the first one that is not. Before the end of the file
    // a positional column (F5) may still be missing: a workbook may record fewer columns
    // than its rows hold, and its list widens when a wider row comes.
    void CheckFileColumns(const TSourceCursor& cursor, bool wholeFileRead = false) const;
    // Mapping field -> file column of every column mapped to the file.
    QHash<QString, QString> MappedFileColumns() const;
    // The file's header as the mapping dialog showed it when OK was pressed: stored with
    // the list; none when the dialog could not read the file.
    std::optional<THeaderSignature> MappedHeader;
    // Whether the loads compare the file's header, as the mapping dialog set it; none when
    // the dialog was not shown.
    std::optional<bool> HeaderCompared;
    // The guard limits chosen in the mapping dialog, stored with the list; none: untouched.
    std::optional<TListGuard> Guard;
    // The row's values as SQL literals, one per insert column; false when the row is to
    // be skipped.
    bool BuildValues(const TSourceCursor& row, QStringList& values);
    // The column whose empty cell made BuildValues skip the last row it skipped.
    const TSelCol* SkippedBy() const { return skippedBy_; }
    // The row's tuple without parentheses; empty when the row is to be skipped.
    QString BuildValuesTuple(const TSourceCursor& row);
    // For each insert column, the divisor of its numbers (empty when stored as read).
    QStringList InsertColumnDivisors() const;
    bool CountDistinctCheck(TDbConnection& connection, const TSelCol* a, const TSelCol* b) const;

    // The list replaces positions of its own (a price list): the load counts them and checks
    // the file's prices against the stored ones. Updates and the other kinds do not.
    virtual bool ReplacesOwnPositions() const { return false; }
    // What the mapping leaves out that the operator should know of before loading, though
    // the load may go on without it; empty when nothing.
    virtual QString MappingWarning() const { return QString(); }
    // The checks of the load, on the main connection.
    qint64 CountPriceRawPositions(TDbConnection& connection) const;
    qint64 CountLoadedPositions(TDbConnection& connection) const;
    qint64 CountExistingPositions(TDbConnection& connection) const;
    qint64 CountNullPrices(TDbConnection& connection) const;
    double GetAveragePriceChange(TDbConnection& connection) const;
    // What the merge changed, counted in the load's transaction after it (a price list's
    // positions against those it kept before replacing them); nothing by default.
    virtual void CountChanges(TDbConnection& connection, TLoadFigures& figures) const;

protected:
    // "SQLTemplates", where each kind has its folder.
    static QString TemplatesRoot();

private:
    static bool IsInsertColumn(const TSelCol& col);
    const TSelCol* skippedBy_ = nullptr;
    // The producer part of the position checks: the constant's name or the work-table column.
    QString ProducerExpression(const TSelCol& producer) const;
    qint64 LoggedCount(TDbConnection& connection, const QString& sql, const QString& caption,
                       const QString& resultLine) const;
};

}  // namespace velmar
