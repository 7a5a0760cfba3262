/*
 * Tests the small helpers of base/utils.h and the Windows-1251 conversion of base/codepage.h.
 * Data-driven cases fix the expected text, and temporary directories serve the file helpers.
 * Expected CRCs are lowercase hex without leading zeros. The code page table is compared byte by
 * byte against Qt's windows-1251 decoder.
 */
#include "base/codepage.h"
#include "base/utils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;

namespace {

// A failing QVERIFY returns from this helper and records the failure, but the calling test goes
// on. The file is closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace

class TestUtils : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void crc32Hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("crc");
        // A null string hashes to zero, printed as a single "0".
        QTest::newRow("empty") << QString() << QStringLiteral("0");
        QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("352441c2");
        // "123456789" gives the standard CRC-32 check value, so the expected hashes follow that
        // CRC.
        QTest::newRow("check value") << QStringLiteral("123456789") << QStringLiteral("cbf43926");
        // 0x06b9df6f: no leading zero.
        QTest::newRow("leading zero dropped") << QStringLiteral("c") << QStringLiteral("6b9df6f");
        // Cyrillic is hashed as its Windows-1251 bytes (E0 E1 E2).
        QTest::newRow("cyrillic") << QStringLiteral("абв") << QStringLiteral("5fc2484b");
    }
    void crc32Hex()
    {
        QFETCH(QString, text);
        QFETCH(QString, crc);
        QCOMPARE(Crc32Hex(text), crc);
    }

    void mutexNameFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // In these cases every character other than a letter, digit or underscore is dropped:
        // backslashes, slashes, the colon, spaces and dots. Case is kept, and "_" survives in the
        // last row.
        QTest::newRow("windows path") << QStringLiteral("C:\\Program Files\\Velmar\\velmar.log")
                                      << QStringLiteral("CProgramFilesVelmarvelmarlog");
        QTest::newRow("unix path") << QStringLiteral("/opt/my app/velmar.ini")
                                   << QStringLiteral("optmyappvelmarini");
        QTest::newRow("bare") << QStringLiteral("success_job.log") << QStringLiteral("success_joblog");
    }
    void mutexNameFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(MutexNameFromPath(path), name);
    }

    void replaceAllText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        QTest::newRow("none") << QStringLiteral("abc") << QStringLiteral("x") << QStringLiteral("y")
                              << QStringLiteral("abc");
        // Matches are taken left to right without overlap: "aaaa" holds two "aa", not three.
        QTest::newRow("non-overlapping") << QStringLiteral("aaaa") << QStringLiteral("aa")
                                         << QStringLiteral("b") << QStringLiteral("bb");
        QTest::newRow("case-sensitive") << QStringLiteral("$Name$ $NAME$") << QStringLiteral("$NAME$")
                                        << QStringLiteral("x") << QStringLiteral("$Name$ x");
        // Inserted text is not searched again, so a replacement that contains the pattern is put
        // in once per original match.
        QTest::newRow("replacement holds pattern") << QStringLiteral("a-a") << QStringLiteral("a")
                                                   << QStringLiteral("aa") << QStringLiteral("aa-aa");
    }
    void replaceAllText()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        QCOMPARE(ReplaceAllText(text, pattern, replacement), result);
    }

    void newGuidString()
    {
        const QString a = NewGuidString();
        // Expects uppercase hex in braces, grouped 8-4-4-4-12. On failure the message shows the
        // string produced.
        QVERIFY2(QRegularExpression(QStringLiteral(
                     "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                     .match(a)
                     .hasMatch(),
                 qPrintable(a));
        // Two calls must differ.
        QVERIFY(a != NewGuidString());
    }

    void deleteDirectoryTreeRemovesReadOnlyAndNested()
    {
        QTemporaryDir tmp;
        const QString root = tmp.path() + QStringLiteral("/tree");
        // Read-only files, a hidden file and a nested directory without write permission must all
        // go. a/b/c can still be read and entered but not written, so its file cannot be unlinked
        // as it stands. The test checks only that the whole tree is gone.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b/c")));
        writeFile(root + QStringLiteral("/top.txt"), "x");
        writeFile(root + QStringLiteral("/a/b/c/deep.txt"), "y");
        writeFile(root + QStringLiteral("/a/.hidden"), "z");
        QFile::setPermissions(root + QStringLiteral("/top.txt"), QFile::ReadOwner);
        QFile::setPermissions(root + QStringLiteral("/a/b/c/deep.txt"), QFile::ReadOwner);
        QFile::setPermissions(root + QStringLiteral("/a/b/c"), QFile::ReadOwner | QFile::ExeOwner);
        DeleteDirectoryTree(root);
        QVERIFY(!QFileInfo::exists(root));
        DeleteDirectoryTree(root);  // a missing directory is no error
    }

    void copyFileContents()
    {
        QTemporaryDir tmp;
        const QString from = tmp.filePath(QStringLiteral("from.bin"));
        const QString to = tmp.filePath(QStringLiteral("to.bin"));
        // 3 MiB plus 17 bytes, so the size is not a round multiple of a large buffer. Each byte is
        // i*31 cut to char, so a repeated or shifted chunk would not compare equal.
        QByteArray data(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 31);
        writeFile(from, data);
        writeFile(to, QByteArray(5 * 1024 * 1024, 'x'));  // longer target is truncated
        QFile::setPermissions(from, QFile::ReadOwner);      // a read-only source is fine
        QVERIFY(CopyFileContents(from, to));
        QFile result(to);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), data);
        // A missing source makes the copy report false.
        QVERIFY(!CopyFileContents(tmp.filePath(QStringLiteral("missing")), to));
    }

    // The table of the code page agrees with the system's codec on every byte it defines.
    void codePageMatchesSystemCodec()
    {
        QStringDecoder decoder("windows-1251");
        QVERIFY(decoder.isValid());
        // Every byte is decoded both ways: the code page must give the decoder's character, and
        // encoding that character must give the byte back.
        for (int b = 0; b < 256; ++b) {
            if (b == 0x98)
                continue;  // undefined in the code page
            const QByteArray byte(1, char(b));
            const QString expected = decoder.decode(byte);
            QCOMPARE(FromCp1251(byte), expected);
            QCOMPARE(ToCp1251(expected), byte);
        }
        // A character outside the code page becomes "?", and the other two each become their
        // single code page byte.
        QCOMPARE(ToCp1251(QStringLiteral("漢€Ё")), QByteArray("?\x88\xA8"));
    }
};

QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
