#pragma once

#include <QByteArrayView>
#include <QString>

namespace velmar {

// The encoding a text file's byte-order mark announces.
enum class TTextEncoding { SingleByte, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

TTextEncoding DetectTextEncoding(QByteArrayView head);
// The length of the mark of that encoding.
int ByteOrderMarkLength(TTextEncoding encoding);

// Rewrites a text file in Windows-1251 without a mark: UTF-8 and UTF-16 (either order)
// are converted, characters the code page lacks become "?". A file without a mark is
// UTF-8 when all its bytes are valid UTF-8 and hold at least one multi-byte sequence;
// any other stays as it is. source and target may be the same file; the target is
// replaced only once the whole conversion has succeeded. Returns the encoding the source
// was read in (SingleByte: left as it is). Throws TSourceError: a short read, a UTF-16
// file of odd length, a UTF-32 file.
TTextEncoding ConvertTextFileToAnsi(const QString& source, const QString& target);

}  // namespace velmar
