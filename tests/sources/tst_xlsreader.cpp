#include "pricesfixture.h"
#include "sourcetestsupport.h"
#include "sources/xlsreader.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace velmar::test;

class TestXlsReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // LibreOffice's copy of the prices book: the same rows as the 2007 book. FreeXL gives
    // no value for the booleans LibreOffice writes as formula results.
    void pricesSheet()
    {
        auto reader = TSourceReader::Open(ExcelConnection(FixturePath(QStringLiteral("prices.xls")), false));
        QCOMPARE(reader->TableNames(),
                 (QStringList{QStringLiteral("Прайс$"), QStringLiteral("'Sheet 1$'"), QStringLiteral("Empty$")}));
        auto cursor = reader->Query(QStringLiteral("SELECT * FROM [Прайс$]"));
        QCOMPARE(cursor->ColumnNames().size(), 8);
        const QList<QStringList> expected = PricesSheetRows(QString(), QString());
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
        QTest::newRow("text") << QByteArray("Код;Цена\n1;2\n") << QStringLiteral("Не удаётся прочитать книгу Excel");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("Не удаётся прочитать книгу Excel");
        QTest::newRow("truncated") << book.left(book.size() / 2) << QStringLiteral("Не удаётся прочитать книгу Excel");
        // Found by the fuzzer: FreeXL itself misbehaves on it, which must end only the child.
        QTest::newRow("FreeXL memory error") << ReadFile(FixturePath(QStringLiteral("fuzz/xls-freexl-memory-error.xls")))
                                             << QStringLiteral("Не удаётся прочитать книгу Excel");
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

    void missingSheetAndFile()
    {
        TXlsReader reader(FixturePath(QStringLiteral("prices.xls")));
        QVERIFY_THROWS_EXCEPTION(TSourceError, reader.OpenTable(QStringLiteral("Нет$")));
        QVERIFY_THROWS_EXCEPTION(TSourceError, TXlsReader(FixturePath(QStringLiteral("none.xls"))));
    }
};

QTEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xlsreader.moc"
