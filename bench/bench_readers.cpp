// Reading a large price list through the reader layer: rows/s, cells/s and peak memory
// of the csv and xlsx readers, against a bare libzip + expat pass over the same xlsx
// (the floor of a streaming design) and, when installed, xlsx2csv and LibreOffice; and
// of the .xls reader (at most 65,536 rows, the format's limit) against a bare pass over
// the records of the same book; and what the xlsx reader makes of hostile books whose few
// megabytes unpack to half a gigabyte of shared strings (refused, or read, and the memory
// it took). Each measurement runs in a process of its own, so that its peak memory is its
// own.
//
//   bench_readers [ROWS...] [hostile]     (default: 100000 1000000 hostile)

#include "sources/compoundfile.h"
#include "sources/textreader.h"
#include "sources/xlsreader.h"
#include "sources/xlsxreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <expat.h>
#include <sys/resource.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace velmar;

namespace {

// Matches the ten fields MakeRow returns; the xlsx dimension hard-codes J as the last column and
// ColumnLetter only spells single letters, so a change here must be made there too.
constexpr int kColumns = 10;

QTextStream& Out()
{
    // One stream on stdout, used both by the parent's report and by each child's single result
    // line; the parent flushes it before each long child run so the lines appear as they are
    // measured.
    static QTextStream out(stdout);
    return out;
}

long PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, hence the division: 524288 KB gives 512 MB.
    return usage.ru_maxrss / 1024;
}

// The name is picked by i % 8 and the brand by (i / 8) % 8, so a brand holds for eight rows and
// name and brand pairs repeat every 64 rows; the "№i" suffix keeps each name unique.
const char* const kNames[] = {"Фильтр масляный", "Колодки тормозные передние", "Свеча зажигания",
                              "Ремень ГРМ", "Амортизатор задний газовый", "Датчик кислородный",
                              "Подшипник ступицы", "Насос водяной"};
const char* const kBrands[] = {"BOSCH", "MANN-FILTER", "NGK", "GATES", "KYB", "DENSO", "SKF", "LUK"};

// One row of the price list: code, name, brand, price, quantity, EAN, weight, group,
// delivery days, note. Names are unique; numbers mix integers, fractions and long codes.
QStringList MakeRow(qint64 i)
{
    // For i = 123: "A26-123", "Ремень ГРМ №123", "LUK", price 10 + 4551 / 100.0 = "55.51", qty
    // "123", EAN "4600000000123", weight "0.123", "Группа 3", days "12", and since 123 % 3 == 0
    // the note "под заказ"; other rows leave the note empty.
    return {QStringLiteral("A%1-%2").arg(i % 97).arg(i),
            QString::fromUtf8(kNames[i % 8]) + QStringLiteral(" №%1").arg(i),
            QString::fromUtf8(kBrands[(i / 8) % 8]),
            QString::number(10 + (i * 37) % 100000 / 100.0, 'f', 2),
            QString::number(i % 250),
            QString::number(4600000000000LL + i),
            QString::number((i % 5000) / 1000.0),
            QStringLiteral("Группа %1").arg(i % 40),
            QString::number(1 + i % 14),
            (i % 3) ? QString() : QStringLiteral("под заказ")};
}

bool IsNumber(const QString& s)
{
    bool ok = false;
    s.toDouble(&ok);
    return ok && !s.isEmpty();
}

QString XmlEscaped(QString s)
{
    // Only & and < are replaced, which is enough for element text, where > and quotes may stand;
    // the result is used only as element text.
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return s;
}

QString ColumnLetter(int c)
{
    // A single letter counted from 'A', so it is right only for c below 26.
    return QString(QChar(u'A' + c));
}

