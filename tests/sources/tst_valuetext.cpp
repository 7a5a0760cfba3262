/*
 * Checks the text forms that values take, each compared with an exact expected string. DecimalText
 * normalises decimal strings, DoubleText, FloatText and ScaledIntegerText print numbers, and
 * DateTimeText prints dates.
 */
#include "sources/valuetext.h"

#include <QTest>

#include <limits>

using namespace velmar;

class TestValueText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decimalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Spaces, leading zeros and trailing fractional zeros are stripped, and a whole result
        // loses its point.
        QTest::newRow("padded with zeros") << QStringLiteral("  012.500") << QStringLiteral("12.5");
        QTest::newRow("whole number") << QStringLiteral("100.00") << QStringLiteral("100");
        QTest::newRow("negative fraction") << QStringLiteral("-0.50") << QStringLiteral("-0.5");
        QTest::newRow("negative zero") << QStringLiteral("-0.0") << QStringLiteral("0");
        QTest::newRow("no integer part") << QStringLiteral(".5") << QStringLiteral("0.5");
        QTest::newRow("plus sign") << QStringLiteral("+7") << QStringLiteral("7");
        // Twenty digits is more than a qint64 or a double holds exactly, so the digits must stay
        // as text rather than pass through a number.
        QTest::newRow("long code keeps every digit")
            << QStringLiteral("12345678901234567890") << QStringLiteral("12345678901234567890");
        QTest::newRow("blank") << QStringLiteral("     ") << QString();
        // Text that is not a number with a point, such as a comma decimal, stars or a bare sign,
        // comes back trimmed but otherwise unchanged.
        QTest::newRow("decimal comma is not a number") << QStringLiteral(" 1,5 ") << QStringLiteral("1,5");
        QTest::newRow("overflow stars") << QStringLiteral("*****") << QStringLiteral("*****");
        QTest::newRow("sign alone") << QStringLiteral("-") << QStringLiteral("-");
    }
    void decimalText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DecimalText(text), expected);
    }

    void doubleText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fraction") << 12.5 << QStringLiteral("12.5");
        QTest::newRow("binary fraction shortest") << 0.1 << QStringLiteral("0.1");
        QTest::newRow("13-digit code") << 4607001234567.0 << QStringLiteral("4607001234567");
        // Large values are written out in full digits, not in exponent form.
        QTest::newRow("no exponent") << 1e20 << QStringLiteral("100000000000000000000");
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
        // NaN has no text and gives an empty string.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QString();
    }
    void doubleText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(DoubleText(value), expected);
    }

    void floatText()
    {
        // Widened to double, 0.1f would print as 0.10000000149011612.
        QCOMPARE(FloatText(0.1f), QStringLiteral("0.1"));
    }

    void scaledIntegerText_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        // The scale of 4 divides by 10,000: 125000 becomes 12.5000, then 12.5 once the trailing
        // zeros go.
        QTest::newRow("price") << qint64(125000) << QStringLiteral("12.5");
        QTest::newRow("small negative") << qint64(-5) << QStringLiteral("-0.0005");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
        // The smallest qint64 has no positive counterpart, yet its digits must still come out
        // whole: -9223372036854775808 becomes -922337203685477.5808.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << QStringLiteral("-922337203685477.5808");
    }
    void scaledIntegerText()
    {
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        QCOMPARE(ScaledIntegerText(value, 4), expected);
    }

    void dateTimeText()
    {
        QCOMPARE(DateTimeText(QDate(2024, 1, 31)), QStringLiteral("2024-01-31"));
        // Midnight is dropped from the text, any other time is appended zero-padded, and an
        // invalid date gives an empty string.
        QCOMPARE(DateTimeText(QDate(2024, 1, 31), QTime(0, 0)), QStringLiteral("2024-01-31"));
        QCOMPARE(DateTimeText(QDate(2024, 1, 31), QTime(7, 5, 9)), QStringLiteral("2024-01-31 07:05:09"));
        QCOMPARE(DateTimeText(QDate()), QString());
    }
};

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_valuetext.moc"
