#pragma once

#include <QDate>
#include <QTime>
#include <QString>

namespace velmar {

// How database readers write stored values as text, one form for every format, as a
// person reads them: no spurious zeros, no exponent for long codes, a dot as decimal
// separator whatever the locale.

// A decimal number written as text ("  012.500" -> "12.5", "-0.0" -> "0"); text that is
// not a plain decimal number comes back trimmed but otherwise as it is.
QString DecimalText(QStringView text);

// The shortest text that reads back as the same value ("12.5", "4607001234567").
QString DoubleText(double value);
QString FloatText(float value);

// A scaled integer (Access currency: 4 decimals) without trailing zeros.
QString ScaledIntegerText(qint64 value, int scale);

// "yyyy-MM-dd" as the workbook readers write dates, followed by " hh:mm:ss" when there is
// a time other than midnight.
QString DateTimeText(QDate date, QTime time = QTime());

QString BoolText(bool value);

}  // namespace velmar
