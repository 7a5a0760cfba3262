/*
 * Exercises the Excel 2007 reader and its cell helpers through Qt Test slots, where each _data
 * slot adds columns and rows that the slot of the same name then reads with QFETCH. The pure
 * helpers come first: formatting numbers, sorting format codes into date kinds, turning serials
 * into text, and mapping sheet names to provider names and back. Later slots open fixture books,
 * or write their own into a temporary directory, then list tables, read rows through a cursor and
 * compare the text. Failure cases expect a TSourceError and check only that its message holds a
 * given fragment, except for the missing file, whose message is compared in full.
 */
#include "pricesfixture.h"
#include "sourcetestsupport.h"
#include "sources/cellformat.h"
#include "sources/xlsxreader.h"
#include "xlsxbook.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace velmar;
using namespace velmar::test;

class TestXlsxReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatCellNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("no .0") << 3.0 << QStringLiteral("3");
        QTest::newRow("fraction") << 12.5 << QStringLiteral("12.5");
        QTest::newRow("negative") << -0.25 << QStringLiteral("-0.25");
        // Thirteen digits fit within 15 significant digits, so the code comes back whole, with no
        // exponent and no rounding.
        QTest::newRow("EAN-13 exact") << 4600210290001.0 << QStringLiteral("4600210290001");
        // In binary floating point 0.1 + 0.2 is 0.30000000000000004; cut to 15 significant digits
        // it reads 0.3.
        QTest::newRow("15 significant digits") << 0.1 + 0.2 << QStringLiteral("0.3");
        // Neither very small nor very large values switch to exponent notation; 1e20 is written
        // out with all its zeros.
        QTest::newRow("small, no exponent") << 1e-7 << QStringLiteral("0.0000001");
        QTest::newRow("large, no exponent") << 1e20 << QStringLiteral("100000000000000000000");
        // Only 15 significant digits survive: 1234567890123456789 keeps 123456789012346, and the
        // remaining places are filled with zeros.
        QTest::newRow("19 digits rounded to 15") << 1234567890123456789.0 << QStringLiteral("1234567890123460000");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        // Negative zero loses its sign.
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
        // NaN gives a null QString rather than any text.
        QTest::newRow("not a number") << std::nan("") << QString();
    }
    void formatCellNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatCellNumber(value), text);
    }

    // Only a code's first section decides the kind. Text in quotes, a character after a backslash,
    // colour brackets and exponents are not taken as date parts.
    void dateKindOfFormatCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::newRow("date") << QStringLiteral("dd.mm.yyyy") << int(TDateKind::Date);
        // An m standing alone is a month; after h, as in the next row, it means minutes, so that
        // code is a time.
        QTest::newRow("month alone") << QStringLiteral("mmm") << int(TDateKind::Date);
        QTest::newRow("minutes") << QStringLiteral("h:mm") << int(TDateKind::Time);
        // Square brackets around the hours make the format a duration rather than a clock time.
        QTest::newRow("elapsed hours") << QStringLiteral("[h]:mm:ss") << int(TDateKind::Elapsed);
        QTest::newRow("AM/PM") << QStringLiteral("h AM/PM") << int(TDateKind::Time);
        QTest::newRow("date and time") << QStringLiteral("dd/mm/yyyy hh:mm") << int(TDateKind::DateTime);
        QTest::newRow("general") << QStringLiteral("General") << int(TDateKind::None);
        QTest::newRow("scientific") << QStringLiteral("0.00E+00") << int(TDateKind::None);
        QTest::newRow("colour") << QStringLiteral("[Red]#,##0.00") << int(TDateKind::None);
        QTest::newRow("quoted text") << QStringLiteral("#,##0\"дней\"") << int(TDateKind::None);
        QTest::newRow("escaped") << QStringLiteral("0\\d") << int(TDateKind::None);
        // Only the part before the first semicolon is read, so the quoted d and the yy in the
        // second section leave the code a plain number.
        QTest::newRow("second section ignored") << QStringLiteral("0;\"d\"yy") << int(TDateKind::None);
    }
    void dateKindOfFormatCode()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QCOMPARE(int(DateKindOfFormatCode(code)), kind);
    }

    // A duration keeps its whole days as hours, whatever unit its format counts in.
    void elapsedTime_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("text");
        // 1.5 days times 24 is 36 hours; a format that counts in [mm] or [ss] still prints hours,
        // minutes and seconds.
        QTest::newRow("a day and a half in hours") << QStringLiteral("[h]:mm:ss") << 1.5 << QStringLiteral("36:00:00");
        QTest::newRow("in minutes") << QStringLiteral("[mm]:ss") << 1.5 << QStringLiteral("36:00:00");
        // 0.0000115740740740741 is 1/86400 of a day, that is one second.
        QTest::newRow("in seconds") << QStringLiteral("[ss]") << 0.0000115740740740741 << QStringLiteral("00:00:01");
        // Two days plus one hour plus one minute give 49 hours and 1 minute.
        QTest::newRow("hours and minutes") << QStringLiteral("[h]:mm") << 2.0 + 1.0 / 24 + 1.0 / 1440
                                           << QStringLiteral("49:01:00");
        // 0.1 day is 2.4 hours, or 2 hours 24 minutes.
        QTest::newRow("under a day") << QStringLiteral("[h]:mm:ss") << 0.1 << QStringLiteral("02:24:00");
        // 500.25 × 24 = 12006 hours, which is more digits than a two-digit hour field holds.
        QTest::newRow("over 10,000 hours") << QStringLiteral("[h]:mm:ss") << 500.25 << QStringLiteral("12006:00:00");
        // -1.25 × 24 = -30 hours, and the minus sign comes first.
        QTest::newRow("negative") << QStringLiteral("[h]:mm") << -1.25 << QStringLiteral("-30:00:00");
        // One nanosecond short of a day rounds to 86400 seconds and prints as 24:00:00, not
        // 23:59:59.
        QTest::newRow("rounds to the second") << QStringLiteral("[h]:mm:ss") << 1.0 - 1e-9 << QStringLiteral("24:00:00");
        // Without brackets the whole day is dropped: 1.5 leaves half a day, which is 12:00:00.
        QTest::newRow("plain time drops the days") << QStringLiteral("hh:mm:ss") << 1.5 << QStringLiteral("12:00:00");
        QTest::newRow("a colour before it") << QStringLiteral("[Red][h]:mm") << 1.5 << QStringLiteral("36:00:00");
        // A serial of 3e6 lies past the dates the formatter handles, so it comes back as a plain
        // number.
        QTest::newRow("beyond the calendar: a number") << QStringLiteral("[h]:mm") << 3e6 << QStringLiteral("3000000");
    }
    void elapsedTime()
    {
        QFETCH(QString, code);
        QFETCH(double, serial);
        QFETCH(QString, text);
        // Elapsed text depends only on the serial, so the 1900 and the 1904 date systems must give
        // the same result.
        QCOMPARE(FormatSerialDate(serial, DateKindOfFormatCode(code), false), text);
        QCOMPARE(FormatSerialDate(serial, DateKindOfFormatCode(code), true), text);
    }
    void builtinElapsedFormat()
    {
        // The test expects built-in format 46 to count as a duration and 21 as a plain time, so
        // 1.5 becomes 36 hours under one and 12 hours under the other.
        QCOMPARE(FormatSerialDate(1.5, DateKindOfBuiltinFormat(46), false), QStringLiteral("36:00:00"));
        QCOMPARE(FormatSerialDate(1.5, DateKindOfBuiltinFormat(21), false), QStringLiteral("12:00:00"));
    }

    void formatSerialDate_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << 45366.0 << int(TDateKind::Date) << false << QStringLiteral("2024-03-15");
        // The fraction .5729166667 of a day is 13.75 hours, that is 13:45.
        QTest::newRow("date and time") << 45366.5729166667 << int(TDateKind::DateTime) << false
                                       << QStringLiteral("2024-03-15 13:45:00");
        // 0.3541666667 × 24 = 8.5 hours, that is 08:30.
        QTest::newRow("time") << 0.3541666667 << int(TDateKind::Time) << false << QStringLiteral("08:30:00");
        // The 1900 system counts a 29 February 1900 at serial 60, so 59 is the 28th and 61 is
        // already 1 March.
        QTest::newRow("before the false leap day") << 59.0 << int(TDateKind::Date) << false
                                                   << QStringLiteral("1900-02-28");
        QTest::newRow("after it") << 61.0 << int(TDateKind::Date) << false << QStringLiteral("1900-03-01");
        QTest::newRow("1904 system") << 0.0 << int(TDateKind::Date) << true << QStringLiteral("1904-01-01");
        // Rounding to the second can carry into the next day, and the date moves forward with it.
        QTest::newRow("rounds up to midnight") << 45366.999999999 << int(TDateKind::DateTime) << false
                                               << QStringLiteral("2024-03-16 00:00:00");
        // A negative serial has no date, so it prints as a number.
        QTest::newRow("negative stays a number") << -1.0 << int(TDateKind::Date) << false << QStringLiteral("-1");
    }
    void formatSerialDate()
    {
        QFETCH(double, serial);
        QFETCH(int, kind);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        QCOMPARE(FormatSerialDate(serial, TDateKind(kind), date1904), text);
    }

    void sheetProviderName_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("provider");
        // In these rows, names made only of letters and digits and not starting with a digit just
        // get a $ appended. Any other name is quoted in apostrophes with the $ inside, and each
        // apostrophe is doubled.
        QTest::newRow("plain") << QStringLiteral("Sheet1") << QStringLiteral("Sheet1$");
        QTest::newRow("cyrillic word") << QStringLiteral("Прайс") << QStringLiteral("Прайс$");
        QTest::newRow("blank") << QStringLiteral("Sheet 1") << QStringLiteral("'Sheet 1$'");
        QTest::newRow("dash") << QStringLiteral("Цены-2024") << QStringLiteral("'Цены-2024$'");
        QTest::newRow("leading digit") << QStringLiteral("2024") << QStringLiteral("'2024$'");
        QTest::newRow("apostrophe") << QStringLiteral("O'Neil") << QStringLiteral("'O''Neil$'");
    }
    void sheetProviderName()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, provider);
        QCOMPARE(SheetProviderName(sheet), provider);
        // The mapping must round-trip: the provider name leads back to the exact sheet name.
        QCOMPARE(SheetNameOfProviderName(provider), sheet);
    }

    void pricesSheet_data()
    {
        QTest::addColumn<QString>("file");
        // The same sheet saved by two different writers must read alike.
        QTest::newRow("openpyxl") << QStringLiteral("prices.xlsx");
        QTest::newRow("LibreOffice") << QStringLiteral("prices-lo.xlsx");
    }
    void pricesSheet()
    {
        QFETCH(QString, file);
        TXlsxReader reader(FixturePath(file));
        // TableNames gives sheets in provider form, so the name with a blank comes back quoted.
        QCOMPARE(reader.TableNames(),
                 (QStringList{QStringLiteral("Прайс$"), QStringLiteral("'Sheet 1$'"), QStringLiteral("Empty$")}));
        auto cursor = reader.Query(QStringLiteral("SELECT * FROM [Прайс$]"));
        // Columns are named F1 to F8 by their position.
        QCOMPARE(cursor->ColumnNames(), (QStringList{QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"),
                                                     QStringLiteral("F4"), QStringLiteral("F5"), QStringLiteral("F6"),
                                                     QStringLiteral("F7"), QStringLiteral("F8")}));
        const QList<QStringList> expected = PricesSheetRows(QStringLiteral("1"), QStringLiteral("0"));
        QCOMPARE(ReadAll(*cursor), expected);
        // QueryCount on SELECT COUNT(*) must agree with the number of rows the cursor returned.
        QCOMPARE(reader.QueryCount(QStringLiteral("SELECT COUNT(*) FROM [Прайс$]")), qint64(expected.size()));
    }

    void sheetsByTheirNames_data()
    {
        QTest::addColumn<QString>("table");
        // OpenTable finds the sheet from its quoted or unquoted provider name, from its bare name,
        // or from a name in another case.
        QTest::newRow("provider name") << QStringLiteral("'Sheet 1$'");
        QTest::newRow("unquoted") << QStringLiteral("Sheet 1$");
        QTest::newRow("bare sheet name") << QStringLiteral("Sheet 1");
        QTest::newRow("other case") << QStringLiteral("'SHEET 1$'");
    }
    void sheetsByTheirNames()
    {
        QFETCH(QString, table);
        TXlsxReader reader(FixturePath(QStringLiteral("prices.xlsx")));
        auto cursor = reader.OpenTable(table);
        QCOMPARE(ReadAll(*cursor), (QList<QStringList>{{QStringLiteral("один"), QStringLiteral("2")}}));
    }

    void emptySheet()
    {
        TXlsxReader reader(FixturePath(QStringLiteral("prices.xlsx")));
        auto cursor = reader.OpenTable(QStringLiteral("Empty$"));
        // An empty sheet gives a cursor whose first Next() returns false, and a row count of zero.
        QVERIFY(!cursor->Next());
        QCOMPARE(reader.RowCount(QStringLiteral("Empty$")), qint64(0));
    }

    void missingSheet()
    {
        TXlsxReader reader(FixturePath(QStringLiteral("prices.xlsx")));
        try {
            reader.OpenTable(QStringLiteral("Лист7$"));
            QFAIL("no error");
        } catch (const TSourceError& e) {
            // The message names the table exactly as it was asked for, $ included.
            QVERIFY2(e.Message().contains(QStringLiteral("Лист \"Лист7$\" не найден")), qPrintable(e.Message()));
        }
    }

    // Inline and rich strings, phonetic runs, escapes, references left out, no used range,
    // the 1904 date system, a chart sheet, prefixed names: what less common writers do.
    void lessCommonPackage()
    {
        TXlsxReader reader(FixturePath(QStringLiteral("handmade.xlsx")));
        QCOMPARE(reader.TableNames(), QStringList{QStringLiteral("Data$")});
        auto cursor = reader.OpenTable(QStringLiteral("Data$"));
        // Five columns are reported even though the fourth is empty in every row.
        QCOMPARE(cursor->ColumnNames().size(), 5);
        const QString e;
        const QList<QStringList> expected{
            {QStringLiteral("Инлайн"), QStringLiteral("Жирный"), QStringLiteral("1904-01-01"), e, e},
            {e, QStringLiteral("формула"), e, e, QStringLiteral("2024-03-15")},
            {e, e, e, e, e},
            {e, e, e, e, e},
            {QStringLiteral("line1\nline2"), e, e, e, e},
        };
        QCOMPARE(ReadAll(*cursor), expected);
        // RowCount counts the empty rows as well.
        QCOMPARE(reader.RowCount(QStringLiteral("Data$")), qint64(expected.size()));
    }

    // Shared strings keep every character; one longer than a cell may be is refused with
    // the cell that shows it, however long it is and however its characters are written.
    void sharedStrings_data()
    {
        using xlsxlimits::kMaxCellChars;
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("error");
        const QString text = QStringLiteral("Свеча «Ёж» 𝔄😀");
        QTest::newRow("Cyrillic and beyond the basic plane") << text << text << QString();
        const QString full(kMaxCellChars, u'Ж');
        // A cell may hold kMaxCellChars characters, and text of exactly that length reads back
        // whole.
        QTest::newRow("as long as a cell may be") << full << full << QString();
        // The message names B2 because the second row below puts the text in column B.
        const QString tooLong = QStringLiteral("ячейка B2: текст длиннее 32767 символов");
        QTest::newRow("a character more") << QString(kMaxCellChars + 1, u'Ж') << QString() << tooLong;
        // A million characters brings the same message as one character too many.
        QTest::newRow("far longer") << QString(1000000, u'x') << QString() << tooLong;
        // Each _x0041_ escape is seven characters when written but one A when read, so the limit
        // counts decoded characters: kMaxCellChars escapes fit and one more does not.
        QTest::newRow("in escapes, as long as a cell may be")
            << QStringLiteral("_x0041_").repeated(kMaxCellChars) << QString(kMaxCellChars, u'A') << QString();
        QTest::newRow("in escapes, a character more")
            << QStringLiteral("_x0041_").repeated(kMaxCellChars + 1) << QString() << tooLong;
    }
    void sharedStrings()
    {
        QFETCH(QString, written);
        QFETCH(QString, read);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        // The first row fills only A1, so the text under test lands in B2, and both rows read back
        // two cells wide.
        const QList<QStringList> rows{{QStringLiteral("начало")}, {QString(), written}};
        // next walks through rows; the lambda hands over one row per call and returns false once
        // rows is used up.
        qsizetype next = 0;
        WriteXlsxBook(
            path, QStringLiteral("Лист1"),
            [&](QStringList& cells) {
                if (next == rows.size())
                    return false;
                cells = rows[next++];
                return true;
            },
            QString(), true);
        TXlsxReader reader(path);
        // The row count is checked before any cell is read, and it stays 2 even when the text is
        // too long to read.
        QCOMPARE(reader.RowCount(QStringLiteral("Лист1$")), qint64(2));
        // The text ErrorOf returns must be empty when no error is expected, and must hold the
        // error fragment otherwise.
        const QString message = ErrorOf([&] {
            auto cursor = reader.OpenTable(QStringLiteral("Лист1$"));
            QCOMPARE(ReadAll(*cursor), (QList<QStringList>{{QStringLiteral("начало"), QString()}, {QString(), read}}));
        });
        if (error.isEmpty())
            QCOMPARE(message, QString());
        else
            QVERIFY2(message.contains(error), qPrintable(message));
    }

    void valueOutsideTheRow()
    {
        TXlsxReader reader(FixturePath(QStringLiteral("prices.xlsx")));
        auto cursor = reader.OpenTable(QStringLiteral("Прайс$"));
        // Before the first Next() there is no row, so any column reads empty.
        QCOMPARE(cursor->Value(0), QString());
        QVERIFY(cursor->Next());
        // Indexes below zero or past the last column, and unknown names, give an empty string
        // rather than an error.
        QCOMPARE(cursor->Value(-1), QString());
        QCOMPARE(cursor->Value(100), QString());
        QCOMPARE(cursor->Value(QStringLiteral("F99")), QString());
        // Column names match regardless of case.
        QCOMPARE(cursor->Value(QStringLiteral("f1")), QStringLiteral("Прайс-лист ООО «Ромашка»"));
    }

    // The cursor reads from the package it opened, whatever happens to the reader.
    void cursorOutlivesReader()
    {
        // The cursor is declared outside the block, so the reader is destroyed before any row is
        // read.
        std::unique_ptr<TSourceCursor> cursor;
        {
            TXlsxReader reader(FixturePath(QStringLiteral("prices.xlsx")));
            cursor = reader.OpenTable(QStringLiteral("Прайс$"));
        }
        // After the reader is gone, reading all rows must still give the sheet's 9 rows.
        QCOMPARE(ReadAll(*cursor).size(), 9);
    }

    void brokenBooks_data()
    {
        QTest::addColumn<QByteArray>("content");  // written to a file, or a fixture's name
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("error");
        // prices is loaded so that a valid package can be cut in half below.
        const QByteArray prices = ReadFile(FixturePath(QStringLiteral("prices.xlsx")));
        QTest::newRow("not a zip") << QByteArray("Код;Цена\n1;2\n") << QString()
                                   << QStringLiteral("не является книгой Excel 2007");
        QTest::newRow("empty file") << QByteArray("") << QString() << QStringLiteral("не является книгой Excel 2007");
        // Cutting a zip in half loses its end, where the central directory sits, so the file no
        // longer opens as a package.
        QTest::newRow("truncated") << prices.left(prices.size() / 2) << QString()
                                   << QStringLiteral("не является книгой Excel 2007");
        // content stays empty whenever a fixture is named; nobook is a marker that brokenBooks
        // handles itself, not a file.
        QTest::newRow("zip without a book") << QByteArray() << QStringLiteral("nobook") << QStringLiteral("повреждён");
        QTest::newRow("zip bomb") << QByteArray() << QStringLiteral("bomb.xlsx")
                                  << QStringLiteral("повреждён или слишком велик");
        // This failure only appears while rows are being read, which is why brokenBooks reads
        // every table to its end.
        QTest::newRow("1 MB cell") << QByteArray() << QStringLiteral("bigcell.xlsx")
                                   << QStringLiteral("ячейка B2: текст длиннее 32767 символов");
        // Found by the fuzzer: a book that breaks after its package opened leaked the package.
        QTest::newRow("broken book part") << QByteArray() << QStringLiteral("fuzz/xlsx-broken-after-open.xlsx")
                                          << QStringLiteral("ошибка XML в части \"xl/workbook.xml\"");
    }
    void brokenBooks()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fixture);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("book.xlsx"));
        if (fixture == QLatin1String("nobook")) {
            // A zip package of something else: the book's own parts are missing.
            QVERIFY(QFile::copy(FixturePath(QStringLiteral("handmade.xlsx")), path));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            // The replacement has the same length, so writing it back from offset 0 renames the
            // workbook entry and leaves the file size unchanged.
            bytes.replace("xl/workbook.xml", "xl/workbook.xmz");
            f.seek(0);
            f.write(bytes);
        } else if (!fixture.isEmpty()) {
            path = FixturePath(fixture);
        } else {
            WriteFile(path, content);
        }
        try {
            // The book is opened through the generic TSourceReader::Open with an Excel connection,
            // the way any caller would open it.
            auto reader = TSourceReader::Open(ExcelConnection(path));
            for (const QString& table : reader->TableNames()) {
                auto cursor = reader->OpenTable(table);
                while (cursor->Next()) {
                }
            }
            QFAIL("no error");
        } catch (const TSourceError& e) {
            QVERIFY2(e.Message().contains(error), qPrintable(e.Message()));
        }
    }

    void missingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gone.xlsx"));
        try {
            // The constructor itself throws for a missing path, and the message, with the path
            // filled in, is compared in full.
            TXlsxReader reader(path);
            QFAIL("no error");
        } catch (const TSourceError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Файл \"%1\" не найден.").arg(path));
        }
    }

    // An encrypted 2007 book is a compound file with an "EncryptedPackage" stream, whatever
    // its extension says.
    void encryptedBook()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locked.xlsx"));
        QByteArray bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        bytes.append(QByteArray(1024, '\0'));
        // The stream name is written in UTF-16 little-endian, two bytes per character, so 16
        // characters make 32 bytes. The size is passed explicitly because the embedded zero bytes
        // would end a plain C string at the first one.
        bytes.append(QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32));
        bytes.append(QByteArray(1024, '\0'));
        WriteFile(path, bytes);
        try {
            // The refusal must come from Open itself, before any table is listed.
            TSourceReader::Open(ExcelConnection(path));
            QFAIL("no error");
        } catch (const TSourceError& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("зашифрована")), qPrintable(e.Message()));
        }
    }
};

// Runs without a GUI application, since none of these tests shows a widget.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