void WriteCsv(const QString& directory, qint64 rows)
{
    QFile f(directory + QStringLiteral("/prices.csv"));
    f.open(QIODevice::WriteOnly);
    // Cyrillic names, groups and notes become one byte a character in windows-1251; fields never
    // hold ';', so nothing is quoted.
    QStringEncoder cp1251("windows-1251");
    QByteArray block = "code;name;brand;price;qty;ean;weight;group;days;note\r\n";
    for (qint64 i = 0; i < rows; ++i) {
        QStringList row = MakeRow(i);
        // Only the price, column 3, gets a decimal comma; the weight keeps its point, e.g.
        // "0.123".
        row[3].replace(QLatin1Char('.'), QLatin1Char(','));
        block += cp1251.encode(row.join(QLatin1Char(';'))) + "\r\n";
        // Flushing past 1 MiB keeps the writer's memory flat whatever the row count.
        if (block.size() > (1 << 20)) {
            f.write(block);
            block.clear();
        }
    }
    f.write(block);
    // schema.ini beside the csv gives the delimiter and says the first line holds column names;
    // main opens the reader on this directory and reads the table "prices.csv".
    QFile ini(directory + QStringLiteral("/schema.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[prices.csv]\r\nFormat=Delimited(;)\r\nColNameHeader=True\r\n");
}

// A book of one sheet from the files of its sheet and shared-string parts, which libzip
// packs from disk as it writes the package.
void PackXlsx(const QString& path, const QString& sheetFile, const QString& stringsFile)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The text is copied into malloc'd memory because libzip reads sources at zip_close, after the
    // temporary QByteArray is gone; the final 1 passed to zip_source_buffer hands that copy to
    // libzip to free.
    const auto addText = [&](const char* name, const QByteArray& text) {
        auto* copy = static_cast<char*>(malloc(static_cast<size_t>(text.size())));
        memcpy(copy, text.constData(), static_cast<size_t>(text.size()));
        zip_file_add(zip, name, zip_source_buffer(zip, copy, static_cast<zip_uint64_t>(text.size()), 1), 0);
    };
    const auto addFile = [&](const char* name, const QString& file) {
        // A file source is read from disk at zip_close, so the named file must still exist until
        // PackXlsx returns.
        zip_file_add(zip, name, zip_source_file(zip, QFile::encodeName(file).constData(), 0, 0), 0);
    };
    // The four fixed parts chain the package to a workbook of one sheet named Sheet1 and that
    // workbook to sheet1.xml and sharedStrings.xml; the readers address that sheet as "Sheet1$".
    addText("[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
            "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
            "PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
            "PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>");
    addText("_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>");
    addText("xl/workbook.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
            "name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    addText("xl/_rels/workbook.xml.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
            "Target=\"sharedStrings.xml\"/></Relationships>");
    addFile("xl/worksheets/sheet1.xml", sheetFile);
    addFile("xl/sharedStrings.xml", stringsFile);
    // All parts are read and compressed here, so the packing holds libzip's buffers rather than
    // whole parts in memory.
    zip_close(zip);
}

// A streaming xlsx writer: the sheet and the shared strings go to files as the rows come,
// then libzip packs them. Every text is a shared string, as spreadsheet programs write.
void WriteXlsx(const QString& path, const QString& scratch, qint64 rows)
{
    QFile sheet(scratch + QStringLiteral("/sheet1.xml"));
    QFile strings(scratch + QStringLiteral("/sharedStrings.xml"));
    sheet.open(QIODevice::WriteOnly);
    strings.open(QIODevice::WriteOnly);
    // The dimension is A1:J followed by the row count, because rows are numbered from 1 and no
    // header row is written.
    sheet.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<dimension ref=\"A1:J" + QByteArray::number(rows) + "\"/><sheetData>");
    // Texts are not deduplicated: each one gets the next index, so three rows give 5 + 4 + 4 = 13
    // strings (only row 0 has a note), and count equals uniqueCount.
    QByteArray stringsBody;
    qint64 stringCount = 0;
    QByteArray block;
    for (qint64 i = 0; i < rows; ++i) {
        const QStringList row = MakeRow(i);
        block += "<row r=\"" + QByteArray::number(i + 1) + "\">";
        for (int c = 0; c < kColumns; ++c) {
            const QString& v = row[c];
            // Empty values get no cell at all, so the note column appears only on every third row.
            if (v.isEmpty())
                continue;
            const QByteArray ref = ColumnLetter(c).toLatin1() + QByteArray::number(i + 1);
            if (IsNumber(v)) {
                // Numbers go inline in <v>; they hold only digits, a point and a sign, so Latin-1
                // is exact.
                block += "<c r=\"" + ref + "\"><v>" + v.toLatin1() + "</v></c>";
            } else {
                // The post-increment gives the first text index 0, matching the position of its
                // <si> in stringsBody, which is appended in the same order.
                block += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(stringCount++) + "</v></c>";
                stringsBody += "<si><t>" + XmlEscaped(v).toUtf8() + "</t></si>";
            }
        }
        block += "</row>";
        // Each buffer is flushed on its own once past 1 MiB.
        if (block.size() > (1 << 20)) {
            sheet.write(block);
            block.clear();
        }
        if (stringsBody.size() > (1 << 20)) {
            strings.write(stringsBody);
            stringsBody.clear();
        }
    }
    sheet.write(block + "</sheetData></worksheet>");
    // The closing tag is written now; the opening tag with the count is put in front below.
    strings.write(stringsBody + "</sst>");
    sheet.close();
    strings.close();

    // The shared strings' header needs their count, known only now.
    QFile whole(strings.fileName() + QStringLiteral(".whole"));
    whole.open(QIODevice::WriteOnly);
    whole.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                QByteArray::number(stringCount) + "\" uniqueCount=\"" + QByteArray::number(stringCount) + "\">");
    // The body is reopened and copied after the header in 1 MiB chunks, never loaded whole.
    strings.open(QIODevice::ReadOnly);
    while (!strings.atEnd())
        whole.write(strings.read(1 << 20));
    whole.close();
    // Only the headerless body is deleted; sheet1.xml and the .whole file stay in scratch until
    // the temporary root goes, since libzip reads them inside PackXlsx.
    strings.remove();
    PackXlsx(path, sheet.fileName(), whole.fileName());
}

