/*
 * Writes a minimal single-sheet .xlsx workbook for tests. WriteXlsxBook pulls rows from a callback
 * and writes their XML row by row into a temporary sheet file, and optionally into a
 * shared-strings file. It then zips those files, together with fixed package parts, into the
 * workbook through libzip. WriteXlsxTable and WriteXlsxRows only supply row callbacks and a
 * dimension for it.
 */
#include "xlsxbook.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <zip.h>

#include <stdexcept>
#include <string>

namespace velmar::test {

namespace {

// Produces bijective base-26 column letters: 0 gives A, 25 gives Z and 26 gives AA. For 27, n
// starts at 28 and (28-1)%26 is 1, which gives B; then n becomes 1, whose letter A is prepended,
// giving AB.
QString ColumnName(int index)
{
    QString name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// A cell; with strings open, its text goes there as the next shared string.
QString Cell(int column, qint64 row, const QString& text, QFile* strings, qint64* stringCount)
{
    // Only plain integers, or decimals with digits on both sides of the point, become numeric
    // cells. For example, -12 and 3.5 do, while 1e5, .5 and +1 stay text.
    static const QRegularExpression number(QStringLiteral("\\A-?[0-9]+(\\.[0-9]+)?\\z"));
    const QString ref = ColumnName(column) + QString::number(row);
    if (number.match(text).hasMatch())
        return QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, text);
    // The shared-string index is the running count, so the nth string written gets index n-1. That
    // matches its position in the sst file.
    if (strings) {
        strings->write(QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(text.toHtmlEscaped()).toUtf8());
        return QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg((*stringCount)++);
    }
    // Without shared strings, the text is stored inline in the cell itself.
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>")
        .arg(ref, text.toHtmlEscaped());
}

}  // namespace

// nextRow fills cells for one row and returns false when there are no more. Rows are numbered from
// 1. The dimension element is written only when the dimension is not empty.
void WriteXlsxBook(const QString& path, const QString& sheetName,
                   const std::function<bool(QStringList& cells)>& nextRow, const QString& dimension,
                   bool sharedStrings)
{
    QTemporaryFile sheet;
    QTemporaryFile strings;
    // Both temporary files are removed when they go out of scope, which is after zip_close has
    // read them.
    if (!sheet.open() || (sharedStrings && !strings.open()))
        throw std::runtime_error("cannot write the sheet");
    if (sharedStrings)
        strings.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    qint64 stringCount = 0;
    sheet.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    if (!dimension.isEmpty())
        sheet.write(QStringLiteral("<dimension ref=\"%1\"/>").arg(dimension).toUtf8());
    sheet.write("<sheetData>");
    QStringList cells;
    // Row numbers start at 1. cells is cleared after each row, so the callback may either append
    // to it or assign it.
    for (qint64 row = 1; nextRow(cells); ++row) {
        QString xml = QStringLiteral("<row r=\"%1\">").arg(row);
        for (int c = 0; c < cells.size(); ++c)
            xml += Cell(c, row, cells[c], sharedStrings ? &strings : nullptr, &stringCount);
        sheet.write((xml + QStringLiteral("</row>")).toUtf8());
        cells.clear();
    }
    sheet.write("</sheetData></worksheet>");
    sheet.flush();
    if (sharedStrings) {
        strings.write("</sst>");
        strings.flush();
    }

    // The sheet name is HTML-escaped because it lands inside an XML attribute.
    const std::string workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"" +
        sheetName.toHtmlEscaped().toStdString() + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::pair<const char*, std::string> parts[] = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
         "PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/>" +
             std::string(sharedStrings ? "<Relationship Id=\"rId2\" "
                                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                         "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                       : "") +
             "</Relationships>"},
    };
    // The old file is removed, and ZIP_TRUNCATE is also set, so nothing from an older file at this
    // path ends up in the new archive.
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("cannot create the workbook");
    for (const auto& [name, content] : parts)
        zip_file_add(zip, name, zip_source_buffer(zip, content.data(), content.size(), 0), ZIP_FL_ENC_UTF_8);
    // File sources are read only at zip_close, by which time both files have been flushed.
    zip_file_add(zip, "xl/worksheets/sheet1.xml", zip_source_file(zip, QFile::encodeName(sheet.fileName()).constData(), 0, 0),
                 ZIP_FL_ENC_UTF_8);
    if (sharedStrings)
        zip_file_add(zip, "xl/sharedStrings.xml",
                     zip_source_file(zip, QFile::encodeName(strings.fileName()).constData(), 0, 0), ZIP_FL_ENC_UTF_8);
    // The archive is actually written here; a failure throws.
    if (zip_close(zip) != 0)
        throw std::runtime_error("cannot write the workbook");
}

// Writes the header as row 1 and then row(1) through row(rows). For example, 3 header columns and
// 10 rows give the dimension A1:C11.
void WriteXlsxTable(const QString& path, const QString& sheetName, const QStringList& header, int rows,
                    const std::function<QStringList(int)>& row)
{
    int next = 0;
    const QString lastColumn(QChar(char16_t(u'A' + header.size() - 1)));
    WriteXlsxBook(
        path, sheetName,
        [&](QStringList& cells) {
            // next runs from 0 to rows: 0 is the header and 1 through rows are data, so rows+1
            // rows are written in all.
            if (next > rows)
                return false;
            cells = next == 0 ? header : row(next);
            ++next;
            return true;
        },
        QStringLiteral("A1:%1%2").arg(lastColumn).arg(rows + 1));
}

// Writes the given rows exactly as they stand. The dimension is passed through, and an empty one
// writes none.
void WriteXlsxRows(const QString& path, const QString& sheetName, const QList<QStringList>& rows,
                   const QString& dimension)
{
    qsizetype next = 0;
    WriteXlsxBook(
        path, sheetName,
        [&](QStringList& cells) {
            if (next == rows.size())
                return false;
            cells = rows[next++];
            return true;
        },
        dimension);
}

}  // namespace velmar::test
