/*
 * Tests how a price list's header is recorded and checked again. MakeHeaderSignature records, for
 * a header row and a map from field to file column, the text above each mapped column.
 * CompareHeader checks a later month's rows against that signature: it reports Same, Moved with
 * new columns, row and move texts, or Failed with a message. SuggestMapping maps the header of a
 * new file using the shipped header words. The monthTwo rows change month one's table in one way
 * each, and an optional THeaderWords pointer decides whether renamed headers can be recognised.
 */
#include "columns/headersignature.h"
#include "columns/headerwords.h"

#include <QTest>

using namespace velmar;

using TRows = QList<QStringList>;
using TOutcome = THeaderComparison::TOutcome;
// Registered so TOutcome can serve as a QTest data column.
Q_DECLARE_METATYPE(TOutcome)

namespace {

// A price list as month 1 sent it: a title line, the header in row 2, two rows of data.
TRows MonthOne()
{
    // Rows count from 1, with the title in row 1, the header in row 2 and data in row 3.
    return {{QStringLiteral("Прайс-лист ООО «Ромашка»")},
            {QStringLiteral("Код"), QStringLiteral("Бренд"), QStringLiteral("Наименование"), QStringLiteral("Цена"),
             QStringLiteral("Остаток")},
            {QStringLiteral("OC-100"), QStringLiteral("ORVAN"), QStringLiteral("Фильтр"), QStringLiteral("100"),
             QStringLiteral("5")}};
}

// Fn is the n-th cell of a row, so F4 is the header "Цена"; the swap below shows this, moving
// price to F5.
const QHash<QString, QString> kMapping{{QStringLiteral("col_detail_code"), QStringLiteral("F1")},
                                       {QStringLiteral("col_producer"), QStringLiteral("F2")},
                                       {QStringLiteral("col_price_prov"), QStringLiteral("F4")}};

// The words the program ships.
THeaderWords ShippedWords()
{
    THeaderWords words;
    // VELMAR_DATA_DIR is joined to the file name at compile time; the words are read again at
    // every call.
    words.Read(QStringLiteral(VELMAR_DATA_DIR "/headerwords.txt"));
    return words;
}

}  // namespace