// The hostile books: a few megabytes of zip whose shared-string part unpacks to about
// 500 MB (under the size and compression ratio a part may have), either as long ASCII
// strings, one row of the sheet for each, or as 100 million empty items, which cost no
// text but an offset each.
enum class THostile { LongStrings, EmptyItems };

// Each item is 7 + 1700 + 2 + the digits + 9 bytes, about 1724, so 300,000 of them make about 517
// MB.
constexpr qint64 kHostileLongStrings = 300000;
// "<si/>" is 5 bytes, so 100,000,000 items make 500 MB of markup.
constexpr qint64 kHostileEmptyItems = 100000000;

void WriteHostileXlsx(const QString& path, const QString& scratch, THostile kind)
{
    QFile sheet(scratch + QStringLiteral("/sheet1.xml"));
    QFile strings(scratch + QStringLiteral("/sharedStrings.xml"));
    sheet.open(QIODevice::WriteOnly);
    strings.open(QIODevice::WriteOnly);
    const qint64 count = kind == THostile::LongStrings ? kHostileLongStrings : kHostileEmptyItems;
    // The count is known in advance here, so the header goes first and only uniqueCount is given.
    strings.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                  "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\"" +
                  QByteArray::number(count) + "\">");
    sheet.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    // The phrase is 50 characters, and 50 × 34 = 1700, so left keeps the whole repetition; text
    // this repetitive is what lets a few megabytes of zip hold the part.
    const QByteArray text = QByteArray("Filter element, oil, spin-on, for diesel engines; ").repeated(34).left(1700);
    QByteArray stringsBlock;
    QByteArray sheetBlock;
    for (qint64 i = 0; i < count; ++i) {
        if (kind == THostile::EmptyItems) {
            stringsBlock += "<si/>";
        } else {
            const QByteArray n = QByteArray::number(i + 1);
            stringsBlock += "<si><t>" + text + " #" + n + "</t></si>";
            // Row n holds one cell, An, referring to shared string n − 1, so every long string is
            // used by exactly one row.
            sheetBlock += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c></row>";
        }
        if (stringsBlock.size() > (1 << 20)) {
            strings.write(stringsBlock);
            stringsBlock.clear();
        }
        if (sheetBlock.size() > (1 << 20)) {
            sheet.write(sheetBlock);
            sheetBlock.clear();
        }
    }
    if (kind == THostile::EmptyItems)
        sheetBlock = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1</v></c></row>";
    strings.write(stringsBlock + "</sst>");
    sheet.write(sheetBlock + "</sheetData></worksheet>");
    strings.close();
    sheet.close();
    // Packing comes before the removals because libzip reads both files during zip_close inside
    // PackXlsx.
    PackXlsx(path, sheet.fileName(), strings.fileName());
    strings.remove();
    sheet.remove();
}

// A BIFF8 book of the same rows (the header and up to 65,535 of them) as Excel lays it
// out: text in the shared-string table, numbers as NUMBER and RK records, in a compound
// file of 4096-byte sectors (version 4, whose header names enough of its table).
class TXlsWriter {
public:
    // The whole stream is built in memory before writing, unlike the streaming writers, which is
    // why Measure runs this in a child of its own.
    static void Write(const QString& path, qint64 rows)
    {
        TXlsWriter w;
        // 65,535 data rows plus the header at row 0 make 65,536 rows in all.
        rows = qMin<qint64>(rows, 65535);
        QByteArray cells;
        // Each substream opens with a record of id 0x0809 and ends with 0x000A; the sheet's and
        // the globals' versions of the opening record differ only in their second field.
        w.Record(cells, 0x0809, Pack<quint16>({0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 0, 6, 0}));
        // The bounds written are rows + 1 rows and kColumns columns, counting the header row.
        w.Record(cells, 0x0200, Pack<quint32>({0, quint32(rows + 1)}) + Pack<quint16>({0, kColumns, 0}));
        const QStringList header = {QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("brand"),
                                    QStringLiteral("price"), QStringLiteral("qty"), QStringLiteral("ean"),
                                    QStringLiteral("weight"), QStringLiteral("group"), QStringLiteral("days"),
                                    QStringLiteral("note")};
        // Row 0 is never stored as a number (see Row), so every header text goes to the shared
        // strings.
        w.Row(cells, 0, header);
        for (qint64 i = 0; i < rows; ++i)
            w.Row(cells, quint16(i + 1), MakeRow(i));
        w.Record(cells, 0x000A, QByteArray());

        // The globals are built after the cells because Row fills strings_ as it goes, so the
        // shared-string table is complete only now.
        QByteArray globals;
        w.Record(globals, 0x0809, Pack<quint16>({0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 0, 6, 0}));
        w.Record(globals, 0x0042, Pack<quint16>({1200}));
        for (int i = 0; i < 16; ++i)
            w.Record(globals, 0x00E0, Pack<quint16>({0, 0, quint16(i < 15 ? 0xFFF5 : 1), 0, 0, 0, 0, 0, 0, 0}));
        // The +4 skips the new record's id and size, landing on its leading 4-byte zero, which is
        // patched once the globals' size is known.
        const qsizetype sheetOffsetAt = globals.size() + 4;
        // The literal is given its length, 10, explicitly because it holds NUL bytes that would
        // otherwise end it.
        w.Record(globals, 0x0085, Pack<quint32>({0}) + QByteArray("\0\0\x06\0Sheet1", 10));
        w.SharedStrings(globals);
        w.Record(globals, 0x000A, QByteArray());
        // Since the stream is globals followed by cells, globals.size() is exactly where the
        // sheet's records begin; the patch has to come after the table and the closing record are
        // appended.
        qToLittleEndian<quint32>(quint32(globals.size()), globals.data() + sheetOffsetAt);
        WriteCompound(path, globals + cells);
    }

private:
    // Writes each value little-endian at the width of T: Pack<quint16>({1, 2}) gives 01 00 02 00.
    template <typename T>
    static QByteArray Pack(std::initializer_list<T> values)
    {
        QByteArray out;
        for (const T v : values) {
            char bytes[sizeof(T)];
            qToLittleEndian<T>(v, bytes);
            out.append(bytes, sizeof(T));
        }
        return out;
    }

