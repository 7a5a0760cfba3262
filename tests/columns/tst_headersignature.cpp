#include "columns/headersignature.h"

#include <QTest>

using namespace velmar;

using TRows = QList<QStringList>;
using TOutcome = THeaderComparison::TOutcome;
Q_DECLARE_METATYPE(TOutcome)

namespace {

// A price list as month 1 sent it: a title line, the header in row 2, two rows of data.
TRows MonthOne()
{
    return {{QStringLiteral("Прайс-лист ООО «Ромашка»")},
            {QStringLiteral("Код"), QStringLiteral("Бренд"), QStringLiteral("Наименование"), QStringLiteral("Цена"),
             QStringLiteral("Остаток")},
            {QStringLiteral("OC-100"), QStringLiteral("ORVAN"), QStringLiteral("Фильтр"), QStringLiteral("100"),
             QStringLiteral("5")}};
}

const QHash<QString, QString> kMapping{{QStringLiteral("col_detail_code"), QStringLiteral("F1")},
                                       {QStringLiteral("col_producer"), QStringLiteral("F2")},
                                       {QStringLiteral("col_price_prov"), QStringLiteral("F4")}};

}  // namespace

class TestHeaderSignature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The texts above the mapped columns, in the header row; empty cells left out.
    void signatureOfAFile()
    {
        const THeaderSignature s = MakeHeaderSignature(MonthOne(), 2, kMapping);
        QCOMPARE(s.headerRow, 2);
        QCOMPARE(s.marks.size(), 3);
        QCOMPARE(s.marks[2].field, QStringLiteral("col_price_prov"));
        QCOMPARE(s.marks[2].text, QStringLiteral("Цена"));
        QVERIFY(MakeHeaderSignature(MonthOne(), 0, kMapping).IsEmpty());
    }

    void monthTwo_data()
    {
        QTest::addColumn<TRows>("rows");
        QTest::addColumn<TOutcome>("outcome");
        QTest::addColumn<QString>("priceColumn");
        QTest::addColumn<int>("headerRow");
        QTest::addColumn<QString>("said");  // a move, or the start of the failure
        TRows same = MonthOne();
        same[1][3] = QStringLiteral("  ЦЕНА ");
        QTest::newRow("same, blanks and case aside") << same << TOutcome::Same << QStringLiteral("F4") << 2 << QString();
        TRows swapped = MonthOne();
        swapped[1].swapItemsAt(3, 4);
        QTest::newRow("price and stock swapped") << swapped << TOutcome::Moved << QStringLiteral("F5") << 2
                                                 << QStringLiteral("«Цена» была в F4, теперь в F5");
        TRows inserted = MonthOne();
        inserted[1].insert(3, QStringLiteral("Цена опт"));
        QTest::newRow("a column inserted before the price") << inserted << TOutcome::Moved << QStringLiteral("F5") << 2
                                                            << QStringLiteral("«Цена» была в F4, теперь в F5");
        TRows titled = MonthOne();
        titled.insert(1, {QStringLiteral("Цены с НДС")});
        QTest::newRow("a title line added") << titled << TOutcome::Moved << QStringLiteral("F4") << 3
                                            << QStringLiteral("строка заголовков была 2-й, теперь 3-я");
        TRows untitled = MonthOne();
        untitled.removeFirst();
        QTest::newRow("the title line removed") << untitled << TOutcome::Moved << QStringLiteral("F4") << 1
                                                << QStringLiteral("строка заголовков была 2-й, теперь 1-я");
        TRows renamed = MonthOne();
        renamed[1][3] = QStringLiteral("Цена, руб.");
        QTest::newRow("price renamed") << renamed << TOutcome::Failed << QStringLiteral("F4") << 2
                                       << QStringLiteral("Файл изменился с тех пор, как были размечены колонки: не "
                                                         "найдены заголовки «Цена» (в F4 теперь «Цена, руб.»)");
        TRows deleted = MonthOne();
        deleted[1].removeAt(3);
        QTest::newRow("price deleted") << deleted << TOutcome::Failed << QStringLiteral("F4") << 2
                                       << QStringLiteral("Файл изменился с тех пор, как были размечены колонки: не "
                                                         "найдены заголовки «Цена» (в F4 теперь «Остаток»)");
        TRows twice = MonthOne();
        twice[1][3] = QStringLiteral("Бренд");
        twice[1][4] = QStringLiteral("Цена");
        twice[1].append(QStringLiteral("Цена"));
        QTest::newRow("two candidates") << twice << TOutcome::Failed << QStringLiteral("F4") << 2
                                        << QStringLiteral("Заголовки «Бренд», «Цена» встречаются в файле несколько раз");
    }
    void monthTwo()
    {
        QFETCH(TRows, rows);
        QFETCH(TOutcome, outcome);
        QFETCH(QString, priceColumn);
        QFETCH(int, headerRow);
        QFETCH(QString, said);
        const THeaderComparison c = CompareHeader(MakeHeaderSignature(MonthOne(), 2, kMapping), rows);
        QCOMPARE(c.outcome, outcome);
        if (outcome == TOutcome::Failed) {
            QVERIFY2(c.failure.startsWith(said), qPrintable(c.failure));
            return;
        }
        QCOMPARE(c.fileColumns.value(QStringLiteral("col_price_prov")), priceColumn);
        QCOMPARE(c.headerRow, headerRow);
        QCOMPARE(c.moves.contains(said), !said.isEmpty());
        if (outcome == TOutcome::Same)
            QVERIFY(c.moves.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHeaderSignature)
#include "tst_headersignature.moc"
