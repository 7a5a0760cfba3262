/*
 * Exercises the dBASE reader, which treats a directory as the database and each .dbf file in it as
 * a table. Fixtures are copied into a temporary directory and made owner-writable so tests can
 * patch, truncate or rename them; one test builds a Visual FoxPro table byte by byte. Checks cover
 * the code page chosen from the language driver byte and memo files (.DBT or .FPT) chosen by the
 * table's version byte. They also cover binary fields with NULL flags, name lookup, and error text
 * for broken headers and memos. That error text starts with the file path and ends with the
 * reason.
 */
#include "sourcetestsupport.h"
#include "sources/dbfreader.h"
#include "sources/sourcereaderopen.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>

using namespace velmar;
using namespace velmar::test;

namespace {

// The tables of tests/data/dbf, written by tests/data/make-dbf-fixtures.cpp.
QString Fixture(const QString& name)
{
    // VELMAR_TEST_DATA is a string literal joined at compile time with the subdirectory.
    return QStringLiteral(VELMAR_TEST_DATA "/dbf/") + name;
}

bool CopyFixture(const QTemporaryDir& dir, const QString& name, const QString& as = QString())
{
    const QString target = dir.filePath(as.isEmpty() ? name : as);
    // setPermissions makes the copy owner-writable, which Patch and Truncate need; a failure in
    // either step fails the whole copy.
    return QFile::copy(Fixture(name), target)
           && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

bool Patch(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    // Bytes are overwritten in place, so the file keeps its size unless the patch runs past the
    // end. Any failed open, seek or short write returns false.
    return f.open(QIODevice::ReadWrite) && f.seek(offset) && f.write(bytes) == bytes.size();
}

bool Truncate(const QString& path, qint64 size)
{
    QFile f(path);
    // On a closed QFile, resize works on the file name, so no open is needed.
    return f.resize(size);
}

// The memo file of a fixture table: .DBT for dBASE, .FPT for FoxPro.
QString MemoFileOf(const QString& table)
{
    // Only names starting with MEMOFOX or MEMOVFP count as FoxPro; every other table gets .DBT.
    // Only the upper-case ".DBF" is replaced, so MEMOFOX.DBF becomes MEMOFOX.FPT.
    const bool fox = table.startsWith(QLatin1String("MEMOFOX")) || table.startsWith(QLatin1String("MEMOVFP"));
    return QString(table).replace(QStringLiteral(".DBF"), fox ? QStringLiteral(".FPT") : QStringLiteral(".DBT"));
}

// Collects column NOTE of every record in order, so a memo the reader gives as empty still takes a
// place in the list.
QStringList Notes(TDbfReader& reader, const QString& table)
{
    auto cursor = reader.OpenTable(table);
    QStringList read;
    while (cursor->Next())
        read.append(cursor->Value(QStringLiteral("NOTE")));
    return read;
}

QString LongMemo()
{
    // 35 copies of the 20-character phrase plus 6 characters make 706 characters, longer than one
    // 512-byte dBASE block in a one-byte code page.
    return QStringLiteral("Длинное примечание, ").repeated(35) + QStringLiteral("конец.");
}


}  // namespace

class TestDbfReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only .dbf files count, whatever their case, and the memo file is left out. The expected
    // order, upper-case names before price1251.dbf, is an ordinal sort.
    void tableNamesAreTheDbfFiles()
    {
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, QStringLiteral("PRICE866.DBF")));
        QVERIFY(CopyFixture(dir, QStringLiteral("price1251.dbf")));
        QVERIFY(CopyFixture(dir, QStringLiteral("MEMO3.DBF")));
        QVERIFY(CopyFixture(dir, QStringLiteral("MEMO3.DBT")));
        // Opening for writing creates the empty readme.txt, a file that must not show up as a
        // table.
        QFile other(dir.filePath(QStringLiteral("readme.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));

        auto reader = OpenDbfSource(dir.path());
        QCOMPARE(reader->TableNames(),
                 QStringList({QStringLiteral("MEMO3.DBF"), QStringLiteral("PRICE866.DBF"),
                              QStringLiteral("price1251.dbf")}));
    }

    void readsDosTable()
    {
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, QStringLiteral("PRICE866.DBF")));
        TDbfReader reader(dir.path());

        // The third record is deleted. Numbers lose their padding zeros, long codes keep
        // every digit, blank numbers and dates read empty, "?" is no logical value.
        const TRows expected{
            {QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("PRICE"), QStringLiteral("QTY"),
             QStringLiteral("BARCODE"), QStringLiteral("DELIVERY"), QStringLiteral("INSTOCK")},
            {QStringLiteral("OC 90"), QStringLiteral("Фильтр масляный"), QStringLiteral("12.5"), QStringLiteral("3"),
             QStringLiteral("4607001234567"), QStringLiteral("2024-01-31"), QStringLiteral("True")},
            {QStringLiteral("ABC-1"), QStringLiteral("Колодки тормозные, Ёж"), QStringLiteral("1250"),
             QStringLiteral("0"), QString(), QString(), QStringLiteral("False")},
            {QStringLiteral("  lead"), QStringLiteral("пробел в начале"), QStringLiteral("-3.75"), QString(),
             QStringLiteral("0"), QStringLiteral("1999-12-31"), QString()},
        };
        // The deleted third record is missing, so the fixture's four records give three data rows
        // after the header.
        QCOMPARE(ReadAll(reader, QStringLiteral("PRICE866.DBF")), expected);
        // The SQL count skips the deleted record too.
        QCOMPARE(reader.QueryCount(QStringLiteral("SELECT COUNT(*) FROM [PRICE866.DBF]")), qint64(3));
    }

    void readsWindowsTableWithCyrillicFieldNames()
    {
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, QStringLiteral("price1251.dbf")));
        TDbfReader reader(dir.path());
        const TRows expected{
            {QStringLiteral("КОД"), QStringLiteral("НАИМЕН"), QStringLiteral("ЦЕНА")},
            {QStringLiteral("А-1"), QStringLiteral("Свеча зажигания"), QStringLiteral("99.9")},
            {QStringLiteral("Б-2"), QStringLiteral("Щётка стеклоочистителя"), QStringLiteral("0.05")},
        };
        QCOMPARE(ReadAll(reader, QStringLiteral("price1251.dbf")), expected);

        auto cursor = reader.OpenTable(QStringLiteral("price1251.dbf"));
        QVERIFY(cursor->Next());
        // Name lookup ignores case for Cyrillic as well: цена finds ЦЕНА.
        QCOMPARE(cursor->Value(QStringLiteral("цена")), QStringLiteral("99.9"));
    }

    void codePageFollowsLanguageDriver_data()
    {
        QTest::addColumn<int>("driver");
        QTest::addColumn<QString>("codec");
        // Byte 29 of the header is the language driver. 0x65 and 0x26 select IBM866, and every
        // other value here, including none and unknown ones, falls back to windows-1251.
        QTest::newRow("0xC9 Russian Windows") << 0xC9 << QStringLiteral("windows-1251");
        QTest::newRow("0x57 ANSI") << 0x57 << QStringLiteral("windows-1251");
        QTest::newRow("none") << 0x00 << QStringLiteral("windows-1251");
        QTest::newRow("unknown") << 0x03 << QStringLiteral("windows-1251");
        QTest::newRow("0x65 Russian DOS") << 0x65 << QStringLiteral("IBM866");
        QTest::newRow("0x26 Russian OEM") << 0x26 << QStringLiteral("IBM866");
    }
    void codePageFollowsLanguageDriver()
    {
        QFETCH(int, driver);
        QFETCH(QString, codec);
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, QStringLiteral("price1251.dbf"), QStringLiteral("T.DBF")));
        // Only the language driver byte of the windows-1251 fixture changes, so the stored bytes
        // stay the same in every row.
        QVERIFY(Patch(dir.filePath(QStringLiteral("T.DBF")), 29, QByteArray(1, char(driver))));

        // The expected text is the stored windows-1251 bytes decoded with the codec the driver
        // should select. Under a cp866 driver the same bytes decode to other letters, and the
        // reader must produce exactly those.
        const QByteArray stored = QStringEncoder("windows-1251").encode(QStringLiteral("Свеча зажигания"));
        QStringDecoder decoder(codec.toLatin1().constData());
        TDbfReader reader(dir.path());
        auto cursor = reader.OpenTable(QStringLiteral("T.DBF"));
        QVERIFY(cursor->Next());
        // Value(1) is the second column, НАИМЕН, read from the first record.
        QCOMPARE(cursor->Value(1), decoder.decode(stored).operator QString());
    }

    void readsMemos_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("notes");
        // The long memo runs over two 512-byte blocks, over many FoxPro ones.
        QTest::newRow("dBASE III") << QStringLiteral("MEMO3.DBF")
                                   << QStringList({QStringLiteral("Короткое примечание"), LongMemo(), QString()});
        QTest::newRow("dBASE IV") << QStringLiteral("MEMO4.DBF")
                                  << QStringList({QStringLiteral("Примечание dBASE IV"), QString()});
        // Pointers in digits, cp866; the last memo is a picture.
        QTest::newRow("FoxPro 2.x") << QStringLiteral("MEMOFOX.DBF")
                                    << QStringList({QStringLiteral("Примечание FoxPro"), QString(), LongMemo(), QString()});
        // Binary pointers, cp1251; the last memo is a text of no length.
        QTest::newRow("Visual FoxPro")
            << QStringLiteral("MEMOVFP.DBF")
            << QStringList({QStringLiteral("Примечание Visual FoxPro"), QString(), LongMemo(), QString()});
    }
    void readsMemos()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, notes);
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, table));
        // The memo file is copied beside its table, as the reader looks for it in the same
        // directory.
        QVERIFY(CopyFixture(dir, MemoFileOf(table)));
        TDbfReader reader(dir.path());
        QCOMPARE(Notes(reader, table), notes);
    }

    // The table's version names its memo file; a table beside the other kind only reads
    // that one.
    void memoFileFollowsTableVersion_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("version");  // written over the table's, or -1
        QTest::addColumn<QStringList>("memoFiles");  // fixture, and the name it is copied as
        QTest::addColumn<QStringList>("notes");
        const QStringList fox{QStringLiteral("Примечание FoxPro"), QString(), LongMemo(), QString()};
        const QStringList dBase{QStringLiteral("Короткое примечание"), LongMemo(), QString()};
        // memoFiles holds pairs of fixture and target name. Here the FoxPro table also has a .DBT
        // renamed to match it and must still read its own .FPT notes.
        QTest::newRow("FoxPro table beside a .dbt")
            << QStringLiteral("MEMOFOX.DBF") << -1
            << QStringList{QStringLiteral("MEMOFOX.FPT"), QStringLiteral("MEMOFOX.FPT"), QStringLiteral("MEMO3.DBT"),
                           QStringLiteral("MEMOFOX.DBT")}
            << fox;
        QTest::newRow("dBASE table beside an .fpt")
            << QStringLiteral("MEMO3.DBF") << -1
            << QStringList{QStringLiteral("MEMO3.DBT"), QStringLiteral("MEMO3.DBT"), QStringLiteral("MEMOFOX.FPT"),
                           QStringLiteral("MEMO3.FPT")}
            << dBase;
        // The version byte is overwritten so the table claims another format while only its .FPT
        // is present. The notes must still be read from that file.
        QTest::newRow("dBASE table with only an .fpt")
            << QStringLiteral("MEMOFOX.DBF") << 0x83
            << QStringList{QStringLiteral("MEMOFOX.FPT"), QStringLiteral("MEMOFOX.FPT")} << fox;
        QTest::newRow("FoxPro table with only a .dbt")
            << QStringLiteral("MEMO3.DBF") << 0xF5 << QStringList{QStringLiteral("MEMO3.DBT"), QStringLiteral("MEMO3.DBT")}
            << dBase;
    }
    void memoFileFollowsTableVersion()
    {
        QFETCH(QString, table);
        QFETCH(int, version);
        QFETCH(QStringList, memoFiles);
        QFETCH(QStringList, notes);
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, table));
        if (version >= 0)
            QVERIFY(Patch(dir.filePath(table), 0, QByteArray(1, char(version))));
        // Steps through memoFiles two at a time, copying entry i under the name in entry i + 1.
        for (qsizetype i = 0; i + 1 < memoFiles.size(); i += 2)
            QVERIFY(CopyFixture(dir, memoFiles[i], memoFiles[i + 1]));
        TDbfReader reader(dir.path());
        QCOMPARE(Notes(reader, table), notes);
    }

    // Visual FoxPro keeps integers, currency, doubles and times in binary, and which
    // fields are NULL in a system field of flags that is no column.
    void readsVisualFoxProBinaryFields()
    {
        // One field descriptor as it is written below: name, type letter, length, decimal count
        // and the flags byte at offset 18.
        struct TFieldSpec {
            const char* name;
            char type;
            int length;
            int decimals;
            quint8 flags;
        };
        // PRICE and STAMP carry flag 0x02 and own bits 0 and 1 of _NullFlags, in field order;
        // _NullFlags itself has flags 0x05 and is not returned as a column.
        const std::vector<TFieldSpec> fields{{"CODE", 'C', 6, 0, 0},          {"QTY", 'I', 4, 0, 0},
                                             {"PRICE", 'Y', 8, 4, 0x02},      {"WEIGHT", 'B', 8, 3, 0},
                                             {"STAMP", 'T', 8, 0, 0x02},      {"_NullFlags", '0', 1, 0, 0x05}};
        // Writes the low bytes of v in little-endian order; le(5, 4) gives 05 00 00 00, and
        // le(quint64(-3), 4) gives the four low bytes of -3.
        const auto le = [](quint64 v, int bytes) {
            QByteArray b;
            for (int i = 0; i < bytes; ++i)
                b.append(char(v >> (8 * i)));
            return b;
        };
        // Copies the double's bit pattern into an integer so le can emit its eight bytes
        // unchanged.
        const auto dbl = [&](double d) {
            quint64 raw = 0;
            std::memcpy(&raw, &d, sizeof d);
            return le(raw, 8);
        };
        // STAMP stores this Julian day in its first four bytes and the milliseconds since midnight
        // in the next four. 36900000 ms is 10*3600000 + 15*60000, so 10:15:00.
        const qint64 day = QDate(2024, 1, 31).toJulianDay();
        // Each record starts with a space as its deletion flag, then CODE padded to six. PRICE
        // holds currency with four implied decimals: 123456 reads as 12.3456 and -25000 as -2.5.
        const QList<QByteArray> records{
            QByteArray(" A1    ") + le(5, 4) + le(123456, 8) + dbl(1.5) + le(quint64(day), 4) + le(36900000, 4) + '\0',
            // PRICE and STAMP NULL (bits 0 and 1); their bytes say otherwise.
            QByteArray(" B2    ") + le(quint64(-3), 4) + le(99, 8) + dbl(0.25) + le(quint64(day), 4) + le(0, 4) + '\x03',
            QByteArray(" C3    ") + le(0, 4) + le(quint64(-25000), 8) + dbl(0) + le(0, 4) + le(0, 4) + '\0'};
        // One flag byte plus the six field lengths, 36 bytes per record.
        const int recordLength = 1 + 6 + 4 + 8 + 8 + 8 + 1;
        // A 32-byte file header, six 32-byte descriptors (192), the 0x0D terminator and the 263
        // bytes after it: 488 in all.
        const int headerLength = 32 + 32 * int(fields.size()) + 1 + 263;
        QByteArray file(32, '\0');
        file[0] = char(0x30);
        // Header bytes 4, 8 and 10 hold the record count, header length and record length in
        // little-endian order; byte 29 below is the language driver.
        file.replace(4, 4, le(quint64(records.size()), 4));
        file.replace(8, 2, le(quint64(headerLength), 2));
        file.replace(10, 2, le(quint64(recordLength), 2));
        file[29] = char(0xC9);
        // Field offsets start at 1, after the flag byte, and advance by each length: CODE 1, QTY
        // 7, PRICE 11, WEIGHT 19, STAMP 27, _NullFlags 35.
        int offset = 1;
        for (const TFieldSpec& f : fields) {
            QByteArray d(32, '\0');
            // The name goes at the start of the descriptor, and the zero bytes already there pad
            // it to the type byte at 11.
            d.replace(0, int(qstrlen(f.name)), f.name);
            d[11] = f.type;
            d.replace(12, 4, le(quint64(offset), 4));
            d[16] = char(f.length);
            d[17] = char(f.decimals);
            d[18] = char(f.flags);
            file += d;
            offset += f.length;
        }
        // The terminator and 263 zero bytes end the header exactly at headerLength, where the
        // first record begins.
        file += '\x0D' + QByteArray(263, '\0');
        for (const QByteArray& r : records)
            file += r;
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("VFP.DBF")), file);

        TDbfReader reader(dir.path());
        const QString e;
        // B2's PRICE and STAMP read empty because their bits are set, though their bytes hold
        // values. C3's all-zero STAMP reads empty as well.
        const TRows expected{
            {QStringLiteral("CODE"), QStringLiteral("QTY"), QStringLiteral("PRICE"), QStringLiteral("WEIGHT"),
             QStringLiteral("STAMP")},
            {QStringLiteral("A1"), QStringLiteral("5"), QStringLiteral("12.3456"), QStringLiteral("1.5"),
             QStringLiteral("2024-01-31 10:15:00")},
            {QStringLiteral("B2"), QStringLiteral("-3"), e, QStringLiteral("0.25"), e},
            {QStringLiteral("C3"), QStringLiteral("0"), QStringLiteral("-2.5"), QStringLiteral("0"), e}};
        QCOMPARE(ReadAll(reader, QStringLiteral("VFP.DBF")), expected);
    }

    void memoWithoutMemoFileReadsEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, QStringLiteral("MEMO3.DBF")));
        // Without MEMO3.DBT the table still opens, and every NOTE reads empty instead of raising
        // an error.
        TDbfReader reader(dir.path());
        const TRows expected{
            {QStringLiteral("CODE"), QStringLiteral("NOTE")},
            {QStringLiteral("A"), QString()},
            {QStringLiteral("B"), QString()},
            {QStringLiteral("C"), QString()},
        };
        QCOMPARE(ReadAll(reader, QStringLiteral("MEMO3.DBF")), expected);
    }

    void tableNamesIgnoreCaseAndStayInTheDirectory()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
        QVERIFY(CopyFixture(dir, QStringLiteral("PRICE866.DBF"), QStringLiteral("data/PRICE866.DBF")));
        QVERIFY(CopyFixture(dir, QStringLiteral("price1251.dbf"), QStringLiteral("OUTSIDE.DBF")));
        // The reader is rooted in the subdirectory, so OUTSIDE.DBF sits one level above it.
        TDbfReader reader(dir.filePath(QStringLiteral("data")));

        // A lower-case name finds PRICE866.DBF, and its three live records are counted.
        QCOMPARE(reader.RowCount(QStringLiteral("price866.dbf")), qint64(3));
        const QString missing = ErrorOf([&] { reader.OpenTable(QStringLiteral("NOPE.DBF")); });
        QVERIFY2(missing.contains(QStringLiteral("Таблица \"NOPE.DBF\" не найдена")), qPrintable(missing));
        // A name leading out of the directory must fail, though the file it names exists.
        QVERIFY(!ErrorOf([&] { reader.OpenTable(QStringLiteral("../OUTSIDE.DBF")); }).isEmpty());
    }

    void missingDirectory()
    {
        QTemporaryDir dir;
        const QString error = ErrorOf([&] { OpenDbfSource(dir.filePath(QStringLiteral("gone"))); });
        QVERIFY2(error.startsWith(QStringLiteral("Не найдена папка с таблицами dBASE")), qPrintable(error));
    }

    void brokenTable_data()
    {
        QTest::addColumn<qint64>("size");  // the file cut to this size; -1 keeps it
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // PRICE866.DBF: 257-byte header, 4 records of 94 bytes, end mark: 634 bytes.
        QTest::newRow("empty file") << qint64(0) << qint64(-1) << QByteArray() << QStringLiteral("пуст.");
        QTest::newRow("header cut") << qint64(20) << qint64(-1) << QByteArray()
                                    << QStringLiteral("заголовок таблицы обрезан.");
        QTest::newRow("field list cut") << qint64(100) << qint64(-1) << QByteArray()
                                        << QStringLiteral("заголовок таблицы обрезан.");
        QTest::newRow("last record cut") << qint64(600) << qint64(-1) << QByteArray()
                                         << QStringLiteral("в заголовке указано записей: 4, а в файле их помещается 3.");
        // Bytes 4 to 7 are the record count; all FF reads as 4294967295, while the intact file
        // holds space for 4.
        QTest::newRow("record count beyond the file")
            << qint64(-1) << qint64(4) << QByteArray("\xFF\xFF\xFF\xFF", 4)
            << QStringLiteral("в заголовке указано записей: 4294967295, а в файле их помещается 4.");
        // Bytes 10 and 11 are the record length. Zero is refused outright, and 10 is shorter than
        // the 94 bytes the fields take.
        QTest::newRow("zero record length") << qint64(-1) << qint64(10) << QByteArray(2, '\0')
                                            << QStringLiteral("неверный заголовок таблицы.");
        QTest::newRow("fields longer than the record") << qint64(-1) << qint64(10) << QByteArray("\x0A\x00", 2)
                                                       << QStringLiteral("поля не помещаются в запись.");
    }
    void brokenTable()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, QStringLiteral("PRICE866.DBF")));
        const QString path = dir.filePath(QStringLiteral("PRICE866.DBF"));
        if (size >= 0)
            QVERIFY(Truncate(path, size));
        if (offset >= 0)
            QVERIFY(Patch(path, offset, bytes));

        TDbfReader reader(dir.path());
        const QString table = QStringLiteral("PRICE866.DBF");
        const QString opened = ErrorOf([&] { reader.OpenTable(table); });
        // The message names the table by its native path, so it reads the same on each platform.
        QVERIFY2(opened.startsWith(QStringLiteral("Файл \"%1\"").arg(QDir::toNativeSeparators(path))),
                 qPrintable(opened));
        QVERIFY2(opened.endsWith(error), qPrintable(opened));
        // RowCount must fail with exactly the same message as OpenTable.
        QCOMPARE(ErrorOf([&] { reader.RowCount(table); }), opened);
    }

    void brokenMemo_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("file");  // patched
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // MEMO3.DBF: 97-byte header, records of 21 bytes, the memo pointer at byte 11.
        QTest::newRow("pointer past the memo file")
            << QStringLiteral("MEMO3.DBF") << QStringLiteral("MEMO3.DBF") << qint64(97 + 11)
            << QByteArray("       999") << QStringLiteral("поле \"NOTE\" записи 1 указывает на несуществующее примечание.");
        QTest::newRow("pointer not a number")
            << QStringLiteral("MEMO3.DBF") << QStringLiteral("MEMO3.DBF") << qint64(97 + 11)
            << QByteArray("      x1  ") << QStringLiteral("поле \"NOTE\" записи 1 указывает на несуществующее примечание.");
        // MEMO4.DBT: the first memo's length at byte 512 + 4.
        QTest::newRow("huge dBASE IV length")
            << QStringLiteral("MEMO4.DBF") << QStringLiteral("MEMO4.DBT") << qint64(516)
            << QByteArray("\xFF\xFF\xFF\x7F", 4) << QStringLiteral("примечание в поле \"NOTE\" записи 1 длиннее 16 МБ.");
        QTest::newRow("dBASE IV memo cut short")
            << QStringLiteral("MEMO4.DBF") << QStringLiteral("MEMO4.DBT") << qint64(516)
            << QByteArray("\x00\x10\x00\x00", 4) << QStringLiteral("поле \"NOTE\" записи 1 указывает на несуществующее примечание.");
        // MEMOFOX.DBF: 97-byte header, records of 21 bytes, the pointer at byte 11; its
        // first memo in block 8 of 64 bytes, the length at byte 512 + 4.
        QTest::newRow("FoxPro pointer past the memo file")
            << QStringLiteral("MEMOFOX.DBF") << QStringLiteral("MEMOFOX.DBF") << qint64(97 + 11)
            << QByteArray("      9999") << QStringLiteral("поле \"NOTE\" записи 1 указывает на несуществующее примечание.");
        QTest::newRow("huge FoxPro length")
            << QStringLiteral("MEMOFOX.DBF") << QStringLiteral("MEMOFOX.FPT") << qint64(516)
            << QByteArray("\x7F\xFF\xFF\xFF", 4) << QStringLiteral("примечание в поле \"NOTE\" записи 1 длиннее 16 МБ.");
        QTest::newRow("FoxPro memo cut short")
            << QStringLiteral("MEMOFOX.DBF") << QStringLiteral("MEMOFOX.FPT") << qint64(516)
            << QByteArray("\x00\x10\x00\x00", 4) << QStringLiteral("поле \"NOTE\" записи 1 указывает на несуществующее примечание.");
        // Offset 6 of the .FPT holds the block size, and zero must be refused before any block
        // number is multiplied by it.
        QTest::newRow("FoxPro block size 0")
            << QStringLiteral("MEMOFOX.DBF") << QStringLiteral("MEMOFOX.FPT") << qint64(6) << QByteArray(2, '\0')
            << QStringLiteral("неверный размер блока примечаний.");
        // MEMOVFP.DBF: 360-byte header (the 263 bytes after the fields included), records of
        // 15 bytes, the binary pointer at byte 11.
        QTest::newRow("Visual FoxPro pointer past the memo file")
            << QStringLiteral("MEMOVFP.DBF") << QStringLiteral("MEMOVFP.DBF") << qint64(360 + 11)
            << QByteArray("\xFF\xFF\xFF\x7F", 4) << QStringLiteral("поле \"NOTE\" записи 1 указывает на несуществующее примечание.");
    }
    void brokenMemo()
    {
        QFETCH(QString, table);
        QFETCH(QString, file);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(CopyFixture(dir, table));
        QVERIFY(CopyFixture(dir, MemoFileOf(table)));
        QVERIFY(Patch(dir.filePath(file), offset, bytes));

        TDbfReader reader(dir.path());
        // The error may come from OpenTable or from the first Next(), which reads the memo; both
        // run inside ErrorOf.
        const QString message = ErrorOf([&] { reader.OpenTable(table)->Next(); });
        QVERIFY2(message.startsWith(QStringLiteral("Файл \"")), qPrintable(message));
        QVERIFY2(message.endsWith(error), qPrintable(message));
    }
};

// Runs the slots without a GUI application; the .moc include supplies the meta-object code for the
// class declared in this .cpp.
QTEST_GUILESS_MAIN(TestDbfReader)
#include "tst_dbfreader.moc"