    // A record is a 2-byte id, a 2-byte data size and the data; the size is cut to 16 bits, so
    // callers keep data short, as SharedStrings does with its 8224-byte cap.
    static void Record(QByteArray& out, quint16 id, const QByteArray& data)
    {
        out += Pack<quint16>({id, quint16(data.size())}) + data;
    }

    // A BIFF8 string: one byte a character when all are Latin-1.
    static QByteArray String(const QString& text)
    {
        bool narrow = true;
        for (const QChar c : text)
            narrow = narrow && c.unicode() < 0x100;
        QByteArray out = Pack<quint16>({quint16(text.size())});
        if (narrow)
            return out + '\0' + text.toLatin1();
        // The wide form copies the QString's UTF-16 units as they lie in memory.
        return out + '\1' + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

    void Row(QByteArray& out, quint16 row, const QStringList& values)
    {
        for (int c = 0; c < values.size(); ++c) {
            const QString& v = values[c];
            if (v.isEmpty())
                continue;
            // Every cell carries its row, its column and the same third field, 15.
            const QByteArray where = Pack<quint16>({row, quint16(c), 15});
            bool whole = false;
            const qint64 integer = v.toLongLong(&whole);
            bool number = false;
            const double value = v.toDouble(&number);
            // Integers in [-2^29, 2^29) still fit 32 bits after a shift of two, so qty 123 is
            // stored as 123 << 2 | 2 = 494. The EAN 4600000000123 is whole but out of range and
            // falls to the 8-byte double, as does a price like "55.51".
            if (row > 0 && whole && integer >= -(1 << 29) && integer < (1 << 29)) {
                Record(out, 0x027E, where + Pack<quint32>({quint32(integer << 2) | 2}));
            } else if (row > 0 && number) {
                char bytes[8];
                qToLittleEndian<double>(value, bytes);
                Record(out, 0x0203, where + QByteArray(bytes, 8));
            } else {
                // Repeated texts share one index, e.g. every "BOSCH" cell names the same entry,
                // unlike the xlsx writer, which repeats them.
                auto it = index_.find(v);
                if (it == index_.end()) {
                    it = index_.insert(v, quint32(strings_.size()));
                    strings_.push_back(String(v));
                }
                Record(out, 0x00FD, where + Pack<quint32>({*it}));
            }
        }
    }

    // The table in an SST record and CONTINUE records, no string split between two.
    void SharedStrings(QByteArray& out)
    {
        // Both counts are the number of distinct strings, since each appears in strings_ once.
        QByteArray current = Pack<quint32>({quint32(strings_.size()), quint32(strings_.size())});
        quint16 id = 0x00FC;
        for (const QByteArray& s : strings_) {
            // The current record is closed before a string would take it past 8224 bytes, so each
            // string lies whole in one record; the first record uses id 0x00FC and every later one
            // 0x003C.
            if (current.size() + s.size() > 8224) {
                Record(out, id, current);
                id = 0x003C;
                current.clear();
            }
            current += s;
        }
        Record(out, id, current);
    }

    // The file is the header sector, then the FAT sectors, one directory sector and the stream's
    // sectors, numbered from 0 after the header in the order they are written.
    static void WriteCompound(const QString& path, const QByteArray& stream)
    {
        constexpr quint32 kEnd = 0xFFFFFFFE;
        constexpr qint64 kSector = 4096;
        constexpr qint64 kLinks = kSector / 4;
        // Rounded up: a 10,000-byte stream takes 3 sectors.
        const qint64 streamSectors = (stream.size() + kSector - 1) / kSector;
        const qint64 content = streamSectors + 1;  // and one directory sector
        qint64 fatSectors = 1;
        // The FAT must also list its own sectors, 1024 links each: a 1221-sector stream gives
        // content 1222, which one FAT sector cannot hold with itself, and two (2048 ≥ 1224) can.
        while (fatSectors * kLinks < content + fatSectors)
            ++fatSectors;
        // FAT sectors are marked 0xFFFFFFFD, the directory's one-sector chain ends at once, and
        // each stream sector links to the next index; one FAT sector and a 3-sector stream give
        // FD, FE, 3, 4, FE.
        std::vector<quint32> fat(size_t(fatSectors), 0xFFFFFFFD);
        const quint32 directory = quint32(fat.size());
        fat.push_back(kEnd);
        const quint32 first = quint32(fat.size());
        for (qint64 i = 0; i < streamSectors; ++i)
            fat.push_back(i + 1 < streamSectors ? quint32(fat.size() + 1) : kEnd);
        // The rest of the last FAT sector is padded with 0xFFFFFFFF, so the table fills whole
        // sectors.
        fat.resize(size_t(fatSectors * kLinks), 0xFFFFFFFF);
        QByteArray header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        header += QByteArray(16, '\0') + Pack<quint16>({0x3E, 4, 0xFFFE, 12, 6}) + QByteArray(6, '\0');
        header += Pack<quint32>({1, quint32(fatSectors), directory, 0, 4096, kEnd, 0, kEnd, 0});
        // The header lists at most 109 FAT sectors, in order from sector 0; unused slots hold
        // 0xFFFFFFFF.
        for (int i = 0; i < 109; ++i)
            header += Pack<quint32>({i < fatSectors ? quint32(i) : 0xFFFFFFFF});
        // The header is padded out to a whole 4096-byte sector, so sector 0 begins at byte 4096.
        header = header.leftJustified(kSector, '\0');
        // Each entry is 128 bytes: the UTF-16 name padded to 64, its length in bytes with the
        // terminator ("Workbook" gives 18), type and flag, three links, 36 zero bytes, then start,
        // size and a zero.
        const auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
            QByteArray e(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
            e = e.leftJustified(64, '\0');
            e += Pack<quint16>({quint16(name.size() * 2 + 2)}) + char(type) + char(1);
            e += Pack<quint32>({0xFFFFFFFF, 0xFFFFFFFF, child}) + QByteArray(36, '\0');
            return e + Pack<quint32>({start, size, 0});
        };
        // The root has no data of its own and names entry 1, the Workbook stream, as its child.
        QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0) +
                         entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, first, quint32(stream.size()));
        dir = dir.leftJustified(kSector, '\0');
        QByteArray fatBytes;
        for (const quint32 f : fat)
            fatBytes += Pack<quint32>({f});
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The stream is padded to whole sectors so that every chained sector lies complete in the
        // file.
        file.write(header + fatBytes + dir + stream.leftJustified(streamSectors * kSector, '\0'));
    }

    // Encoded strings in index order, appended by Row and written out by SharedStrings.
    std::vector<QByteArray> strings_;
    // Maps each text to its position in strings_.
    QHash<QString, quint32> index_;
};

