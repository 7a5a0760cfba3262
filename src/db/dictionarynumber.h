#pragma once

#include <QString>
#include <QVariant>

namespace velmar {

// A number field of a record dialog: what the operator may type and what the column holds.
struct TNumberField {
    QString caption;        // the field's caption, for the refusal
    double minimum = 0;
    double maximum = 0;
    int decimals = 0;       // 0: whole numbers only
    bool emptyIsNull = false;  // an empty field stores NULL (otherwise 0)
};

// The value to store for the text typed into a number field: a comma or a point before the
// fraction, blanks around it ignored. Throws TError with a message for the operator when the
// text is not a number of the field's kind or lies outside its range.
QVariant ParseNumberField(const QString& text, const TNumberField& field);

// The ranges of the dictionaries' number columns.
namespace numberfield {
TNumberField Decimal(const QString& caption, int precision, int scale, bool emptyIsNull);
TNumberField SmallInt(const QString& caption);
TNumberField Int(const QString& caption);
}  // namespace numberfield

}  // namespace velmar
