/*
 * Tests `TTextReader`, which serves the delimited text files of one directory as tables named by
 * file name, each shaped by its section in that directory's schema.ini. Each data row writes t.csv
 * with an optional section, opens a reader on the directory, and compares the column names, the
 * rows and the `COUNT(*)` of one `SELECT`. Columns are named by the header line, by `ColN` keys,
 * or by position as `F` and a number, and rows shorter than the column list come back padded with
 * empty values. Further tests cover a file of many records, files the reader must refuse, which
 * files are listed as tables, and table names that lead out of the directory.
 */
#include "pricesfixture.h"
#include "sourcetestsupport.h"
#include "base/codepage.h"
#include "sources/textreader.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace velmar::test;

using TRows = QList<QStringList>;

class TestTextReader : public QObject {
    Q_OBJECT

    // A working directory with one file "t.csv" and, when given, its schema.ini section.
    static void MakeDirectory(const QTemporaryDir& dir, const QByteArray& section, const QByteArray& content)
    {
        // An empty section writes no schema.ini at all, so the reader falls back to its defaults:
        // comma-delimited, first line as header.
        if (!section.isEmpty())
            WriteFile(dir.filePath(QStringLiteral("schema.ini")), "[t.csv]\r\n" + section);
        WriteFile(dir.filePath(QStringLiteral("t.csv")), content);
    }

private Q_SLOTS:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<TRows>("rows");
        // The value a missing or unconvertible field reads as.
        const QString e;
        const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("no section: comma, header") << QByteArray() << QByteArray("a,b\n1,2\n") << ab
                                                  << TRows{{QStringLiteral("1"), QStringLiteral("2")}};
        // With `;` as the delimiter, `1,5` stays one field.
        QTest::newRow("semicolon") << QByteArray("Format=Delimited(;)\r\n") << QByteArray("a;b\r\n1,5;2\r\n") << ab
                                   << TRows{{QStringLiteral("1,5"), QStringLiteral("2")}};
        QTest::newRow("tab") << QByteArray("Format=TabDelimited\r\n") << QByteArray("a\tb\n1\t2") << ab
                             << TRows{{QStringLiteral("1"), QStringLiteral("2")}};
        QTest::newRow("csv keyword, any case") << QByteArray("format=csvdelimited\r\n") << QByteArray("a,b\n1,2")
                                               << ab << TRows{{QStringLiteral("1"), QStringLiteral("2")}};
        QTest::newRow("other delimiter") << QByteArray("Format=Delimited(|)\r\n") << QByteArray("a|b\n1|2") << ab
                                         << TRows{{QStringLiteral("1"), QStringLiteral("2")}};
        // Doubled quotes inside a quoted field become one quote, and a line break inside quotes
        // stays in the value.
        QTest::newRow("quoted delimiter, quotes, line break")
            << QByteArray("Format=Delimited(;)\r\n") << QByteArray("a;b\n\"x;y\";\"say \"\"hi\"\"\nthere\"\n")
            << ab << TRows{{QStringLiteral("x;y"), QStringLiteral("say \"hi\"\nthere")}};
        // CR LF, a lone CR and LF all end a row; blank lines give no rows.
        QTest::newRow("CR LF, lone CR, blank lines")
            << QByteArray() << QByteArray("a,b\r\n1,2\r\n\r\n3,4\r5,6\n\n") << ab
            << TRows{{QStringLiteral("1"), QStringLiteral("2")},
                     {QStringLiteral("3"), QStringLiteral("4")},
                     {QStringLiteral("5"), QStringLiteral("6")}};
        // The three-field row adds a column named `F3` after its position; the one-field row is
        // padded to three.
        QTest::newRow("short and long rows") << QByteArray() << QByteArray("a,b\n1\n1,2,3\n")
                                             << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("F3")}
                                             << TRows{{QStringLiteral("1"), e, e},
                                                      {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}};
        // A line holding only `""` is a row with one empty value, unlike a blank line, which is
        // skipped.
        QTest::newRow("empty quoted field is a row") << QByteArray() << QByteArray("a\n\"\"\n") << QStringList{QStringLiteral("a")}
                                                     << TRows{{e}};
        // Header names are trimmed. An empty name becomes `F2`, and `код` after `Код` becomes
        // `F3`, so repeats are found regardless of letter case.
        QTest::newRow("unnamed and repeated columns")
            << QByteArray() << ToCp1251(u" Код ,,код,x\n1,2,3,4\n")
            << QStringList{QStringLiteral("Код"), QStringLiteral("F2"), QStringLiteral("F3"), QStringLiteral("x")}
            << TRows{{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}};
        // Without a header every line is data and the columns are as many as the widest row.
        QTest::newRow("no header: widest row")
            << QByteArray("ColNameHeader=False\r\n") << QByteArray("1\n2,3,4\n")
            << QStringList{QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3")}
            << TRows{{QStringLiteral("1"), e, e}, {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}};
        // With quoting off, quote characters are kept as plain text.
        QTest::newRow("quotes off") << QByteArray("TextDelimiter=none\r\n") << QByteArray("a,b\n\"x\",y\n") << ab
                                    << TRows{{QStringLiteral("\"x\""), QStringLiteral("y")}};
        QTest::newRow("Windows-1251") << QByteArray("Format=Delimited(;)\r\n")
                                      << ToCp1251(u"Код;Цена\nЖ-1;12,50\n")
                                      << QStringList{QStringLiteral("Код"), QStringLiteral("Цена")}
                                      << TRows{{QStringLiteral("Ж-1"), QStringLiteral("12,50")}};
        // The expected values are what these bytes read as under the OEM code page.
        QTest::newRow("OEM code page") << QByteArray("CharacterSet=OEM\r\n") << QByteArray("\x8a\xae\xa4\n\xa6\n")
                                       << QStringList{QStringLiteral("Код")} << TRows{{QStringLiteral("ж")}};
        // Title lines above the real header: the column list is as wide as the rows, the
        // columns beyond the first line named by their position.
        const QByteArray body = ToCp1251(u"Код;Бренд;Наименование;Цена;Кол;Срок\r\nA1;ORVAN;Фильтр;12,5;3;2\r\n"
                                         u"B2;ВМЗ;Колодки;100;1;5\r\n");
        // Once a title line takes the header's place, the real header line is read as an ordinary
        // data row.
        const TRows bodyRows{
            {QStringLiteral("Код"), QStringLiteral("Бренд"), QStringLiteral("Наименование"), QStringLiteral("Цена"),
             QStringLiteral("Кол"), QStringLiteral("Срок")},
            {QStringLiteral("A1"), QStringLiteral("ORVAN"), QStringLiteral("Фильтр"), QStringLiteral("12,5"),
             QStringLiteral("3"), QStringLiteral("2")},
            {QStringLiteral("B2"), QStringLiteral("ВМЗ"), QStringLiteral("Колодки"), QStringLiteral("100"),
             QStringLiteral("1"), QStringLiteral("5")}};
        const QStringList f2to6{QStringLiteral("F2"), QStringLiteral("F3"), QStringLiteral("F4"), QStringLiteral("F5"),
                                QStringLiteral("F6")};
        // A one-field title line gives only the first name; `F2` to `F6` come from the width of
        // the rows. The second title line becomes a row padded to six values.
        QTest::newRow("title line of one field")
            << QByteArray("Format=Delimited(;)\r\nMaxScanRows=0\r\n")
            << ToCp1251(u"Прайс-лист ООО «Ромашка» на 12.12.2026\r\nЦены указаны в рублях с НДС\r\n") + body
            << QStringList{QStringLiteral("Прайс-лист ООО «Ромашка» на 12.12.2026")} + f2to6
            << TRows{{QStringLiteral("Цены указаны в рублях с НДС"), e, e, e, e, e}} + bodyRows;
        // Two title fields give two names, and the positions 3 to 6 are named `F3` to `F6`.
        QTest::newRow("title line of two fields")
            << QByteArray("Format=Delimited(;)\r\nMaxScanRows=0\r\n") << ToCp1251(u"Прайс-лист;на 12.12.2026\r\n") + body
            << QStringList{QStringLiteral("Прайс-лист"), QStringLiteral("на 12.12.2026")} + f2to6.mid(1) << bodyRows;
        // The widest row, five fields, sets the list: a, b, c from the header, `F4` and `F5` by
        // position.
        QTest::newRow("ragged body") << QByteArray() << QByteArray("a,b,c\n1,2\n1,2,3,4,5\n1,2,3,4\n")
                                     << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                    QStringLiteral("F4"), QStringLiteral("F5")}
                                     << TRows{{QStringLiteral("1"), QStringLiteral("2"), e, e, e},
                                              {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                               QStringLiteral("4"), QStringLiteral("5")},
                                              {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                               QStringLiteral("4"), e}};
        // A header wider than every row keeps all its names, and rows are padded to it.
        QTest::newRow("header wider than the body")
            << QByteArray() << QByteArray("a,b,c,d\n1,2\n") << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                                          QStringLiteral("c"), QStringLiteral("d")}
            << TRows{{QStringLiteral("1"), QStringLiteral("2"), e, e}};
        // A row beyond the scanned ones widens the list when it comes.
        QTest::newRow("MaxScanRows=1: a later row widens")
            << QByteArray("MaxScanRows=1\r\n") << QByteArray("a,b\n1,2\n1,2,3\n") << ab
            << TRows{{QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}};
        // Scanning the whole file makes the later three-field row name `F3` before reading starts,
        // and the first row is padded to three.
        QTest::newRow("MaxScanRows=0: the whole file")
            << QByteArray("MaxScanRows=0\r\n") << QByteArray("a,b\n1,2\n1,2,3\n")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("F3")}
            << TRows{{QStringLiteral("1"), QStringLiteral("2"), e}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}};

        // The text driver's keys, one case each.
        QTest::newRow("Col names, no header")
            << QByteArray("ColNameHeader=False\r\nCol1=Code Text\r\nCol2=\"Part name\" Char Width 50\r\n")
            << QByteArray("A1,x,y\n") << QStringList{QStringLiteral("Code"), QStringLiteral("Part name"), QStringLiteral("F3")}
            << TRows{{QStringLiteral("A1"), QStringLiteral("x"), QStringLiteral("y")}};
        // A `ColN` key overrides the header's name for that column only.
        QTest::newRow("Col names win over the header")
            << QByteArray("Col2=Price Text\r\n") << QByteArray("a,b\n1,2\n")
            << QStringList{QStringLiteral("a"), QStringLiteral("Price")} << TRows{{QStringLiteral("1"), QStringLiteral("2")}};
        // `Integer` accepts " 5" as 5; "5.5" and "x" do not convert and read as empty.
        QTest::newRow("Integer column")
            << QByteArray("Col1=Qty Integer\r\n") << QByteArray("q\n 5\n5.5\nx\n") << QStringList{QStringLiteral("Qty")}
            << TRows{{QStringLiteral("5")}, {e}, {e}};
        // With `DecimalSymbol=,`, "12,50" reads as 12.5 written with a dot, and "12.50" no longer
        // converts.
        QTest::newRow("Double column, DecimalSymbol")
            << QByteArray("Format=Delimited(;)\r\nDecimalSymbol=,\r\nCol1=Price Double\r\n")
            << QByteArray("p\n12,50\n12.50\n") << QStringList{QStringLiteral("Price")} << TRows{{QStringLiteral("12.5")}, {e}};
        // Without `DecimalSymbol` the dot is the separator: "0012.500" reads as 12.5 and "12,5"
        // reads as empty.
        QTest::newRow("Currency column, dot by default")
            << QByteArray("Format=Delimited(;)\r\nCol1=Price Currency\r\n") << QByteArray("p\n0012.500\n12,5\n")
            << QStringList{QStringLiteral("Price")} << TRows{{QStringLiteral("12.5")}, {e}};
        // In `DateTimeFormat`, `nn` stands for minutes. A value in the given format and a plain
        // ISO date both convert; results come out in ISO form, with seconds when a time is
        // present.
        QTest::newRow("Date column, DateTimeFormat")
            << QByteArray("DateTimeFormat=dd.mm.yyyy hh:nn\r\nCol1=D Date\r\n")
            << QByteArray("d\n31.01.2024 10:15\n2024-02-01\nlater\n") << QStringList{QStringLiteral("D")}
            << TRows{{QStringLiteral("2024-01-31 10:15:00")}, {QStringLiteral("2024-02-01")}, {e}};
        // `Bit` turns the Cyrillic yes into True and 0 into False; anything else reads as empty.
        QTest::newRow("Bit column") << QByteArray("Col1=B Bit\r\n") << ToCp1251(u"b\nДа\n0\nmaybe\n")
                                    << QStringList{QStringLiteral("B")}
                                    << TRows{{QStringLiteral("True")}, {QStringLiteral("False")}, {e}};
        // Code page 866 given by number reads the same bytes as the OEM row above does.
        QTest::newRow("CharacterSet=866") << QByteArray("CharacterSet=866\r\n") << QByteArray("\x8a\xae\xa4\n\xa6\n")
                                          << QStringList{QStringLiteral("Код")} << TRows{{QStringLiteral("ж")}};
        QTest::newRow("CharacterSet=1251") << QByteArray("CharacterSet=1251\r\n") << ToCp1251(u"Код\nж\n")
                                           << QStringList{QStringLiteral("Код")} << TRows{{QStringLiteral("ж")}};
        // 65001 reads the file as UTF-8; the doubled quote inside the quoted field still becomes
        // one.
        QTest::newRow("CharacterSet=65001") << QByteArray("CharacterSet=65001\r\n") << QStringLiteral("Код\n\"ж\"\"ё\"\n").toUtf8()
                                            << QStringList{QStringLiteral("Код")} << TRows{{QStringLiteral("ж\"ё")}};
        // An empty file has no columns and no rows, and its count is 0.
        QTest::newRow("empty file") << QByteArray() << QByteArray() << QStringList() << TRows();
        // A header with no line break after it gives names but no rows.
        QTest::newRow("header only") << QByteArray() << QByteArray("a,b") << ab << TRows();
    }
    // The same reader answers both the rows query and the count, so the count must equal the rows
    // actually read.
    void reads()
    {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, columns);
        QFETCH(TRows, rows);
        QTemporaryDir dir;
        MakeDirectory(dir, section, content);
        TTextReader reader(dir.path());
        auto cursor = reader.Query(QStringLiteral("SELECT * FROM [t.csv]"));
        QCOMPARE(cursor->ColumnNames(), columns);
        QCOMPARE(ReadAll(*cursor), rows);
        QCOMPARE(reader.QueryCount(QStringLiteral("SELECT COUNT(*) FROM [t.csv]")), qint64(rows.size()));
    }

    // Records that cross the blocks the file is read in, quoted line breaks among them.
    void largeFile()
    {
        // 60000 records, each with a quoted field holding a line break and a semicolon, give
        // 120001 physical lines against 60000 records.
        QTemporaryDir dir;
        QByteArray content("n;name;note\n");
        const int count = 60000;
        for (int i = 0; i < count; ++i)
            content += QByteArray::number(i) + ";" + ToCp1251(u"Фильтр масляный") + ";\"line\nbreak;" +
                       QByteArray::number(i) + "\"\n";
        MakeDirectory(dir, "Format=Delimited(;)\r\n", content);
        TTextReader reader(dir.path());
        // `OpenTable` and `RowCount` take the file name directly rather than a statement; the
        // count must be in records, not lines.
        auto cursor = reader.OpenTable(QStringLiteral("t.csv"));
        int n = 0;
        while (cursor->Next()) {
            // Fails at the first wrong record, naming its number and its first and third values.
            if (cursor->Value(0) != QString::number(n) || cursor->Value(1) != QStringLiteral("Фильтр масляный") ||
                cursor->Value(2) != QStringLiteral("line\nbreak;") + QString::number(n))
                QFAIL(qPrintable(QStringLiteral("row %1: %2|%3").arg(n).arg(cursor->Value(0), cursor->Value(2))));
            ++n;
        }
        QCOMPARE(n, count);
        QCOMPARE(reader.RowCount(QStringLiteral("t.csv")), qint64(count));
    }

    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // An open quote followed by 100000 bytes with no closing quote must be refused with a hint
        // at the unclosed quote.
        QTest::newRow("quote left open") << QByteArray("a,b\n\"x,") + QByteArray(100000, 'y')
                                         << QStringLiteral("Возможно, в файле не закрыта кавычка");
        // A 1 MB unquoted field must be refused with the 32767-character limit in the message.
        QTest::newRow("1 MB field") << QByteArray("a,b\n1,") + QByteArray(1 << 20, 'y') + "\n"
                                    << QStringLiteral("поле длиннее 32767 символов");
    }
    void brokenFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        MakeDirectory(dir, QByteArray(), content);
        TTextReader reader(dir.path());
        // The error may come from `OpenTable` or from any later `Next`, so the whole read sits
        // inside the try; reaching the end without an error fails the test.
        try {
            auto cursor = reader.OpenTable(QStringLiteral("t.csv"));
            while (cursor->Next()) {
            }
            QFAIL("no error");
        } catch (const TSourceError& e) {
            QVERIFY2(e.Message().contains(error), qPrintable(e.Message()));
        }
    }

    // Only t.csv and b.TXT are listed, so an upper-case `.TXT` counts as a text file; c.dbf and
    // the subdirectory are not listed.
    void tables()
    {
        QTemporaryDir dir;
        MakeDirectory(dir, "Format=CSVDelimited\r\n", "a\n1\n");
        WriteFile(dir.filePath(QStringLiteral("b.TXT")), "a\n");
        WriteFile(dir.filePath(QStringLiteral("c.dbf")), "");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        TTextReader reader(dir.path());
        QCOMPARE(reader.TableNames(), (QStringList{QStringLiteral("b.TXT"), QStringLiteral("t.csv")}));
    }

    // A table is a file of the directory, never a path out of it.
    void tableOutsideTheDirectory_data()
    {
        // The rows cover a parent path, an absolute path, a missing file and an empty name.
        QTest::addColumn<QString>("table");
        QTest::newRow("parent") << QStringLiteral("../t.csv");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
        QTest::newRow("missing") << QStringLiteral("none.csv");
        QTest::newRow("empty") << QString();
    }
    void tableOutsideTheDirectory()
    {
        QFETCH(QString, table);
        QTemporaryDir dir;
        // The reader is rooted at work while t.csv exists one level up, so "../t.csv" names a real
        // file that must still be refused.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("work")));
        WriteFile(dir.filePath(QStringLiteral("t.csv")), "a\n1\n");
        TTextReader reader(dir.filePath(QStringLiteral("work")));
        // `OpenTable` and `RowCount` must both refuse the name.
        QVERIFY_THROWS_EXCEPTION(TSourceError, reader.OpenTable(table));
        QVERIFY_THROWS_EXCEPTION(TSourceError, reader.RowCount(table));
    }

    // Constructing a reader on a directory that does not exist throws at once.
    void missingDirectory()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(TSourceError, TTextReader(dir.filePath(QStringLiteral("none"))));
    }
};

QTEST_GUILESS_MAIN(TestTextReader)
#include "tst_textreader.moc"