// Child measurements: each prints "rows cells seconds peakMB".
// Reads every row of the table and prints the figures, the time counted from the clock's start.
void ReadRows(TSourceReader& reader, const QString& table, const QElapsedTimer& t)
{
    // Every value of every row is fetched, so the reader has to produce each cell; only non-empty
    // ones are counted. The timer is the caller's, so what it includes depends on when the caller
    // started it.
    auto cursor = reader.OpenTable(table);
    qint64 rows = 0;
    qint64 cells = 0;
    const int columns = static_cast<int>(cursor->ColumnNames().size());
    while (cursor->Next()) {
        ++rows;
        for (int c = 0; c < columns; ++c)
            cells += !cursor->Value(c).isEmpty();
    }
    // The single line of four fields that RunChild splits on spaces.
    Out() << rows << ' ' << cells << ' ' << t.nsecsElapsed() / 1e9 << ' ' << PeakRssMb() << '\n';
}

int ReadTable(TSourceReader& reader, const QString& table)
{
    QElapsedTimer t;
    // Started only after the caller has constructed the reader, so the opening of the book is left
    // out of this time.
    t.start();
    ReadRows(reader, table, t);
    return 0;
}

// The reader's whole work on a book, the opening with its shared strings included:
// "rows cells seconds peakMB", or "refused seconds peakMB" and the message on a line of
// its own.
int OpenAndReadXlsx(const QString& path)
{
    QElapsedTimer t;
    t.start();
    try {
        // Construction is inside both the timer and the try, so a book refused at opening is
        // caught and timed.
        TXlsxReader reader(path);
        ReadRows(reader, QStringLiteral("Sheet1$"), t);
    } catch (const TSourceError& e) {
        // Three fields, then the message on a line of its own; MeasureHostile reads it in exactly
        // that shape.
        Out() << "refused " << t.nsecsElapsed() / 1e9 << ' ' << PeakRssMb() << '\n' << e.Message() << '\n';
    }
    return 0;
}

// Element starts and text events, summed across both parts.
struct TBareCounts {
    qint64 elements = 0;
    qint64 texts = 0;
};