class TestHeaderSignature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The texts above the mapped columns, in the header row; empty cells left out.
    void signatureOfAFile()
    {
        // Row 2 is the header; its three mapped cells are all filled in, so they give three marks.
        const THeaderSignature s = MakeHeaderSignature(MonthOne(), 2, kMapping);
        QCOMPARE(s.headerRow, 2);
        // Index 2 is the price, which sits in F4, the rightmost of the three mapped columns.
        QCOMPARE(s.marks.size(), 3);
        QCOMPARE(s.marks[2].field, QStringLiteral("col_price_prov"));
        QCOMPARE(s.marks[2].text, QStringLiteral("Цена"));
        // Row 0 is not a header row, so the signature is empty.
        QVERIFY(MakeHeaderSignature(MonthOne(), 0, kMapping).IsEmpty());
    }

    // Every row compares with a signature of month one, header row 2. "said" is a move text, or
    // the expected start of the failure.
    void monthTwo_data()
    {
        QTest::addColumn<TRows>("rows");
        QTest::addColumn<TOutcome>("outcome");
        QTest::addColumn<QString>("priceColumn");
        QTest::addColumn<int>("headerRow");
        QTest::addColumn<QString>("said");  // a move, or the start of the failure
        QTest::addColumn<bool>("words");    // the shipped words are known
        TRows same = MonthOne();
        // Surrounding blanks and a change of case alone still count as Same.
        same[1][3] = QStringLiteral("  ЦЕНА ");
        QTest::newRow("same, blanks and case aside") << same << TOutcome::Same << QStringLiteral("F4") << 2 << QString() << false;
        TRows swapped = MonthOne();
        // Indexes 3 and 4 are 0-based, so price goes to F5 and stock to F4.
        swapped[1].swapItemsAt(3, 4);
        QTest::newRow("price and stock swapped") << swapped << TOutcome::Moved << QStringLiteral("F5") << 2
                                                 << QStringLiteral("«Цена» была в F4, теперь в F5") << false;
        TRows inserted = MonthOne();
        // Without the words, "Цена опт" is not taken for the price; the exact header is found one
        // column further, in F5.
        inserted[1].insert(3, QStringLiteral("Цена опт"));
        QTest::newRow("a column inserted before the price") << inserted << TOutcome::Moved << QStringLiteral("F5") << 2
                                                            << QStringLiteral("«Цена» была в F4, теперь в F5") << false;
        TRows titled = MonthOne();
        // A second title row moves the header to row 3, and the columns stay where they were.
        titled.insert(1, {QStringLiteral("Цены с НДС")});
        QTest::newRow("a title line added") << titled << TOutcome::Moved << QStringLiteral("F4") << 3
                                            << QStringLiteral("строка заголовков была 2-й, теперь 3-я") << false;
        TRows untitled = MonthOne();
        untitled.removeFirst();
        QTest::newRow("the title line removed") << untitled << TOutcome::Moved << QStringLiteral("F4") << 1
                                                << QStringLiteral("строка заголовков была 2-й, теперь 1-я") << false;
        TRows renamed = MonthOne();
        // Without the words a renamed header fails; the message names the old header and what F4
        // now says.
        renamed[1][3] = QStringLiteral("Цена, руб.");
        QTest::newRow("price renamed") << renamed << TOutcome::Failed << QStringLiteral("F4") << 2
                                       << QStringLiteral("Файл изменился с тех пор, как были размечены колонки: не "
                                                         "найдены заголовки «Цена» (в F4 теперь «Цена, руб.»)") << false;
        TRows deleted = MonthOne();
        // After the removal F4 holds "Остаток", and the message quotes it.
        deleted[1].removeAt(3);
        QTest::newRow("price deleted") << deleted << TOutcome::Failed << QStringLiteral("F4") << 2
                                       << QStringLiteral("Файл изменился с тех пор, как были размечены колонки: не "
                                                         "найдены заголовки «Цена» (в F4 теперь «Остаток»)") << false;
        TRows twice = MonthOne();
        // "Бренд" is now in F2 and F4, and "Цена" in F5 and F6, so both headers are ambiguous and
        // the message lists the two of them.
        twice[1][3] = QStringLiteral("Бренд");
        twice[1][4] = QStringLiteral("Цена");
        twice[1].append(QStringLiteral("Цена"));
        QTest::newRow("two candidates") << twice << TOutcome::Failed << QStringLiteral("F4") << 2
                                        << QStringLiteral("Заголовки «Бренд», «Цена» встречаются в файле несколько раз") << false;
        // With the words a renamed header is the one cell naming its field.
        QTest::newRow("price renamed, with the words") << renamed << TOutcome::Moved << QStringLiteral("F4") << 2
                                                       << QStringLiteral("«Цена» теперь «Цена, руб.»") << true;
        TRows renamedAndMoved = swapped;
        // Swapped and then renamed: PRICE in F5 is recognised through the words.
        renamedAndMoved[1][4] = QStringLiteral("PRICE");
        QTest::newRow("price renamed and moved, with the words")
            << renamedAndMoved << TOutcome::Moved << QStringLiteral("F5") << 2
            << QStringLiteral("«Цена» была в F4, теперь «PRICE» в F5") << true;
        TRows twoPrices = renamed;
        // Two cells that the words take for price give no single answer, so the price header
        // counts as not found.
        twoPrices[1].append(QStringLiteral("Цена опт"));
        QTest::newRow("two cells the words take for the price")
            << twoPrices << TOutcome::Failed << QStringLiteral("F4") << 2
            << QStringLiteral("Файл изменился с тех пор, как были размечены колонки: не найдены заголовки «Цена»") << true;
        // Deleting the price fails with the words too, because no cell names the field.
        QTest::newRow("price deleted, with the words")
            << deleted << TOutcome::Failed << QStringLiteral("F4") << 2
            << QStringLiteral("Файл изменился с тех пор, как были размечены колонки: не найдены заголовки «Цена»") << true;
    }

    void monthTwo()
    {
        QFETCH(TRows, rows);
        QFETCH(TOutcome, outcome);
        QFETCH(QString, priceColumn);
        QFETCH(int, headerRow);
        QFETCH(QString, said);
        QFETCH(bool, words);
        // Read at every call, so each row runs on a fresh THeaderWords.
        const THeaderWords shipped = ShippedWords();
        const THeaderComparison c =
            CompareHeader(MakeHeaderSignature(MonthOne(), 2, kMapping), rows, words ? &shipped : nullptr);
        QCOMPARE(c.outcome, outcome);
        if (outcome == TOutcome::Failed) {
            // A failure is checked by its start only, so the tail describing the cells may vary.
            QVERIFY2(c.failure.startsWith(said), qPrintable(c.failure));
            return;
        }
        QCOMPARE(c.fileColumns.value(QStringLiteral("col_price_prov")), priceColumn);
        QCOMPARE(c.headerRow, headerRow);
        // A non-empty said must be among the moves; an empty one is never a move.
        QCOMPARE(c.moves.contains(said), !said.isEmpty());
        if (outcome == TOutcome::Same)
            QVERIFY(c.moves.isEmpty());
    }

    // The header of a new file by the shipped words: the row, and the field of each column
    // ("1=col_producer"), for the fields of a price list.
    void newFileMapsItself_data()
    {
        // Keys of fieldOfColumn are 0-based column indexes, and headerRow counts rows from 1, with
        // 0 meaning the column names themselves and -1 no header.
        QTest::addColumn<QStringList>("columnNames");
        QTest::addColumn<TRows>("rows");
        QTest::addColumn<int>("headerRow");
        QTest::addColumn<QString>("fields");
        // Column names F1 to F6 carry no meaning, so the header has to come from the rows.
        const QStringList positional{QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"),
                                     QStringLiteral("F4"), QStringLiteral("F5"), QStringLiteral("F6")};
        const QStringList data{QStringLiteral("OC-100"), QStringLiteral("ORVAN"), QStringLiteral("Фильтр"),
                               QStringLiteral("100"), QStringLiteral("5"), QStringLiteral("1")};
        // Two title lines put the header in row 3, and "Цена, руб." still maps to the price.
        QTest::newRow("two title lines")
            << positional
            << TRows{{QStringLiteral("Прайс-лист ООО «Ромашка»")}, {QStringLiteral("Цена указана с НДС")},
                     QStringLiteral("Код;Бренд;Наименование;Цена, руб.;Остаток;Кратность").split(QLatin1Char(';')), data}
            << 3
            << QStringLiteral("0=col_detail_code,1=col_producer,3=col_price_prov,4=col_det_exists,5=col_min_quantity");
        // Price and Price (old) both name the price field; column 3 comes first and wins, and Qty
        // maps to col_det_exists.
        QTest::newRow("English, the first column naming a field wins")
            << positional
            << TRows{QStringLiteral("Part No.;Brand;Description;Price;Price (old);Qty").split(QLatin1Char(';')), data}
            << 1 << QStringLiteral("0=col_detail_code,1=col_producer,3=col_price_prov,5=col_det_exists");
        // Meaningful column names form the header themselves, so row 0 and the rows hold only
        // data.
        QTest::newRow("named columns") << QStringLiteral("Артикул;Производитель;Кол-во").split(QLatin1Char(';'))
                                       << TRows{data} << 0
                                       << QStringLiteral("0=col_detail_code,1=col_producer,2=col_det_exists");
        // "Артикул поставщика" goes to col_artikul_provider, not to col_detail_code as "Артикул"
        // alone does, because the longer word matches.
        QTest::newRow("the longest word decides")
            << positional << TRows{QStringLiteral("Код;Марка;Артикул поставщика").split(QLatin1Char(';'))} << 1
            << QStringLiteral("0=col_detail_code,1=col_producer,2=col_artikul_provider");
        // A row whose only cell is "Цена" is not accepted as the header, and the next row gives no
        // header either, so the result is -1 with no fields.
        QTest::newRow("one header cell is not a header")
            << positional << TRows{{QStringLiteral("Цена")}, {QStringLiteral("Ценовая группа"), QStringLiteral("Кодировка")}, data}
            << -1 << QString();
    }
    void newFileMapsItself()
    {
        QFETCH(QStringList, columnNames);
        QFETCH(TRows, rows);
        QFETCH(int, headerRow);
        QFETCH(QString, fields);
        const QStringList priceFields =
            QStringLiteral("col_detail_code col_producer col_comment col_price_prov col_ppg_name col_det_exists "
                           "col_min_quantity col_phand col_manager_comment col_artikul_provider col_term")
                .split(QLatin1Char(' '));
        // Only the fields in priceFields may be suggested.
        const THeaderSuggestion s = SuggestMapping(ShippedWords(), priceFields, columnNames, rows);
        QCOMPARE(s.headerRow, headerRow);
        QStringList found;
        for (auto it = s.fieldOfColumn.cbegin(); it != s.fieldOfColumn.cend(); ++it)
            found << QString::number(it.key()) + QLatin1Char('=') + it.value();
        // The keys are single digits, so a text sort matches the numeric order.
        found.sort();
        QCOMPARE(found.join(QLatin1Char(',')), fields);
    }
};

// Runs without a GUI, because only data classes are tested.
QTEST_GUILESS_MAIN(TestHeaderSignature)
#include "tst_headersignature.moc"
