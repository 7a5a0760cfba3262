/*
 * Checks ConvertTextFileToAnsi, which rewrites a text file into the Windows-1251 bytes that
 * ToCp1251 gives. The two data tables feed their slots. converts writes the bytes to a temporary
 * file and converts it in place, then converts it into a second file, comparing each result with
 * the expected bytes. refuses expects a TSourceError carrying a given fragment, with the file left
 * as written.
 */
#include "sourcetestsupport.h"
#include "base/codepage.h"
#include "sources/sourcereader.h"
#include "sources/unicodereader.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmar;
using namespace velmar::test;

namespace {

// Writes each UTF-16 code unit of the string as two bytes, high byte first when bigEndian, so a
// unit 0x1234 gives 12 34 big-endian and 34 12 little-endian. No byte-order mark is written, so
// callers prepend it.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

}  // namespace

class TestUnicodeReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void converts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("result");
        const QString text = QStringLiteral("Код;Цена\r\nЖ-1;12,50\r\n");
        QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + text.toUtf8() << ToCp1251(text);
        // Without a mark, the whole file decides: valid UTF-8 with a letter beyond ASCII is
        // UTF-8, anything else stays as it is.
        QTest::newRow("UTF-8 without mark") << text.toUtf8() << ToCp1251(text);
        // 3 << 20 is 3,145,728 bytes of ASCII, so the only non-ASCII letter lies past the first
        // three megabytes and is found only if the whole file is scanned.
        QTest::newRow("UTF-8 without mark, letter at the end of a long file")
            << QByteArray(3 << 20, 'x') + QStringLiteral("Ж").toUtf8() << QByteArray(3 << 20, 'x') + ToCp1251(u"Ж");
        QTest::newRow("pure ASCII stays") << QByteArray("code;price\r\nA-1;12.5\r\n") << QByteArray("code;price\r\nA-1;12.5\r\n");
        QTest::newRow("Windows-1251 stays") << ToCp1251(text) << ToCp1251(text);
        // "Рџ" in Windows-1251 is the UTF-8 of "П"; the rest of the file is not UTF-8.
        QTest::newRow("Windows-1251 with a UTF-8-looking pair stays")
            << ToCp1251(u"Рџ;") + ToCp1251(text) << ToCp1251(u"Рџ;") + ToCp1251(text);
        // A trailing 0xD0 opens a two-byte UTF-8 sequence that never ends, so the file as a whole
        // is not UTF-8 and is left byte for byte.
        QTest::newRow("UTF-8 broken in the last row stays")
            << text.toUtf8() + "\xD0" << text.toUtf8() + "\xD0";
        QTest::newRow("UTF-16 LE") << "\xFF\xFE" + Utf16(text, false) << ToCp1251(text);
        QTest::newRow("UTF-16 BE") << "\xFE\xFF" + Utf16(text, true) << ToCp1251(text);
        // A character missing from the code page comes out as a question mark, and its neighbours
        // still convert.
        QTest::newRow("character beyond the code page") << "\xEF\xBB\xBF" + QStringLiteral("a中b").toUtf8()
                                                        << QByteArray("a?b");
        QTest::newRow("mark only") << QByteArray("\xFF\xFE") << QByteArray();
        QTest::newRow("empty file") << QByteArray() << QByteArray();
        // A lone 0xFF is only half of a UTF-16 mark, so it is kept as a plain byte.
        QTest::newRow("one byte") << QByteArray("\xFF") << QByteArray("\xFF");
        // A Cyrillic letter split between two blocks of the conversion.
        QTest::newRow("across blocks") << "\xEF\xBB\xBF" + QByteArray((1 << 20) - 4, 'x') + QStringLiteral("ЖЖ").toUtf8()
                                       << QByteArray((1 << 20) - 4, 'x') + ToCp1251(u"ЖЖ");
    }
    void converts()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, result);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.csv"));
        WriteFile(path, content);
        // Source and target are the same path here, so the conversion must cope with overwriting
        // its own input.
        ConvertTextFileToAnsi(path, path);
        QCOMPARE(ReadFile(path), result);

        // Into another file too.
        const QString source = dir.filePath(QStringLiteral("s.csv"));
        const QString target = dir.filePath(QStringLiteral("u.csv"));
        WriteFile(source, content);
        ConvertTextFileToAnsi(source, target);
        QCOMPARE(ReadFile(target), result);
        QCOMPARE(ReadFile(source), content);
    }

    // A refused file is left as it was.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // The bytes after each mark are an odd count, which cannot split into whole UTF-16 units.
        QTest::newRow("UTF-16 BE of odd length") << QByteArray("\xFE\xFF") + QByteArray("\x04\x16\x04\x10\x04\x1a\x00", 7)
                                                 << QStringLiteral("Ошибка в UTF16-файле: файл имеет нечётную длину.");
        QTest::newRow("UTF-16 LE of odd length") << QByteArray("\xFF\xFE" "abc")
                                                 << QStringLiteral("Ошибка в UTF16-файле: файл имеет нечётную длину.");
        // The UTF-32 little-endian mark begins with the same two bytes as the UTF-16 little-endian
        // one, so the two zero bytes after it are what tell them apart. The explicit length keeps
        // the embedded zeros in the array.
        QTest::newRow("UTF-32 LE") << QByteArray("\xFF\xFE\x00\x00" "a\0\0\0", 8) << QStringLiteral("UTF-32");
        QTest::newRow("UTF-32 BE") << QByteArray("\x00\x00\xFE\xFF\0\0\0a", 8) << QStringLiteral("UTF-32");
    }
    void refuses()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.csv"));
        WriteFile(path, content);
        try {
            ConvertTextFileToAnsi(path, path);
            QFAIL("no error");
        } catch (const TSourceError& e) {
            QVERIFY2(e.Message().contains(error), qPrintable(e.Message()));
        }
        // Even a refused in-place conversion leaves the file's bytes as they were.
        QCOMPARE(ReadFile(path), content);
    }

    void missingSource()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("none.csv"));
        QVERIFY_THROWS_EXCEPTION(TSourceError, ConvertTextFileToAnsi(path, path));
        // A failed conversion must not create the target.
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestUnicodeReader)
#include "tst_unicodereader.moc"
