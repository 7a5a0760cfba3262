#pragma once

#include <QString>

namespace velmar {

// How spreadsheet cells become text, the same for every workbook format.

// A number as a person sees it in a cell: at most 15 significant digits (what a
// spreadsheet shows), never an exponent, no trailing zeros, no ".0": 12.5 -> "12.5",
// 4600210290001 -> "4600210290001", 0.1 + 0.2 -> "0.3", 1e-7 -> "0.0000001".
QString FormatCellNumber(double value);

// What a cell's number format makes of its serial date value. Elapsed is a duration
// ([h]:mm:ss, [mm]:ss, [ss]): whole days count as hours.
enum class TDateKind { None, Date, DateTime, Time, Elapsed };

// A serial date in one fixed form: "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or "hh:mm:ss";
// a duration as hours:mm:ss with all its hours ("36:00:00" for 1.5, signed when negative).
// A serial outside the calendar comes out as a plain number.
QString FormatSerialDate(double serial, TDateKind kind, bool date1904);

// The date kind of a number format code ("dd.mm.yyyy", "h:mm", "#,##0.00" ...), and of
// the built-in formats by their number.
TDateKind DateKindOfFormatCode(const QString& code);
TDateKind DateKindOfBuiltinFormat(int id);

}  // namespace velmar
