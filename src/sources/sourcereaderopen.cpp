/*
 * Turns a provider connection string into the reader for its format. ParseConnectionString splits
 * the string into provider, data source and extended properties; Open picks the reader by how the
 * properties start, and for a workbook by the first bytes of the file. A string it cannot split,
 * or properties it does not know, end in TSourceError.
 */
#include "sources/sourcereaderopen.h"

#include "sources/textreader.h"
#include "sources/xlsreader.h"
#include "sources/xlsxreader.h"

#include <QFile>

namespace velmar {

namespace {

const QLatin1String kProvider("Provider=");
const QLatin1String kDataSource(";Data Source=");
const QLatin1String kProperties(";Extended Properties=");
const QLatin1String kPersist(";Persist Security Info=False;");

QString Unquoted(QString value)
{
    // Trims, then strips one pair of matching outer quotes: "Excel 8.0;HDR=NO" in double quotes
    // becomes Excel 8.0;HDR=NO, while a quote at one end only stays.
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// The first bytes of a workbook tell its real format, whatever its extension says: a
// zip package is an Excel 2007 book, a compound file an Excel 97-2003 one (or an
// encrypted 2007 book, which the older reader recognises and refuses).
enum class TWorkbookFormat { Zip, Compound, Unknown };

TWorkbookFormat SniffWorkbook(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened, or is shorter than eight bytes, gives Unknown and leaves the
    // choice to the extended properties.
    if (!file.open(QIODevice::ReadOnly))
        return TWorkbookFormat::Unknown;
    const QByteArray head = file.read(8);
    if (head.startsWith("PK\x03\x04"))
        return TWorkbookFormat::Zip;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return TWorkbookFormat::Compound;
    return TWorkbookFormat::Unknown;
}

}  // namespace

TConnectionStringParts ParseConnectionString(const QString& connectionString)
{
    QString rest = connectionString.trimmed();
    if (rest.endsWith(kPersist, Qt::CaseInsensitive))
        rest.chop(kPersist.size());
    const qsizetype dataSource = rest.indexOf(kDataSource, 0, Qt::CaseInsensitive);
    // The data source starts at the first ";Data Source=" and the properties at the last
    // ";Extended Properties=", so a path holding either text still parses. The data source is kept
    // as it stands, untrimmed.
    const qsizetype properties = rest.lastIndexOf(kProperties, -1, Qt::CaseInsensitive);
    if (!rest.startsWith(kProvider, Qt::CaseInsensitive) || dataSource < 0 || properties < dataSource)
        throw TSourceError(QStringLiteral("Неверная строка подключения к файлу: ") + connectionString);
    TConnectionStringParts parts;
    parts.provider = rest.mid(kProvider.size(), dataSource - kProvider.size()).trimmed();
    parts.dataSource = rest.mid(dataSource + kDataSource.size(), properties - dataSource - kDataSource.size());
    parts.extendedProperties = Unquoted(rest.mid(properties + kProperties.size()));
    return parts;
}

std::unique_ptr<TSourceReader> TSourceReader::Open(const QString& connectionString)
{
    const TConnectionStringParts parts = ParseConnectionString(connectionString);
    const QString& properties = parts.extendedProperties;
    const auto startsWith = [&](const char* kind) {
        return properties.startsWith(QLatin1String(kind), Qt::CaseInsensitive);
    };
    // The file's first bytes outrank the version the properties name, so a book under the other
    // format's extension still gets the right reader; only an unrecognised head falls back to the
    // version.
    if (startsWith("Excel 12.0") || startsWith("Excel 8.0")) {
        switch (SniffWorkbook(parts.dataSource)) {
        case TWorkbookFormat::Zip:
            return std::make_unique<TXlsxReader>(parts.dataSource);
        case TWorkbookFormat::Compound:
            return std::make_unique<TXlsReader>(parts.dataSource);
        case TWorkbookFormat::Unknown:
            break;
        }
        if (startsWith("Excel 12.0"))
            return std::make_unique<TXlsxReader>(parts.dataSource);
        return std::make_unique<TXlsReader>(parts.dataSource);
    }
    if (startsWith("text"))
        return std::make_unique<TTextReader>(parts.dataSource);
    if (startsWith("dBASE"))
        return OpenDbfSource(parts.dataSource);
    // Empty properties, once the text and dBASE checks have failed, mean an Access database.
    if (properties.isEmpty())
        return OpenAccessSource(parts.dataSource);
    throw TSourceError(QStringLiteral("Неизвестный тип источника данных: ") + properties);
}

}  // namespace velmar