// The floor: inflate every part and let expat see every event, doing nothing with them.
int BarePass(const QString& path)
{
    QElapsedTimer t;
    t.start();
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    TBareCounts counts;
    // Shared strings first, then the sheet, each with a fresh parser but the same counts.
    for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
        zip_file_t* f = zip_fopen(zip, part, 0);
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, &counts);
        XML_SetElementHandler(
            p, [](void* c, const char*, const char**) { ++static_cast<TBareCounts*>(c)->elements; },
            [](void*, const char*) {});
        XML_SetCharacterDataHandler(p, [](void* c, const char*, int) { ++static_cast<TBareCounts*>(c)->texts; });
        for (;;) {
            // zip_fread inflates straight into expat's own 64 KiB buffer, so no extra copy is
            // made; a count of zero or below ends the part with a final parse call.
            void* buffer = XML_GetBuffer(p, 1 << 16);
            const zip_int64_t n = zip_fread(f, buffer, 1 << 16);
            XML_ParseBuffer(p, static_cast<int>(n), n <= 0);
            if (n <= 0)
                break;
        }
        XML_ParserFree(p);
        zip_fclose(f);
    }
    // Opened read-only, so the archive is discarded rather than closed.
    zip_discard(zip);
    // Elements and text events take the places of rows and cells, so RunChild can parse the line
    // unchanged.
    Out() << counts.elements << ' ' << counts.texts << ' ' << t.nsecsElapsed() / 1e9 << ' ' << PeakRssMb() << '\n';
    return 0;
}

// The floor of the .xls reader: the book's stream read through the compound file and
// cut into records, nothing done with them.
int BareXlsPass(const QString& path)
{
    QElapsedTimer t;
    t.start();
    TCompoundFile file(path);
    auto stream = file.OpenStream(QStringLiteral("Workbook"));
    // Without a Workbook stream nothing is printed, and RunChild reports the run as failed.
    if (!stream)
        return 1;
    QByteArray buffer(1 << 16, '\0');
    qint64 records = 0;
    qint64 bytes = 0;
    qsizetype have = 0;
    for (;;) {
        const qint64 n = stream->Read(buffer.data() + have, buffer.size() - have);
        if (n <= 0)
            break;
        have += n;
        qsizetype at = 0;
        // Only whole records are consumed: with 65,536 bytes held and a record at 65,530 whose
        // size is 20, its 24 bytes are not all there, so the loop stops.
        while (have - at >= 4) {
            const qsizetype size = qFromLittleEndian<quint16>(buffer.constData() + at + 2);
            if (have - at < 4 + size)
                break;
            ++records;
            bytes += size;
            at += 4 + size;
        }
        // The partial record is moved to the front, and the next read appends after it.
        std::memmove(buffer.data(), buffer.constData() + at, size_t(have - at));
        have -= at;
    }
    Out() << records << ' ' << bytes << ' ' << t.nsecsElapsed() / 1e9 << ' ' << PeakRssMb() << '\n';
    return 0;
}

struct TResult {
    qint64 rows = 0;
    qint64 cells = 0;
    double seconds = 0;
    long peakMb = 0;
};

TResult RunChild(const QStringList& arguments)
{
    QProcess p;
    // The same binary is started with a child mode, so each measurement gets a process and peak of
    // its own.
    p.start(QCoreApplication::applicationFilePath(), arguments);
    p.waitForFinished(-1);
    // Split on spaces only, so the trailing newline stays on the last field until trimmed below.
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '));
    // Fewer than four fields means the child printed nothing usable; zeros are returned after its
    // arguments and stderr are shown.
    if (f.size() < 4) {
        Out() << "  failed: " << arguments.join(QLatin1Char(' ')) << ' ' << p.readAllStandardError() << '\n';
        return {};
    }
    return {f[0].toLongLong(), f[1].toLongLong(), f[2].toDouble(), f[3].trimmed().toLong()};
}

double TimeTool(const QString& program, const QStringList& arguments, const QString& workDir)
{
    // -1 stands for both a tool missing from PATH and a nonzero exit, and callers skip the line
    // for either.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, arguments);
    p.waitForFinished(-1);
    // Wall time, so it includes the tool's own start-up; its output goes to the null device.
    return p.exitCode() == 0 ? t.nsecsElapsed() / 1e9 : -1;
}

void Report(const char* what, const TResult& r)
{
    // The label is left-aligned in 26 characters, and the rates are rows and cells divided by
    // seconds.
    Out() << QStringLiteral("  %1 %2 s  %3 rows/s  %4 cells/s  peak %5 MB\n")
                 .arg(QLatin1String(what), -26)
                 .arg(r.seconds, 7, 'f', 2)
                 .arg(r.rows / r.seconds, 10, 'f', 0)
                 .arg(r.cells / r.seconds, 11, 'f', 0)
                 .arg(r.peakMb);
}

