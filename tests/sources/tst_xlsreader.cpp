#include "pricesfixture.h"
#include "sourcetestsupport.h"
#include "sources/xlsreader.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace velmar;
using namespace velmar::test;

namespace {

using TRowList = QList<QStringList>;

// The 6000-character cell of the fixtures (make-xls-fixtures.py).
QString LongText()
{
    return (QStringLiteral("Длинное описание товара: ") + QStringLiteral("кольцо уплотнительное резиновое, ").repeated(200))
        .left(6000);
}

TRowList ReadSheet(const QString& fixture, const QString& table)
{
    TXlsReader reader(FixturePath(fixture));
    auto cursor = reader.OpenTable(table);
    return ReadAll(*cursor);
}

// Opens a book and reads every row of every sheet; the error text, or "" when it read.
QString ReadEverything(const QString& path)
{
    try {
        TXlsReader reader(path);
        for (const QString& table : reader.TableNames()) {
            reader.RowCount(table);
            auto cursor = reader.OpenTable(table);
            while (cursor->Next())
                cursor->Value(0);
        }
    } catch (const TSourceError& e) {
        return e.Message();
    }
    return QString();
}

}  // namespace

class TestXlsReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // LibreOffice's copy of the prices book: the same rows as the 2007 book, the booleans
    // (which LibreOffice writes as formula results) included.
    void pricesSheet()
    {
        auto reader = TSourceReader::Open(ExcelConnection(FixturePath(QStringLiteral("prices.xls")), false));
        QCOMPARE(reader->TableNames(),
                 (QStringList{QStringLiteral("Прайс$"), QStringLiteral("'Sheet 1$'"), QStringLiteral("Empty$")}));
        auto cursor = reader->Query(QStringLiteral("SELECT * FROM [Прайс$]"));
        QCOMPARE(cursor->ColumnNames().size(), 8);
        const QList<QStringList> expected = PricesSheetRows(QStringLiteral("1"), QStringLiteral("0"));
        QCOMPARE(ReadAll(*cursor), expected);
        QCOMPARE(reader->QueryCount(QStringLiteral("SELECT COUNT(*) FROM [Прайс$]")), qint64(expected.size()));
        QCOMPARE(reader->RowCount(QStringLiteral("Empty$")), qint64(0));
    }

    // xlwt writes booleans as such: they read as 1 and 0, as in the 2007 reader.
    void xlwtBook()
    {
        TXlsReader reader(FixturePath(QStringLiteral("xlwt.xls")));
        QCOMPARE(reader.TableNames(), (QStringList{QStringLiteral("Лист1$"), QStringLiteral("'Second sheet$'")}));
        auto cursor = reader.OpenTable(QStringLiteral("Лист1$"));
        QCOMPARE(cursor->ColumnNames(), (QStringList{QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"),
                                                     QStringLiteral("F4")}));
        const QString e;
        QCOMPARE(ReadAll(*cursor),
                 (QList<QStringList>{
                     {QStringLiteral("Код"), QStringLiteral("Цена"), QStringLiteral("Дата"), e},
                     {QStringLiteral("Ж-1"), QStringLiteral("99.95"), QStringLiteral("2023-12-31"), e},
                     {QStringLiteral("4600210290001"), QStringLiteral("7"), e, QStringLiteral("1")},
                 }));
    }

    // Formula cells give the result the book keeps: numbers (dates by their format), text
    // from the STRING record after them (a shared formula record between, a long one over
    // CONTINUE records), booleans as 1 and 0; errors are no value. Rows of nothing but
    // formulas at the end are rows.
    void formulaResults_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("table");
        QTest::addColumn<TRowList>("rows");
        const QString e;
        QTest::newRow("every kind of result")
            << QStringLiteral("formulas.xls") << QStringLiteral("Формулы$")
            << TRowList{
                   {QStringLiteral("Код"), QStringLiteral("Цена"), QStringLiteral("Сумма"), QStringLiteral("Текст"),
                    QStringLiteral("Флаг"), QStringLiteral("Ошибка")},
                   {QStringLiteral("A-100"), QStringLiteral("12.5"), QStringLiteral("25"), QStringLiteral("Итого: 25"),
                    QStringLiteral("1"), e},
                   {QStringLiteral("2"), QStringLiteral("2024-03-15"), e, QStringLiteral("общая формула"),
                    QStringLiteral("0"), e},
                   {e, e, e, LongText(), e, e},
                   {e, e, QStringLiteral("7"), e, e, e},
                   {e, e, e, QStringLiteral("последняя"), e, e},
               };
        QTest::newRow("written by LibreOffice")
            << QStringLiteral("formulas-lo.xls") << QStringLiteral("Формулы$")
            << TRowList{
                   {QStringLiteral("Код"), QStringLiteral("Кол-во"), QStringLiteral("Цена"), QStringLiteral("Сумма"),
                    QStringLiteral("Подпись"), QStringLiteral("Есть"), QStringLiteral("Деление")},
                   {QStringLiteral("A-1"), QStringLiteral("3"), QStringLiteral("12.5"), QStringLiteral("37.5"),
                    QStringLiteral("A-1 x 3"), QStringLiteral("1"), e},
                   {QStringLiteral("A-2"), QStringLiteral("0"), QStringLiteral("0.1"), QStringLiteral("0"), e,
                    QStringLiteral("0"), QStringLiteral("0.3")},
                   {QStringLiteral("A-3"), QStringLiteral("4600210290001"), QStringLiteral("1"),
                    QStringLiteral("4600210290001"), QStringLiteral("прайс"), QStringLiteral("1"), e},
                   {e, e, e, QStringLiteral("4600210290038.5"), QStringLiteral("итого"), e, e},
               };
    }
    void formulaResults()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, table);
        QFETCH(TRowList, rows);
        TXlsReader reader(FixturePath(fixture));
        QCOMPARE(ReadAll(*reader.OpenTable(table)), rows);
        QCOMPARE(reader.RowCount(table), qint64(rows.size()));
    }

    // Shared strings over CONTINUE records: a 6000-character Cyrillic string, the strings
    // after it, and strings cut at a record's end that go on with their flags again.
    void longSharedStrings()
    {
        const TRowList rows = ReadSheet(QStringLiteral("longstrings.xls"), QStringLiteral("Лист1$"));
        QCOMPARE(rows.size(), 604);
        QCOMPARE(rows[1], (QStringList{QStringLiteral("1"), LongText()}));
        QCOMPARE(rows[2], (QStringList{QStringLiteral("2"), QStringLiteral("после длинной строки")}));
        QCOMPARE(rows[3], (QStringList{QStringLiteral("3"), QStringLiteral("ещё одна")}));
        for (int i = 0; i < 600; ++i)
            QCOMPARE(rows[4 + i][1], QStringLiteral("строка %1 ").arg(i).repeated(7));
    }

    // A long Cyrillic cell followed by more text, as LibreOffice writes it.
    void longCellByLibreOffice()
    {
        TXlsReader reader(FixturePath(QStringLiteral("longtext-lo.xls")));
        QCOMPARE(reader.TableNames(), QStringList{QStringLiteral("Прайс$")});
        const QString e;
        QCOMPARE(ReadAll(*reader.OpenTable(QStringLiteral("Прайс$"))),
                 (TRowList{{QStringLiteral("Код"), QStringLiteral("Описание"), e},
                           {QStringLiteral("Т-1"), LongText(), e},
                           {QStringLiteral("Т-2"), QStringLiteral("после длинной строки"), QStringLiteral("42")}}));
    }

    // Excel 5.0/95: text in the book's code page (1251), its own date format, numbers as
    // NUMBER, RK (whole and hundredths) and MULRK, a boolean, formulas with a text result.
    // The hidden sheet is a table, the chart sheet is not.
    void biff5Book()
    {
        TXlsReader reader(FixturePath(QStringLiteral("biff5.xls")));
        QCOMPARE(reader.TableNames(), (QStringList{QStringLiteral("Прайс$"), QStringLiteral("Скрытый$")}));
        const QString e;
        QCOMPARE(ReadAll(*reader.OpenTable(QStringLiteral("Прайс$"))),
                 (TRowList{
                     {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Цена"),
                      QStringLiteral("Дата"), e},
                     {QStringLiteral("Ж-1"), QStringLiteral("Щётка стеклоочистителя"), QStringLiteral("99.95"),
                      QStringLiteral("2024-03-15"), e},
                     {QStringLiteral("4600210"), QStringLiteral("Фильтр «Экстра»"), QStringLiteral("12.34"), e,
                      QStringLiteral("1")},
                     {QStringLiteral("5"), QStringLiteral("-7"), QStringLiteral("1.5"), e, e},
                     {e, QStringLiteral("сумма"), QStringLiteral("199.9"), e, e},
                 }));
        QCOMPARE(ReadAll(*reader.OpenTable(QStringLiteral("Скрытый$"))),
                 TRowList{QStringList{QStringLiteral("скрыто")}});
    }

    // A sheet full to the format's last row, read to its end.
    void fullSheet()
    {
        TXlsReader reader(FixturePath(QStringLiteral("rows65536.xls")));
        QCOMPARE(reader.RowCount(QStringLiteral("Big$")), qint64(65536));
        auto cursor = reader.OpenTable(QStringLiteral("Big$"));
        qint64 rows = 0;
        while (cursor->Next()) {
            ++rows;
            if (rows < 65536) {
                QCOMPARE(cursor->Value(0), QString::number(rows));
                QCOMPARE(cursor->Value(1), QStringLiteral("товар %1").arg((rows - 1) % 100));
            }
        }
        QCOMPARE(rows, qint64(65536));
        QCOMPARE(cursor->Value(0), QStringLiteral("65536"));
        QCOMPARE(cursor->Value(1), QStringLiteral("последняя строка"));
    }

    // What rarer writers do: rows out of order, a row's cells in any order, blank cells
    // after the last value (no rows), a LABEL record, an elapsed time, a book so small it
    // lives in the compound file's mini stream.
    void unusualBook()
    {
        TXlsReader reader(FixturePath(QStringLiteral("unusual.xls")));
        const QString e;
        auto cursor = reader.OpenTable(QStringLiteral("Order$"));
        QCOMPARE(cursor->ColumnNames().size(), 4);
        QCOMPARE(ReadAll(*cursor), (TRowList{{QStringLiteral("первая A"), QStringLiteral("первая B"), e, e},
                                             {QStringLiteral("вторая"), e, e, e},
                                             {QStringLiteral("третья"), QStringLiteral("36:00:00"), e, e}}));
        QCOMPARE(reader.RowCount(QStringLiteral("Order$")), qint64(3));
    }

    // A chart inside a worksheet is a substream of its own: its numbers are no cells, and
    // the sheet's cells after it are read. A chart sheet is no table. (The library once
    // used opened this book "successfully" without a handle: no sheets, status 0.)
    void embeddedChart()
    {
        TXlsReader reader(FixturePath(QStringLiteral("chart.xls")));
        QCOMPARE(reader.TableNames(), QStringList{QStringLiteral("Данные$")});
        QCOMPARE(ReadAll(*reader.OpenTable(QStringLiteral("Данные$"))),
                 (TRowList{{QStringLiteral("Товар"), QStringLiteral("Продажи")},
                           {QStringLiteral("Январь"), QStringLiteral("10")},
                           {QStringLiteral("Февраль"), QStringLiteral("20")}}));
    }

    // Cursors on two sheets of one book are read side by side.
    void twoCursors()
    {
        TXlsReader reader(FixturePath(QStringLiteral("prices.xls")));
        auto prices = reader.OpenTable(QStringLiteral("Прайс$"));
        auto other = reader.OpenTable(QStringLiteral("'Sheet 1$'"));
        QVERIFY(prices->Next());
        QVERIFY(other->Next());
        QCOMPARE(prices->Value(0), QStringLiteral("Прайс-лист ООО «Ромашка»"));
        QCOMPARE(other->Value(0), QStringLiteral("один"));
    }

    // A 2007 book named .xls is read as what it is.
    void packageUnderTheOldExtension()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("renamed.xls"));
        QVERIFY(QFile::copy(FixturePath(QStringLiteral("prices.xlsx")), path));
        auto reader = TSourceReader::Open(ExcelConnection(path, false));
        QCOMPARE(reader->RowCount(QStringLiteral("Прайс$")), qint64(9));
    }

    void brokenBooks_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        const QByteArray book = ReadFile(FixturePath(QStringLiteral("prices.xls")));
        const QByteArray small = ReadFile(FixturePath(QStringLiteral("unusual.xls")));
        const QString notXls = QStringLiteral("это не книга Excel 97-2003 (xls).");
        QTest::newRow("text") << QByteArray("Код;Цена\n1;2\n") << notXls;
        QTest::newRow("empty file") << QByteArray() << notXls;
        QTest::newRow("header only") << book.left(300) << QStringLiteral("файл обрывается раньше времени.");
        QTest::newRow("truncated") << book.left(book.size() / 2) << QStringLiteral("Не удаётся прочитать книгу Excel");
        // Found by the fuzzer in the library once used: it misbehaved on it.
        QTest::newRow("fuzzed book") << ReadFile(FixturePath(QStringLiteral("fuzz/xls-freexl-memory-error.xls")))
                                     << QStringLiteral("Не удаётся прочитать книгу Excel");
        // The allocation table sends the directory's chain round in a loop.
        QByteArray loop = book;
        QVERIFY(loop.size() > 1024);
        {
            const quint32 directory = qFromLittleEndian<quint32>(loop.constData() + 0x30);
            const quint32 fat = qFromLittleEndian<quint32>(loop.constData() + 0x4C);
            qToLittleEndian<quint32>(directory, loop.data() + 512 * (fat + 1) + 4 * directory);
        }
        QTest::newRow("chain in a loop") << loop << QStringLiteral("структура файла нарушена.");
        // A stream larger than the file.
        QByteArray huge = small;
        {
            const quint32 directory = qFromLittleEndian<quint32>(huge.constData() + 0x30);
            const qsizetype root = 512 * (qsizetype(directory) + 1);
            for (qsizetype e = root + 128; e < root + 512; e += 128) {
                if (huge[e + 0x42] == 2)
                    qToLittleEndian<quint32>(0x7FFFFFF0, huge.data() + e + 0x78);
            }
        }
        QTest::newRow("stream larger than the file") << huge << QStringLiteral("Не удаётся прочитать книгу Excel");
        // No workbook stream.
        QByteArray renamed = book;
        renamed.replace(QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16), QByteArray("X\0o\0r\0k\0b\0o\0o\0k\0", 16));
        QTest::newRow("no workbook") << renamed << QStringLiteral("в файле нет книги Excel.");
        const QString encrypted = QStringLiteral("зашифрована (защищена паролем)");
        QTest::newRow("password") << ReadFile(FixturePath(QStringLiteral("filepass.xls"))) << encrypted;
        QTest::newRow("encrypted 2007 book") << ReadFile(FixturePath(QStringLiteral("encrypted-package.xls")))
                                             << encrypted;
    }
    void brokenBooks()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xls"));
        WriteFile(path, content);
        try {
            auto reader = TSourceReader::Open(ExcelConnection(path, false));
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

    // Every prefix and many damaged copies of the fixtures read or fail with a message;
    // none may crash or hang the reader.
    void hostileInput_data()
    {
        QTest::addColumn<QString>("fixture");
        for (const char* name : {"formulas.xls", "biff5.xls", "longstrings.xls", "unusual.xls", "chart.xls",
                                 "prices.xls", "formulas-lo.xls"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void hostileInput()
    {
        QFETCH(QString, fixture);
        const QByteArray book = ReadFile(FixturePath(fixture));
        QTemporaryDir dir;
        int n = 0;
        // A new file each time: rewriting one in place makes the file system flush it.
        const auto readAs = [&](const QByteArray& content) {
            const QString path = dir.filePath(QStringLiteral("book%1.xls").arg(n++));
            WriteFile(path, content);
            const QString error = ReadEverything(path);
            QFile::remove(path);
            return error;
        };
        int failed = 0;
        for (qsizetype cut = 0; cut < book.size(); cut += qMax<qsizetype>(1, book.size() / 300))
            failed += !readAs(book.left(cut)).isEmpty();
        QVERIFY(failed > 0);
        QRandomGenerator random(20261213);
        for (int round = 0; round < 300; ++round) {
            QByteArray damaged = book;
            for (int i = 0; i < 8; ++i)
                damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
            const QString error = readAs(damaged);
            QVERIFY2(error.isEmpty() || error.startsWith(QStringLiteral("Не удаётся прочитать книгу Excel")) ||
                         error.startsWith(QStringLiteral("Книга \"")),
                     qPrintable(error));
        }
    }

    void missingSheetAndFile()
    {
        TXlsReader reader(FixturePath(QStringLiteral("prices.xls")));
        QVERIFY_THROWS_EXCEPTION(TSourceError, reader.OpenTable(QStringLiteral("Нет$")));
        QVERIFY_THROWS_EXCEPTION(TSourceError, TXlsReader(FixturePath(QStringLiteral("none.xls"))));
    }
};

QTEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xlsreader.moc"
