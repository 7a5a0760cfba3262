#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace velmar {

// The operator's choices for an export of prices.
struct TExportChoice {
    QList<qint64> providers;
    QString categoryId;
    QString stockId;
    QString currencyId;
};

// The template with its placeholders replaced, in the order "$PROVIDERS$",
// "$CATEGORY_ID$", "$IMDB$", "$STC_ID$", "$CURRENCY_ID$".
QString FillExportTemplate(QString sql, const TExportChoice& choice, const QString& shopBase);

// One line of the export file: every value followed by TAB, then LF; Windows-1251.
QByteArray ExportLine(const QStringList& values);

// Streams the result of one statement, read on a read-only connection of its own to the
// session's server and database, into a file. The file is written beside its place
// and put there only when every row is written: a failure leaves an older file as it was.
class TPriceExport {
public:
    enum class TResult { Written, Empty };

    QString connectionString;
    QString sql;
    QString path;
    // Called before rows 0, 100, 200 ... with the number of rows written.
    std::function<void(qint64 rows)> progress;

    // Throws TError (the file) or TDbError (the statement).
    TResult Run();
    qint64 Rows() const { return rows_; }

private:
    qint64 rows_ = 0;
};

// Where the export's template and its statement log are.
QString ExportTemplatePath();
QString ExportStatementLogPath();
// Reads the template; throws TError when it cannot.
QString ReadExportTemplate();
// Writes the filled statement to the statement log (replacing the last one).
void WriteExportStatementLog(const QString& sql);
// The template read, filled with the choice and written to the statement log; throws
// TError when the template cannot be read.
QString PrepareExportStatement(const TExportChoice& choice, const QString& shopBase);

}  // namespace velmar