void Measure(qint64 rows, const QString& root)
{
    // Each size gets its own directory under the temporary root.
    const QString dir = root + QStringLiteral("/") + QString::number(rows);
    // The csv subdirectory holds only prices.csv and schema.ini, the directory the csv reader is
    // opened on.
    QDir().mkpath(dir + QStringLiteral("/csv"));
    QDir().mkpath(dir + QStringLiteral("/scratch"));
    const QString xlsx = dir + QStringLiteral("/prices.xlsx");
    QElapsedTimer t;
    // This covers generating both files.
    t.start();
    WriteCsv(dir + QStringLiteral("/csv"), rows);
    WriteXlsx(xlsx, dir + QStringLiteral("/scratch"), rows);
    Out() << QStringLiteral("%1 rows x %2 columns (generated in %3 s; xlsx %4 MB, csv %5 MB)\n")
                 .arg(rows)
                 .arg(kColumns)
                 .arg(t.elapsed() / 1000.0, 0, 'f', 1)
                 .arg(QFileInfo(xlsx).size() / 1e6, 0, 'f', 1)
                 .arg(QFileInfo(dir + QStringLiteral("/csv/prices.csv")).size() / 1e6, 0, 'f', 1);
    Out().flush();

    const TResult csv = RunChild({QStringLiteral("--csv"), dir + QStringLiteral("/csv")});
    Report("csv reader", csv);
    // Opening excluded, as ReadTable starts its clock after construction.
    const TResult ours = RunChild({QStringLiteral("--xlsx"), xlsx});
    Report("xlsx reader", ours);
    // The same with the opening of the book, its shared strings read, which the figure
    // above leaves out.
    Report("xlsx reader, opening too", RunChild({QStringLiteral("--open-xlsx"), xlsx}));
    const TResult bare = RunChild({QStringLiteral("--bare"), xlsx});
    Out() << QStringLiteral("  %1 %2 s  (%3 elements, %4 text events)  peak %5 MB\n")
                 .arg(QLatin1String("bare libzip + expat pass"), -26)
                 .arg(bare.seconds, 7, 'f', 2)
                 .arg(bare.rows)
                 .arg(bare.cells)
                 .arg(bare.peakMb);
    // The reader's time without the opening over the bare inflate-and-parse time, e.g. 3.0 s
    // against 1.5 s prints 2.00x.
    Out() << QStringLiteral("  xlsx reader / bare pass: %1x\n").arg(ours.seconds / bare.seconds, 0, 'f', 2);
    Out().flush();

    const double xlsx2csv = TimeTool(QStringLiteral("xlsx2csv"), {xlsx, dir + QStringLiteral("/x2c.csv")}, dir);
    if (xlsx2csv > 0)
        Out() << QStringLiteral("  xlsx2csv                   %1 s  (%2x our reader)\n")
                     .arg(xlsx2csv, 7, 'f', 2)
                     .arg(xlsx2csv / ours.seconds, 0, 'f', 1);
    else
        Out() << "  xlsx2csv: not installed, skipped\n";
    Out().flush();
    // The UserInstallation setting gives soffice a profile of its own under the size's directory.
    const double office = TimeTool(QStringLiteral("soffice"),
                                   {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/lo"),
                                    QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                                    QStringLiteral("--outdir"), dir + QStringLiteral("/lo-out"), xlsx},
                                   dir);
    if (office > 0)
        Out() << QStringLiteral("  soffice --convert-to csv   %1 s  (%2x our reader)\n")
                     .arg(office, 7, 'f', 2)
                     .arg(office / ours.seconds, 0, 'f', 1);
    else
        Out() << "  soffice: not installed, skipped\n";
    Out().flush();

    // Written by a child: the writer's memory would otherwise count in the peaks of the
    // children started after it (Linux keeps the peak across exec).
    const QString xls = dir + QStringLiteral("/prices.xls");
    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-xls"), xls, QString::number(rows)});
    writer.waitForFinished(-1);
    // The row count printed is the capped data rows plus the header row.
    Out() << QStringLiteral("  xls: %1 MB, %2 rows\n").arg(QFileInfo(xls).size() / 1e6, 0, 'f', 1).arg(qMin<qint64>(rows, 65535) + 1);
    const TResult oursXls = RunChild({QStringLiteral("--xls"), xls});
    Report("xls reader", oursXls);
    const TResult bareXls = RunChild({QStringLiteral("--bare-xls"), xls});
    Out() << QStringLiteral("  %1 %2 s  (%3 records)  peak %4 MB\n")
                 .arg(QLatin1String("bare record pass"), -26)
                 .arg(bareXls.seconds, 7, 'f', 2)
                 .arg(bareXls.rows)
                 .arg(bareXls.peakMb);
    Out() << QStringLiteral("  xls reader / bare pass: %1x\n").arg(oursXls.seconds / bareXls.seconds, 0, 'f', 2);
    Out().flush();
}

