// velmar-dump: what the loader would read from a supplier file, for people and scripts.
#include "base/appglobals.h"
#include "base/error.h"
#include "sources/filedata.h"
#include "sources/sourcereader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using namespace velmar;

namespace {

// Printed to stderr by Usage for any argument line it cannot accept. The escapes it lists are the
// ones Escaped writes.
const char kUsage[] =
    "usage: velmar-dump FILE [--table T] [--rows N] [--tables]\n"
    "  Prints the table T of FILE (the first table by default) as the loader reads it:\n"
    "  the column names, then up to N rows, tab-separated, in UTF-8. In a cell a backslash,\n"
    "  tab, line feed and carriage return are written \\\\, \\t, \\n and \\r.\n"
    "  --tables prints the table names instead, one a line.\n";

// Most cells hold none of the four characters: those are written as they are.
QString Escaped(const QString& cell)
{
    // These four characters would break the line-per-row, tab-per-cell layout. The backslash is
    // among them so that its own escape cannot be mistaken for the others.
    const auto special = [](QChar c) {
        return c == u'\\' || c == u'\t' || c == u'\n' || c == u'\r';
    };
    // Fast path: a cell with none of them is returned as it is, without building a copy.
    if (std::none_of(cell.cbegin(), cell.cend(), special))
        return cell;
    QString out;
    // Each special character grows the text by one, so eight spare places cover eight of them. For
    // example, a 20-character cell reserves 28.
    out.reserve(cell.size() + 8);
    for (const QChar c : cell) {
        // A cell holding a, tab, b is written as a\tb. One holding a, backslash, t, b becomes
        // a\\tb, so the two stay apart when read back.
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Returns 2 so that callers can write return Usage(). This keeps bad arguments apart from status
// 1, which main uses when the file cannot be read.
int Usage()
{
    QTextStream(stderr) << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString file;
    QString table;
    // -1 means no limit; --rows 0 prints only the header line.
    qint64 rows = -1;
    bool listTables = false;
    // --table and --rows take the next argument. Given last, they fall to the "--" branch and end
    // in Usage, as does a second FILE.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--tables")) {
            listTables = true;
        } else if (a == QLatin1String("--table") && i + 1 < args.size()) {
            table = args[++i];
        } else if (a == QLatin1String("--rows") && i + 1 < args.size()) {
            bool ok = false;
            // Text that is no number, or is out of the 64-bit range, fails toLongLong. Negative
            // counts are refused too, so -1 keeps meaning no limit.
            rows = args[++i].toLongLong(&ok);
            if (!ok || rows < 0)
                return Usage();
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return Usage();
        } else {
            file = a;
        }
    }
    if (file.isEmpty())
        return Usage();

    // The working copies go to a directory of this run only.
    QTemporaryDir tmp;
    // QTemporaryDir removes the directory and its contents when tmp goes out of scope at the end
    // of main.
    if (!tmp.isValid()) {
        QTextStream(stderr) << "velmar-dump: " << tmp.errorString() << '\n';
        return 1;
    }
    // Set before the file is opened, so the reader's working copies are made inside tmp.
    App().TmpDir = tmp.path() + QLatin1Char('/');

    QTextStream out(stdout);
    // Cells are written as UTF-8 whatever the locale, as the usage text promises.
    out.setEncoding(QStringConverter::Utf8);
    const TFileData data(QFileInfo(file).absoluteFilePath(), QVariant());
    try {
        const QString connection = data.GetConnectionString(false);
        if (connection.isEmpty())
            return 1;  // the naming rule's message is already out
        const auto reader = TSourceReader::Open(connection);
        const QStringList tables = reader->TableNames();
        // --tables wins: --table and --rows are then ignored.
        if (listTables) {
            for (const QString& t : tables)
                out << t << '\n';
            return 0;
        }
        if (table.isEmpty()) {
            // Without --table the first name TableNames returns is dumped. A file with no tables
            // goes to the handler below as a source error.
            if (tables.isEmpty())
                throw TSourceError(QStringLiteral("В файле нет таблиц."));
            table = tables.front();
        }
        const auto cursor = reader->Query(QStringLiteral("SELECT * FROM [") + table + QLatin1Char(']'));
        // The header line is written even when the table has no rows. Column names are not
        // escaped.
        out << cursor->ColumnNames().join(QLatin1Char('\t')) << '\n';
        // The limit is checked before Next, so once N rows are printed no further row is read.
        // With --rows 0, no row is read at all.
        for (qint64 n = 0; (rows < 0 || n < rows) && cursor->Next(); ++n) {
            const int columns = static_cast<int>(cursor->ColumnNames().size());
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    out << '\t';
                out << Escaped(cursor->Value(c));
            }
            out << '\n';
        }
    } catch (const TError& e) {
        // Flushing stdout first puts the rows already printed ahead of the error message when both
        // streams share one terminal.
        out.flush();
        QTextStream(stderr) << "velmar-dump: " << data.OperatorsFile(e.Message()) << '\n';
        return 1;
    }
    return 0;
}
