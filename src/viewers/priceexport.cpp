/*
 * Turns the export template into a statement and streams that statement's result into a
 * tab-separated Windows-1251 file. PrepareExportStatement reads the template from the data
 * directory, fills its placeholders with the operator's choice and keeps a copy in the state log.
 * TPriceExport::Run then executes the statement through a TTextCursor and writes a header line of
 * column names, followed by one line per row.
 */
#include "viewers/priceexport.h"

#include "base/codepage.h"
#include "base/error.h"
#include "base/programdirs.h"
#include "viewers/textcursor.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace velmar {

using namespace Qt::StringLiterals;

QString FillExportTemplate(QString sql, const TExportChoice& choice, const QString& shopBase)
{
    QStringList providers;
    for (const qint64 id : choice.providers)
        providers << QString::number(id);
    // Ids 3 and 7 give "3, 7"; an empty provider list replaces the placeholder with nothing.
    sql.replace(u"$PROVIDERS$"_s, providers.join(u", "_s));
    sql.replace(u"$CATEGORY_ID$"_s, choice.categoryId);
    sql.replace(u"$IMDB$"_s, shopBase);
    sql.replace(u"$STC_ID$"_s, choice.stockId);
    sql.replace(u"$CURRENCY_ID$"_s, choice.currencyId);
    return sql;
}

QByteArray ExportLine(const QStringList& values)
{
    QByteArray line;
    for (const QString& value : values) {
        // Every value, the last one included, is followed by a TAB, so ("a", "b") gives
        // "a\tb\t\n".
        line += ToCp1251(value);
        line += '\t';
    }
    line += '\n';
    return line;
}

TPriceExport::TResult TPriceExport::Run()
{
    rows_ = 0;
    TTextCursor cursor;
    cursor.Open(connectionString);
    cursor.Execute(sql);
    QStringList values;
    // The first row is fetched before the file is opened, so a result without rows creates no file
    // and leaves an earlier one untouched.
    if (!cursor.Next(values))
        return TResult::Empty;

    // QSaveFile writes to a temporary file and replaces path only on commit. A throw before the
    // commit leaves that temporary uncommitted, and QSaveFile discards it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TError(u"Не могу создать файл "_s + path + u": "_s + file.errorString());
    const auto write = [&file, this](const QByteArray& line) {
        if (file.write(line) != line.size())
            throw TError(u"Не могу записать файл "_s + path + u": "_s + file.errorString());
    };
    // The header line holds the column names the cursor took from the result.
    write(ExportLine(cursor.ColumnNames()));
    do {
        if (rows_ % 100 == 0 && progress)
            progress(rows_);
        write(ExportLine(values));
        // rows_ counts data lines only, so afterwards it equals the number of rows written,
        // without the header.
        ++rows_;
    } while (cursor.Next(values));
    cursor.Close();
    if (!file.commit())
        throw TError(u"Не могу записать файл "_s + path + u": "_s + file.errorString());
    return TResult::Written;
}

QString ExportTemplatePath()
{
    return ProgramDirs().DataFile(u"exportpricelist.sql"_s);
}

QString ExportStatementLogPath()
{
    return ProgramDirs().state + u"/exportpricelist_sql.log"_s;
}

QString ReadExportTemplate()
{
    const QString path = ExportTemplatePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TError(u"Не могу открыть файл "_s + path + u": "_s + file.errorString());
    return DecodeTextFile(file.readAll());
}

void WriteExportStatementLog(const QString& sql)
{
    QSaveFile file(ExportStatementLogPath());
    // A log that cannot be opened is skipped without an error; the export does not depend on it.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(ToCp1251(sql));
        file.commit();
    }
}

QString PrepareExportStatement(const TExportChoice& choice, const QString& shopBase)
{
    // The template is read again on every call, so edits to the file apply to the next export.
    const QString sql = FillExportTemplate(ReadExportTemplate(), choice, shopBase);
    WriteExportStatementLog(sql);
    return sql;
}

}  // namespace velmar