void MeasureHostile(const QString& root)
{
    // The name is passed to the writer child, and the text is only shown in the report.
    const struct {
        THostile kind;
        const char* name;
        const char* what;
    } cases[] = {{THostile::LongStrings, "long-strings", "300,000 strings of 1,700 ASCII characters, a row each"},
                 {THostile::EmptyItems, "empty-items", "100,000,000 empty items, one row"}};
    for (const auto& c : cases) {
        const QString dir = root + QStringLiteral("/hostile-") + QLatin1String(c.name);
        QDir().mkpath(dir);
        const QString xlsx = dir + QStringLiteral("/hostile.xlsx");
        // Written by a child, so that the writer's memory does not count in the reader's.
        QProcess writer;
        // The child is told the case by name, the book's path and a scratch directory.
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--write-hostile"), QLatin1String(c.name), xlsx, dir});
        writer.waitForFinished(-1);
        zip_stat_t st;
        // zip_stat gives the part's unpacked and compressed sizes; a missing book or part means
        // the writer failed.
        zip_stat_init(&st);
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(xlsx).constData(), ZIP_RDONLY, &error);
        if (!zip || zip_stat(zip, "xl/sharedStrings.xml", 0, &st) != 0) {
            Out() << "hostile book " << c.name << ": not written\n";
            if (zip)
                zip_discard(zip);
            continue;
        }
        zip_discard(zip);
        Out() << QStringLiteral("hostile book: %1 (xlsx %2 KB; xl/sharedStrings.xml %3 MB unpacked, ratio %4)\n")
                     .arg(QLatin1String(c.what))
                     .arg(QFileInfo(xlsx).size() / 1024)
                     .arg(double(st.size) / (1 << 20), 0, 'f', 0)
                     .arg(double(st.size) / double(st.comp_size), 0, 'f', 0);
        Out().flush();
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-xlsx"), xlsx});
        p.waitForFinished(-1);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        const QStringList f = lines.value(0).split(QLatin1Char(' '));
        // Exactly three fields starting with "refused" is the refusal line, whose message is on
        // the second line; four fields is a full read; anything else, such as a crash, is a
        // failure.
        if (f.size() == 3 && f[0] == QLatin1String("refused")) {
            Out() << QStringLiteral("  xlsx reader: refused in %1 s, peak %2 MB: %3\n")
                         .arg(f[1].toDouble(), 0, 'f', 2)
                         .arg(f[2])
                         .arg(lines.value(1));
        } else if (f.size() == 4) {
            Out() << QStringLiteral("  xlsx reader: opened and read %1 rows in %2 s, peak %3 MB\n")
                         .arg(f[0])
                         .arg(f[2].toDouble(), 0, 'f', 2)
                         .arg(f[3]);
        } else {
            Out() << "  xlsx reader: failed (exit " << p.exitCode() << ") " << p.readAllStandardError() << '\n';
        }
        Out().flush();
        // Each book is removed before the next case is written.
        QFile::remove(xlsx);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program path, leaving only the arguments.
    const QStringList args = QCoreApplication::arguments().mid(1);
    try {
        // Child modes are told apart by their first argument and an exact argument count; anything
        // else falls through to the parent run below.
        if (args.size() == 2 && args[0] == QLatin1String("--csv")) {
            TTextReader reader(args[1]);
            return ReadTable(reader, QStringLiteral("prices.csv"));
        }
        if (args.size() == 2 && args[0] == QLatin1String("--xlsx")) {
            TXlsxReader reader(args[1]);
            return ReadTable(reader, QStringLiteral("Sheet1$"));
        }
        if (args.size() == 2 && args[0] == QLatin1String("--open-xlsx"))
            return OpenAndReadXlsx(args[1]);
        if (args.size() == 4 && args[0] == QLatin1String("--write-hostile")) {
            WriteHostileXlsx(args[2], args[3],
                             args[1] == QLatin1String("empty-items") ? THostile::EmptyItems : THostile::LongStrings);
            return 0;
        }
        if (args.size() == 2 && args[0] == QLatin1String("--bare"))
            return BarePass(args[1]);
        if (args.size() == 2 && args[0] == QLatin1String("--xls")) {
            TXlsReader reader(args[1]);
            return ReadTable(reader, QStringLiteral("Sheet1$"));
        }
        if (args.size() == 2 && args[0] == QLatin1String("--bare-xls"))
            return BareXlsPass(args[1]);
        if (args.size() == 3 && args[0] == QLatin1String("--write-xls")) {
            TXlsWriter::Write(args[1], args[2].toLongLong());
            return 0;
        }
    } catch (const TSourceError& e) {
        QTextStream(stderr) << e.Message() << '\n';
        return 1;
    }

    QList<qint64> sizes;
    // With no arguments the hostile books are measured too.
    bool hostile = args.isEmpty();
    for (const QString& a : args) {
        if (a == QLatin1String("hostile"))
            hostile = true;
        else
            sizes.push_back(a.toLongLong());
    }
    if (args.isEmpty())
        sizes = {100000, 1000000};
    // The temporary root, with every book and tool output in it, is deleted when main returns.
    QTemporaryDir root;
    for (const qint64 rows : sizes)
        Measure(rows, root.path());
    if (hostile)
        MeasureHostile(root.path());
    return 0;
}
