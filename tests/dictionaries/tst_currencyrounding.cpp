// The currency rounding list, the currency sign and preview, and the number fields of the
// dictionaries' record dialogs.
#include "base/error.h"
#include "db/dictionarynumber.h"
#include "dictionaries/currencyrounding.h"

#include <QTest>

using namespace velmar;
using namespace Qt::StringLiterals;

class TestCurrencyRounding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row ties together a list position, its displayed text, the stored step value and the
    // preview of the fixed sample price. With step 0 the preview is the unrounded 10,89; with step
    // 1 it becomes 10,90.
    void roundingTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("price");
        QTest::addColumn<QString>("sample");
        QTest::newRow("none") << 0 << u"без округления"_s << 0 << u"10,89"_s;
        QTest::newRow("10 kop") << 1 << u"до 10 коп/цент"_s << 1 << u"10,90"_s;
        QTest::newRow("50 kop") << 2 << u"до 50 коп/цент"_s << 5 << u"11,00"_s;
        QTest::newRow("1") << 3 << u"до 1 руб/$/евр"_s << 10 << u"11,00"_s;
        QTest::newRow("5") << 4 << u"до 5 руб/$/евр"_s << 50 << u"15,00"_s;
        QTest::newRow("10") << 5 << u"до 10 руб/$/евр"_s << 100 << u"10,00"_s;
        QTest::newRow("25") << 6 << u"до 25 руб/$/евр"_s << 250 << u"25,00"_s;
        QTest::newRow("50") << 7 << u"до 50 руб/$/евр"_s << 500 << u"50,00"_s;
        QTest::newRow("100") << 8 << u"до 100 руб/$/евр"_s << 1000 << u"100,00"_s;
    }
    // All four functions are checked against the same row, so IndexOf and PriceOf must stay
    // inverse to each other over the nine listed steps.
    void roundingTable()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(int, price);
        QFETCH(QString, sample);
        QCOMPARE(rounding::Texts().at(index), text);
        QCOMPARE(rounding::IndexOf(price), index);
        QCOMPARE(rounding::PriceOf(index), price);
        QCOMPARE(rounding::Sample(price), sample);
    }

    // Any step outside the list is "произвольно", with no sample to show.
    void customSteps_data()
    {
        QTest::addColumn<int>("price");
        // 2 falls between the listed steps 1 and 5. The negative value and 10000 lie outside the
        // list altogether.
        QTest::newRow("7") << 7;
        QTest::newRow("2") << 2;
        QTest::newRow("negative") << -5;
        QTest::newRow("10000") << 10000;
    }
    void customSteps()
    {
        QFETCH(int, price);
        QCOMPARE(rounding::IndexOf(price), rounding::CustomIndex);
        QCOMPARE(rounding::Texts().at(rounding::IndexOf(price)), u"произвольно"_s);
        QCOMPARE(rounding::Sample(price), u"-?-"_s);
        // The reverse mapping has no fixed step for the custom position and returns -1.
        QCOMPARE(rounding::PriceOf(rounding::CustomIndex), -1);
    }

    void preview_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<int>("price");
        QTest::addColumn<QString>("preview");
        // "&euro;" and "&yen;" are replaced, but the upper-case "&EURO;" is left verbatim. Spaces
        // around the sign are trimmed. Position 1 puts the sign after the number, while 0 and -1
        // put it before. An unlisted step such as 7 shows "-?-". An empty sign on the right still
        // leaves the separating space.
        QTest::newRow("euro right") << 1 << u"&euro;"_s << 0 << u"10,89 €"_s;
        QTest::newRow("euro padded") << 0 << u" &euro; "_s << 100 << u"€ 10,00"_s;
        QTest::newRow("yen") << 0 << u"&yen;"_s << 1 << u"y 10,90"_s;
        QTest::newRow("entity case") << 0 << u"&EURO;"_s << 0 << u"&EURO; 10,89"_s;
        QTest::newRow("dollar left") << 0 << u"$"_s << 5 << u"$ 11,00"_s;
        QTest::newRow("rouble right") << 1 << u"р."_s << 7 << u"-?- р."_s;
        QTest::newRow("negative position is left") << -1 << u"$"_s << 0 << u"$ 10,89"_s;
        QTest::newRow("no sign") << 1 << QString() << 0 << u"10,89 "_s;
    }
    void preview()
    {
        QFETCH(int, position);
        QFETCH(QString, sign);
        QFETCH(int, price);
        QFETCH(QString, preview);
        QCOMPARE(CurrencyPreview(position, sign, price), preview);
    }

    void numberField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scale");
        QTest::addColumn<bool>("emptyIsNull");
        QTest::addColumn<QString>("stored");  // "!" refused, "<null>" NULL
        // Comma and point both work as the decimal separator and surrounding spaces are ignored.
        // The stored text uses a point and exactly scale decimals: "12,5" at scale 2 becomes
        // "12.50". Empty text becomes 0, or NULL when emptyIsNull is set.
        QTest::newRow("comma") << u"12,5"_s << 2 << false << u"12.50"_s;
        QTest::newRow("point") << u" 12.5 "_s << 2 << false << u"12.50"_s;
        QTest::newRow("negative") << u"-3"_s << 2 << false << u"-3.00"_s;
        QTest::newRow("empty is 0") << u""_s << 4 << false << u"0"_s;
        QTest::newRow("empty is null") << u"  "_s << 3 << true << u"<null>"_s;
        QTest::newRow("word") << u"abc"_s << 2 << false << u"!"_s;
        QTest::newRow("two separators") << u"1,2.3"_s << 2 << false << u"!"_s;
        // Precision 15 with scale 2 leaves 13 integer digits. So 9999999999999,99 fits, and the
        // 14-digit 10000000000000 is refused.
        QTest::newRow("too large") << u"10000000000000"_s << 2 << false << u"!"_s;
        QTest::newRow("largest") << u"9999999999999,99"_s << 2 << false << u"9999999999999.99"_s;
        // At scale 4 only 11 integer digits remain, so the 12-digit 100000000000 is refused.
        QTest::newRow("four decimals range") << u"100000000000"_s << 4 << false << u"!"_s;
        QTest::newRow("infinity") << u"inf"_s << 2 << false << u"!"_s;
        QTest::newRow("not a number") << u"nan"_s << 2 << false << u"!"_s;
    }
    void numberField()
    {
        QFETCH(QString, text);
        QFETCH(int, scale);
        QFETCH(bool, emptyIsNull);
        QFETCH(QString, stored);
        const TNumberField field = numberfield::Decimal(u"Поле"_s, 15, scale, emptyIsNull);
        // A refusal throws TError. Rows marked "!" must take the catch path, and the message must
        // name the field and the expected range. A "!" row that parses anyway fails the QCOMPARE,
        // because no stored value reads "!".
        try {
            const QVariant value = ParseNumberField(text, field);
            QCOMPARE(value.isNull() ? u"<null>"_s : value.toString(), stored);
        } catch (const TError& e) {
            QVERIFY2(stored == u"!"_s, qPrintable(e.Message()));
            QVERIFY(e.Message().startsWith(u"Поле \"Поле\": ожидается число от "_s));
        }
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("whole") << u"7"_s << u"7"_s;
        // A fraction is refused unless it is zero: "7.0" is stored as 7.
        QTest::newRow("fraction") << u"7,5"_s << u"!"_s;
        QTest::newRow("whole with zero fraction") << u"7.0"_s << u"7"_s;
        // 32768 is one above the largest signed 16-bit value, 32767.
        QTest::newRow("above smallint") << u"32768"_s << u"!"_s;
        // A negative whole number is refused as well.
        QTest::newRow("negative") << u"-1"_s << u"!"_s;
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        try {
            QCOMPARE(ParseNumberField(text, numberfield::SmallInt(u"Округление"_s)).toString(), stored);
        } catch (const TError& e) {
            QVERIFY2(stored == u"!"_s, qPrintable(e.Message()));
            QVERIFY(e.Message().contains(u"целое число"_s));
        }
    }
};

QTEST_GUILESS_MAIN(TestCurrencyRounding)
#include "tst_currencyrounding.moc"
