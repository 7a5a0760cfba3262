/*
 * Exercises the Access source reader against fixture databases copied into a temporary directory,
 * so each test can alter its own copy. Most tests build a TAccessReader or go through
 * OpenAccessSource, then compare table names, rows, counts or cursor values with expected text.
 * Otherwise they catch the reader's error with ErrorOf and check its message. Several tests first
 * damage the copy: one descriptor byte, XORed pages, a zeroed property length, or a redirected
 * table definition. They check that the reader then reports an error instead of crashing or
 * looping. Two tests feed raw bytes straight to AccessBigIntText and AccessExtendedDateText.
 */
#include "sourcetestsupport.h"
#include "accessfixture.h"

#include "sources/accessreader.h"
#include "sources/accessvalue.h"
#include "sources/sourcereaderopen.h"

#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace velmar;
using namespace velmar::test;

namespace {

// Table1 of V2010-test.accdb keeps its nine column descriptors (25 bytes each) right
// before the names A .. I. Sets one byte of the descriptor of column index, as Access
// would have written a column of another kind.
bool PatchColumnDescriptor(const QString& path, int column, int offset, char value)
{
    // The same read-write handle first supplies the bytes to search and then takes the one-byte
    // write, so no second open is needed.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // The whole file is searched in memory, so the offset found in data is also the file offset
    // handed to seek below.
    QByteArray data = f.readAll();
    QByteArray names;
    // Each name is the bytes 02 00, the letter and a zero byte, and the nine are joined back to
    // back into one pattern.
    for (char c = 'A'; c <= 'I'; ++c)
        names += QByteArray("\x02\x00", 2) + c + '\0';
    const qsizetype at = data.indexOf(names);
    // Returns false unless there is room for the nine 25-byte descriptors (225 bytes) before the
    // names and the pattern occurs exactly once, so a patch cannot land at an ambiguous place.
    if (at < 9 * 25 || data.indexOf(names, at + 1) >= 0)
        return false;
    // Worked example: column 7, offset 0 writes at at - 225 + 175, the first byte of H's
    // descriptor. A failed seek or a short write returns false.
    return f.seek(at - 9 * 25 + column * 25 + offset) && f.write(&value, 1) == 1;
}

// What a step writes to file descriptor 2.
QByteArray StderrOf(const std::function<void()>& step)
{
    // The temporary file takes the place of fd 2 while the step runs and is removed when capture
    // goes out of scope.
    QTemporaryFile capture;
    if (!capture.open())
        return "capture failed";
    // Buffered stdio text from before the swap is flushed to the real stderr, so it does not leak
    // into the capture.
    std::fflush(stderr);
    // A duplicate of the real stderr is kept so dup2 can put it back after the step.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    step();
    // Flushing again before restoring sends anything the step left in the stdio buffer into the
    // capture rather than to the restored stderr.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Writes through fd 2 share the file offset with capture's handle and leave it at the end, so
    // reading back needs a rewind.
    capture.seek(0);
    return capture.readAll();
}

}  // namespace

