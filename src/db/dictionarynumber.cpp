/*
 * Turns the text typed into a record dialog's number field into the value to store, or refuses it
 * with a message for the operator; the numberfield builders give each column's range.
 */
#include "db/dictionarynumber.h"

#include "base/error.h"

#include <QLocale>

#include <cmath>

namespace velmar {

using namespace Qt::StringLiterals;

namespace {

QString Bound(double value, int decimals)
{
    return QLocale(QLocale::Russian).toString(value, 'f', decimals);
}

}  // namespace

QVariant ParseNumberField(const QString& text, const TNumberField& field)
{
    QString typed = text.trimmed();
    if (typed.isEmpty())
        return field.emptyIsNull ? QVariant() : QVariant(u"0"_s);
    typed.replace(u',', u'.');
    bool ok = false;
    const double value = typed.toDouble(&ok);
    const bool whole = field.decimals == 0;
    // Also refuses infinite and NaN results, and any fraction when decimals is 0.
    const bool fits = ok && std::isfinite(value) && value >= field.minimum && value <= field.maximum &&
                      (!whole || value == std::floor(value));
    if (!fits) {
        throw TError(u"Поле \""_s + field.caption + u"\": ожидается "_s +
                     (whole ? u"целое число"_s : u"число"_s) + u" от "_s +
                     Bound(field.minimum, field.decimals) + u" до "_s + Bound(field.maximum, field.decimals) +
                     u", введено \""_s + text.trimmed() + u"\"."_s);
    }
    // Stored with exactly the field's decimals: "2.5" with 2 decimals becomes "2.50".
    return QVariant(QString::number(value, 'f', field.decimals));
}

namespace numberfield {

TNumberField Decimal(const QString& caption, int precision, int scale, bool emptyIsNull)
{
    // The largest value a DECIMAL(precision, scale) holds: precision 5, scale 2 gives 1000 - 0.01
    // = 999.99.
    const double limit = std::pow(10.0, precision - scale) - std::pow(10.0, -scale);
    return {caption, -limit, limit, scale, emptyIsNull};
}

TNumberField SmallInt(const QString& caption)
{
    return {caption, 0, 32767, 0, false};
}

TNumberField Int(const QString& caption)
{
    return {caption, 0, 2147483647, 0, false};
}

}  // namespace numberfield

}  // namespace velmar
