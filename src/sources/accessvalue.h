#pragma once

#include <QByteArrayView>
#include <QString>

namespace velmar {

// Access column values as text, decoded from the bytes a row stores; "" for bytes that do
// not hold a value of the type.

// Date/Time: a double of days since 30.12.1899, the fraction the time of day.
QString AccessDateText(double value);

// Large Number: an 8-byte little-endian integer.
QString AccessBigIntText(QByteArrayView bytes);

// Date/Time Extended: 42 ASCII bytes, days since 01.01.0001 (19 digits), ":", seconds
// since midnight (12 digits) and their fraction in 100 ns (7 digits), ":7" and a zero.
// Written as "yyyy-MM-dd hh:mm:ss" (the time left out at midnight) with the fraction's
// significant digits after a dot.
QString AccessExtendedDateText(QByteArrayView bytes);

// Why a column of this type and extended flags cannot be read as text ("" when it can):
// calculated columns keep their value in a wrapper of their own, attachments and
// multi-valued fields in hidden tables, OLE objects and binary fields hold no text.
QString AccessUnreadableColumnKind(int type, int extendedFlags);

}  // namespace velmar