// Qt Test runs the slots in declaration order; each _data slot fills the table that the slot of
// the same name without the suffix reads with QFETCH.
class TestAccessReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QCOMPARE on QStringList is order sensitive, so the expected names are given in the order
    // TableNames must return them.
    void tableNamesLeaveOutSystemTables_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("tables");
        const QStringList four{QStringLiteral("Table1"), QStringLiteral("Table2"), QStringLiteral("Table3"),
                               QStringLiteral("Table4")};
        QTest::newRow("Jet 3") << QStringLiteral("V1997-test.mdb") << four;
        QTest::newRow("Jet 4") << QStringLiteral("V2003-numeric.mdb") << QStringList{QStringLiteral("test")};
        // MSysCompactError is a user table by its flags; the "MSys" name keeps it out.
        QTest::newRow("ACE 12") << QStringLiteral("V2007-numeric.accdb") << QStringList{QStringLiteral("test")};
        QTest::newRow("ACE 14") << QStringLiteral("V2010-test.accdb") << four;
    }
    void tableNamesLeaveOutSystemTables()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, tables);
        QTemporaryDir dir;
        // An empty path means the copy failed, and the test stops before the reader touches
        // anything.
        const QString path = CopyAccessFixture(dir, file);
        QVERIFY(!path.isEmpty());
        // Goes through the generic opener rather than TAccessReader, so the names are checked as
        // any source caller sees them.
        QCOMPARE(OpenAccessSource(path)->TableNames(), tables);
    }

    // Each row pairs a fixture and table with its whole expected content. The first TRows entry is
    // the header of column names, then one entry per record as text.
    void readsEveryKindOfValue_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<TRows>("rows");
        // Text, byte, integer, long, double, date, money, yes/no.
        const TRows table1{
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"),
             QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"), QStringLiteral("I")},
            {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
             QStringLiteral("0"), QStringLiteral("1981-12-12"), QStringLiteral("0"), QStringLiteral("False")},
            {QStringLiteral("abcdefg"), QStringLiteral("hijklmnop"), QStringLiteral("2"), QStringLiteral("222"),
             QStringLiteral("333333333"), QStringLiteral("444.555"), QStringLiteral("1974-09-21"),
             QStringLiteral("3.5"), QStringLiteral("True")},
        };
        // A memo, then decimals.
        const TRows numeric{
            {QStringLiteral("col1"), QStringLiteral("col2"), QStringLiteral("col3"), QStringLiteral("col4"),
             QStringLiteral("col5"), QStringLiteral("col6"), QStringLiteral("col7")},
            {QStringLiteral("some data"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"),
             QStringLiteral("4"), QStringLiteral("-1"), QStringLiteral("1")},
        };
        // The Jet 3 and ACE 14 fixtures hold the same Table1, so both rows share one expectation.
        QTest::newRow("Jet 3") << QStringLiteral("V1997-test.mdb") << QStringLiteral("Table1") << table1;
        QTest::newRow("ACE 14") << QStringLiteral("V2010-test.accdb") << QStringLiteral("Table1") << table1;
        QTest::newRow("Jet 4 decimals") << QStringLiteral("V2003-numeric.mdb") << QStringLiteral("test") << numeric;
        QTest::newRow("ACE 12 decimals") << QStringLiteral("V2007-numeric.accdb") << QStringLiteral("test") << numeric;
    }
    void readsEveryKindOfValue()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(TRows, rows);
        QTemporaryDir dir;
        const QString path = CopyAccessFixture(dir, file);
        QVERIFY(!path.isEmpty());
        TAccessReader reader(path);
        QCOMPARE(ReadAll(reader, table), rows);
        // The SQL count must agree with the records read: rows.size() minus the header row, so 2
        // for table1 and 1 for numeric.
        QCOMPARE(reader.QueryCount(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)), qint64(rows.size() - 1));
    }

    void tableNamesIgnoreCase()
    {
        QTemporaryDir dir;
        const QString path = CopyAccessFixture(dir, QStringLiteral("V2010-test.accdb"));
        QVERIFY(!path.isEmpty());
        TAccessReader reader(path);
        // "TABLE1" must find Table1, whose two records give a count of 2.
        QCOMPARE(reader.RowCount(QStringLiteral("TABLE1")), qint64(2));
        const QString error = ErrorOf([&] { reader.OpenTable(QStringLiteral("Table9")); });
        // Only the start of the message is compared, so whatever the reader appends after the
        // fixed phrase does not matter.
        QVERIFY2(error.startsWith(QStringLiteral("Таблица \"Table9\" не найдена в базе данных")), qPrintable(error));
        // System tables are not offered, so they cannot be read either.
        QVERIFY(!ErrorOf([&] { reader.OpenTable(QStringLiteral("MSysObjects")); }).isEmpty());
    }

    void cursorsDoNotDisturbEachOther()
    {
        QTemporaryDir dir;
        const QString path = CopyAccessFixture(dir, QStringLiteral("V2010-test.accdb"));
        QVERIFY(!path.isEmpty());
        TAccessReader reader(path);
        auto first = reader.OpenTable(QStringLiteral("Table1"));
        auto second = reader.OpenTable(QStringLiteral("Table1"));
        // The first cursor stays on record 1 while the second moves to record 2, and RowCount runs
        // in between; each cursor must keep its own position.
        QVERIFY(first->Next());
        QVERIFY(second->Next());
        QVERIFY(second->Next());
        QCOMPARE(reader.RowCount(QStringLiteral("Table1")), qint64(2));
        QCOMPARE(first->Value(QStringLiteral("A")), QStringLiteral("a"));
        QCOMPARE(second->Value(QStringLiteral("A")), QStringLiteral("abcdefg"));
        QVERIFY(first->Next());
        QCOMPARE(first->Value(QStringLiteral("B")), QStringLiteral("hijklmnop"));
        // After its second record the first cursor reports no more rows, so Table1 holds exactly
        // two.
        QVERIFY(!first->Next());
    }

    void filesThatAreNoDatabase_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // A zip header naming a spreadsheet mime type must be recognised as no Access database. An
        // empty file fails later, while the table list is read, so its message differs.
        QTest::newRow("spreadsheet renamed")
            << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00mimetypeapplication/vnd.oasis.opendocument.spreadsheet")
            << QStringLiteral("не является базой данных Access или повреждён.");
        QTest::newRow("empty file") << QByteArray()
                                    << QStringLiteral("Не удаётся прочитать список таблиц базы данных");
    }
    void filesThatAreNoDatabase()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // The .mdb extension makes the bytes look like a database by name alone.
        const QString path = dir.filePath(QStringLiteral("price.mdb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The error must come from opening, before any table is asked for.
        const QString message = ErrorOf([&] { OpenAccessSource(path); });
        QVERIFY2(message.contains(error), qPrintable(message));
    }

    // Kinds of column the fixtures lack, made from Table1 by changing a descriptor: the
    // money column H (8 bytes, 3.5 stored as 35000) as a Large Number; the date G marked
    // calculated; the text B as an OLE object; the long D as an attachment.
    void columnKinds_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        QTest::addColumn<QStringList>("values");  // of the column in both rows
        QTest::addColumn<QString>("error");       // when its values are asked for
        // Large number is the only kind that reads. H's eight money bytes come back as the plain
        // integers 0 and 35000 with no error, so values lists both rows and error is empty.
        QTest::newRow("large number") << 7 << 0 << 0x13 << QStringList{QStringLiteral("0"), QStringLiteral("35000")}
                                      << QString();
        // This case changes byte 16 instead of the type byte. The column is refused on the first
        // row, so no value is read.
        QTest::newRow("calculated") << 6 << 16 << 0xC0 << QStringList()
                                    << QStringLiteral("Столбец \"G\" таблицы \"Table1\" не может быть прочитан "
                                                      "(вычисляемое поле).");
        QTest::newRow("OLE object") << 1 << 0 << 0x0B << QStringList()
                                    << QStringLiteral("Столбец \"B\" таблицы \"Table1\" не может быть прочитан "
                                                      "(объект OLE).");
        QTest::newRow("attachment") << 3 << 0 << 0x12 << QStringList()
                                    << QStringLiteral("Столбец \"D\" таблицы \"Table1\" не может быть прочитан "
                                                      "(вложение или поле с несколькими значениями).");
    }
    void columnKinds()
    {
        QFETCH(int, column);
        QFETCH(int, offset);
        QFETCH(int, value);
        QFETCH(QStringList, values);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = CopyAccessFixture(dir, QStringLiteral("V2010-test.accdb"));
        QVERIFY(!path.isEmpty());
        // Patching the copy before the reader opens it means the reader sees only the altered
        // descriptor.
        QVERIFY(PatchColumnDescriptor(path, column, offset, char(value)));
        TAccessReader reader(path);
        auto cursor = reader.OpenTable(QStringLiteral("Table1"));
        QStringList read;
        QString message;
        while (cursor->Next()) {
            // The other columns read as before.
            QCOMPARE(cursor->Value(QStringLiteral("I")).isEmpty(), false);
            // The first error ends the loop, so message keeps the refusal and read holds only the
            // values before it.
            message = ErrorOf([&] { read.append(cursor->Value(column)); });
            if (!message.isEmpty())
                break;
        }
        QCOMPARE(read, values);
        // An empty expected error passes startsWith for any message, so the next check is what
        // makes an error for large number fail the test.
        QVERIFY2(message.startsWith(error), qPrintable(message));
        QCOMPARE(message.isEmpty(), error.isEmpty());
    }

    void largeNumberBytes_data()
    {
        // Bytes are read as a little-endian signed 64-bit integer: ff ff ff ff ff ff ff 7f is the
        // largest qint64, 00 .. 80 the smallest, fe ff .. -2. Seven bytes give an empty string.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("EAN") << QByteArray::fromHex("c7abb80730100000") << QStringLiteral("17798474017735");
        QTest::newRow("negative") << QByteArray::fromHex("feffffffffffffff") << QStringLiteral("-2");
        QTest::newRow("largest") << QByteArray::fromHex("ffffffffffffff7f") << QStringLiteral("9223372036854775807");
        QTest::newRow("smallest") << QByteArray::fromHex("0000000000000080") << QStringLiteral("-9223372036854775808");
        QTest::newRow("cut short") << QByteArray::fromHex("01020304050607") << QString();
    }
    void largeNumberBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(AccessBigIntText(bytes), text);
    }

    void extendedDateBytes_data()
    {
        // Each value is 19 digits of days from 0001-01-01, a colon, 12 digits of seconds in the
        // day, 7 fraction digits, then the tail. Worked: 49530 seconds is 13*3600 + 45*60 + 30, so
        // 13:45:30. A fraction of 1234500 prints as .12345 with trailing zeros dropped.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The length is given explicitly so the trailing zero byte is kept, since the plain const
        // char* constructor would stop at it.
        const QByteArray tail(":7\0", 3);
        QTest::newRow("date") << "0000000000000738959:000000000000" "0000000" + tail << QStringLiteral("2024-03-15");
        QTest::newRow("date and time") << "0000000000000738959:000000049530" "0000000" + tail
                                       << QStringLiteral("2024-03-15 13:45:30");
        QTest::newRow("fraction of a second") << "0000000000000738959:000000049530" "1234500" + tail
                                              << QStringLiteral("2024-03-15 13:45:30.12345");
        QTest::newRow("before 100 AD") << "0000000000000000000:000000000000" "0000000" + tail
                                       << QStringLiteral("0001-01-01");
        // These are the upper bounds: day 3652058 is 9999-12-31 and 86399 seconds is 23:59:59. One
        // more day or one more second yields an empty result.
        QTest::newRow("last day") << "0000000000003652058:000000086399" "9999999" + tail
                                  << QStringLiteral("9999-12-31 23:59:59.9999999");
        QTest::newRow("a day too far") << "0000000000003652059:000000000000" "0000000" + tail << QString();
        QTest::newRow("a second too far") << "0000000000000738959:000000086400" "0000000" + tail << QString();
        QTest::newRow("not digits") << "00000000000007389x9:000000000000" "0000000" + tail << QString();
        QTest::newRow("cut short") << QByteArray("0000000000000738959:0000000") << QString();
        // Eight bytes of a double are neither digits nor long enough, so they must not be taken as
        // a date.
        QTest::newRow("a double's bytes") << QByteArray::fromHex("0000000000c0e540") << QString();
    }
    void extendedDateBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(AccessExtendedDateText(bytes), text);
    }

    // libmdb's own complaints stay off stderr; the reader's message says it all, and
    // stderr works as before afterwards.
    void damagedFileIsQuiet()
    {
        QTemporaryDir dir;
        const QString path = ScrambledAccessFixture(dir, QStringLiteral("V2010-test.accdb"));
        QVERIFY(!path.isEmpty());
        QString message;
        // The reader is built and destroyed inside StderrOf, so anything printed during the failed
        // open lands in the capture.
        const QByteArray written = StderrOf([&] {
            message = ErrorOf([&] { TAccessReader reader(path); });
            // Written after the failure, this line shows fd 2 still works; it must be the only
            // text captured.
            std::fputs("after\n", stderr);
        });
        QVERIFY(message.endsWith(QStringLiteral("файл повреждён или зашифрован.")));
        QCOMPARE(written, QByteArray("after\n"));
    }

    void unreadablePagesAreAnError()
    {
        // What libmdb sees of an encrypted database: a valid first page, noise after it.
        QTemporaryDir dir;
        const QString path = CopyAccessFixture(dir, QStringLiteral("V2010-test.accdb"));
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray data = f.readAll();
        // The first 4096 bytes are left alone and every later byte is XORed with 0x5A, so the
        // start still parses while the pages after it are noise.
        for (qsizetype i = 4096; i < data.size(); ++i)
            data[i] = char(data[i] ^ 0x5A);
        QVERIFY(f.seek(0));
        // The buffer is written back over the file from offset 0 at the same size.
        QCOMPARE(f.write(data), data.size());
        f.close();
        const QString message = ErrorOf([&] { TAccessReader reader(path); });
        QVERIFY2(message.endsWith(QStringLiteral("файл повреждён или зашифрован.")), qPrintable(message));
    }

    void missingFile()
    {
        QTemporaryDir dir;
        // The file is never created, so the reader's constructor must throw the not-found message.
        const QString message = ErrorOf([&] { TAccessReader reader(dir.filePath(QStringLiteral("gone.mdb"))); });
        QVERIFY2(message.startsWith(QStringLiteral("Не найден файл базы данных")), qPrintable(message));
    }

    void damagedPropertiesDoNotStopTheCatalogue()
    {
        // Found by fuzzing: an object's property blob ("MR2") whose first chunk claims a
        // length of 0 sent libmdb's catalogue reader into an endless loop that allocated
        // until memory ran out. The reader does not need properties and skips them.
        QTemporaryDir dir;
        const QString path = CopyAccessFixture(dir, QStringLiteral("V2003-numeric.mdb"));
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QByteArray data = f.readAll();
        // The first match of the marker and its zero byte is taken; the four bytes right after it
        // are then overwritten with zeros.
        const qsizetype blob = data.indexOf(QByteArrayView("MR2\0", 4));
        QVERIFY(blob > 0);
        QVERIFY(f.seek(blob + 4) && f.write(QByteArray(4, '\0')) == 4);
        f.close();

        TAccessReader reader(path);
        // Despite the damaged blob, the catalogue still gives the one user table and its one
        // record.
        QCOMPARE(reader.TableNames(), QStringList{QStringLiteral("test")});
        QCOMPARE(reader.RowCount(QStringLiteral("test")), qint64(1));
    }

    void tableWithoutPageMapIsAnError()
    {
        // Found by fuzzing: a table whose page map is an empty row made libmdb read
        // through a null pointer when the first row was fetched. Here the definition of
        // "test" (page 26) is pointed at row 1 of page 27, made empty by giving it the
        // start of row 0.
        QTemporaryDir dir;
        const QString path = CopyAccessFixture(dir, QStringLiteral("V2003-numeric.mdb"));
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The four bytes at offset 55 of page 26 are checked before they change, so the test fails
        // loudly if the fixture layout differs. Only the first byte changes, from row 0 to row 1.
        QVERIFY(f.seek(26 * 4096 + 55));
        QCOMPARE(f.read(4), QByteArray("\x00\x1B\x00\x00", 4));  // page 27, row 0
        QVERIFY(f.seek(26 * 4096 + 55) && f.write(QByteArray("\x01\x1B\x00\x00", 4)) == 4);
        // Page 27 keeps the two-byte start of row 0 at offset 14 and of row 1 at offset 16.
        // Copying the first over the second gives row 1 zero length.
        QVERIFY(f.seek(27 * 4096 + 14));
        const QByteArray row0 = f.read(2);
        QVERIFY(f.seek(27 * 4096 + 16) && f.write(row0) == 2);
        f.close();

        TAccessReader reader(path);
        const QString message = ErrorOf([&] { reader.OpenTable(QStringLiteral("test")); });
        // The whole message is compared, so OpenTable itself must fail with exactly this text
        // instead of the crash a first fetch would cause.
        QCOMPARE(message, QStringLiteral("Не удаётся прочитать описание таблицы \"test\"."));
    }

    void unreadableTableDefinition()
    {
        // The definition page of "test" (page 26) no longer says it is one.
        QTemporaryDir dir;
        const QString path = CopyAccessFixture(dir, QStringLiteral("V2003-numeric.mdb"));
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(26 * 4096));
        // The first byte of page 26 must be 0x02 before it becomes 0x01, so a changed fixture is
        // caught here rather than by a confusing message.
        QCOMPARE(f.read(1), QByteArray("\x02"));
        QVERIFY(f.seek(26 * 4096) && f.write("\x01", 1) == 1);
        f.close();
        TAccessReader reader(path);
        const QString message = ErrorOf([&] { reader.OpenTable(QStringLiteral("test")); });
        QCOMPARE(message, QStringLiteral("Не удаётся прочитать описание таблицы \"test\"."));
    }
};

// Runs the slots without a GUI application; the .moc include supplies the meta-object code for the
// class declared in this .cpp.
QTEST_GUILESS_MAIN(TestAccessReader)
#include "tst_accessreader.moc"
