#pragma once

#include <QByteArray>
#include <QString>

namespace velmar {

// Windows-1251, the single-byte code page of the program's files, logs and legacy text.
// A character the code page cannot represent becomes "?".
QByteArray ToCp1251(QStringView text);
QString FromCp1251(QByteArrayView bytes);

// A text file of ours as people keep it: UTF-8 when it is valid UTF-8 (a BOM dropped),
// otherwise Windows-1251.
QString DecodeTextFile(const QByteArray& bytes);

// The code-page byte of one character ('?' when it has none).
char Cp1251Byte(QChar c);
QChar Cp1251Char(char byte);

}  // namespace velmar
