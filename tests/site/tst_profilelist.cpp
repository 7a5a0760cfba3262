/*
 * Tests TProfileList on connect.ini, a Windows-1251 file of tab-separated rows. Its header names
 * the columns "name" and "Url" in any order and case. Each test writes bytes into a file in a
 * temporary VELMAR_HOME, calls Load or Save, and compares the profiles or the bytes read back.
 * cleanup deletes the file after each test. Rows cover parse variants, a 64-character field limit,
 * values Save refuses, and case-blind lookup.
 */
#include "base/codepage.h"
#include "base/error.h"
#include "site/profilelist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmar;

// Lets TProfile and its list serve as QTest data columns.
Q_DECLARE_METATYPE(velmar::TProfile)
Q_DECLARE_METATYPE(QList<velmar::TProfile>)

class TestProfileList : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    QString path() const { return home_.filePath(QStringLiteral("connect.ini")); }

    // Truncate replaces what an earlier write left. A failing QVERIFY returns only from this
    // helper, but the test is still marked failed.
    void write(const QByteArray& bytes)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray read() const
    {
        QFile f(path());
        // A missing or unreadable file reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Set before any test, so DefaultPath resolves inside the temporary folder.
    void initTestCase() { qputenv("VELMAR_HOME", home_.path().toLocal8Bit()); }
    void cleanup() { QFile::remove(path()); }

    void defaultPathIsInTheProgramDirectory()
    {
        QCOMPARE(TProfileList::DefaultPath(), QDir(home_.path()).filePath(QStringLiteral("connect.ini")));
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<TProfile>>("profiles");
        const TProfile shop{QStringLiteral("Магазин"), QStringLiteral("shop.example")};
        const TProfile test{QStringLiteral("Test"), QStringLiteral("test.example:8080")};
        QTest::newRow("empty file") << QByteArray() << QList<TProfile>{};
        QTest::newRow("header only") << QByteArray("name\tUrl\r\n") << QList<TProfile>{};
        // ToCp1251 turns the text into the bytes the file holds on disk.
        QTest::newRow("name, Url") << ToCp1251(QStringLiteral("name\tUrl\r\nМагазин\tshop.example\r\nTest\ttest.example:8080\r\n"))
                                   << QList<TProfile>{shop, test};
        QTest::newRow("Url, name") << ToCp1251(QStringLiteral("Url\tname\r\nshop.example\tМагазин\r\ntest.example:8080\tTest\r\n"))
                                   << QList<TProfile>{shop, test};
        QTest::newRow("names without regard to case")
            << ToCp1251(QStringLiteral("NAME\turl\r\nМагазин\tshop.example\r\n")) << QList<TProfile>{shop};
        // Columns with other names are skipped, and each value is taken from the position of its
        // header.
        QTest::newRow("unknown columns skipped")
            << ToCp1251(QStringLiteral("id\tUrl\tcomment\tname\r\n7\tshop.example\tпримечание\tМагазин\r\n"))
            << QList<TProfile>{shop};
        QTest::newRow("LF line ends, no final line end")
            << ToCp1251(QStringLiteral("name\tUrl\nМагазин\tshop.example\nTest\ttest.example:8080"))
            << QList<TProfile>{shop, test};
        // A row with fewer fields than the header gets empty strings for the missing ones.
        QTest::newRow("missing value is empty")
            << QByteArray("name\tUrl\r\nTest\r\n") << QList<TProfile>{{QStringLiteral("Test"), QString()}};
        QTest::newRow("name with blanks") << QByteArray("name\tUrl\r\nMy shop\tshop.example\r\n")
                                          << QList<TProfile>{{QStringLiteral("My shop"), QStringLiteral("shop.example")}};
        // A 70-character name is read back cut to its first 64 characters.
        QTest::newRow("longer than a field")
            << QByteArray("name\tUrl\r\n" + QByteArray(70, 'n') + "\tshop.example\r\n")
            << QList<TProfile>{{QString(64, QLatin1Char('n')), QStringLiteral("shop.example")}};
    }
    void parse()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<TProfile>, profiles);
        write(file);
        TProfileList list(path());
        list.Load();
        QCOMPARE(list.profiles, profiles);
    }

    void missingFileIsAnEmptyListAndSaveCreatesIt()
    {
        TProfileList list(path());
        list.Load();
        QVERIFY(list.profiles.isEmpty());
        list.profiles.append({QStringLiteral("Демо"), QStringLiteral("127.0.0.1:8080")});
        list.Save();
        // Save creates the missing file with the header "name\tUrl" and CRLF line ends.
        QCOMPARE(read(), ToCp1251(QStringLiteral("name\tUrl\r\nДемо\t127.0.0.1:8080\r\n")));
    }

    // Whatever the order of the columns read, the file is written back "name", "Url".
    void writtenBackNameFirst()
    {
        write(ToCp1251(QStringLiteral("Url\tname\r\nb.example\tБета\r\na.example\tАльфа\r\n")));
        TProfileList list(path());
        list.Load();
        list.Save();
        QCOMPARE(read(), ToCp1251(QStringLiteral("name\tUrl\r\nБета\tb.example\r\nАльфа\ta.example\r\n")));
    }

    void unreadableFileIsAnError()
    {
        // A folder at the file's path makes Load throw, whereas a missing file gives an empty
        // list. The folder is removed afterwards because QFile::remove in cleanup does not delete
        // folders.
        QVERIFY(QDir().mkdir(path()));
        TProfileList list(path());
        QVERIFY_THROWS_EXCEPTION(TError, list.Load());
        QVERIFY(QDir().rmdir(path()));
    }

    void valuesThatCannotBeStored_data()
    {
        QTest::addColumn<TProfile>("profile");
        // A TAB, LF or CR inside a value would break the row format. 65 characters is one over the
        // limit, and these characters are not in Windows-1251.
        QTest::newRow("TAB in the name") << TProfile{QStringLiteral("a\tb"), QStringLiteral("x")};
        QTest::newRow("line break in the address") << TProfile{QStringLiteral("a"), QStringLiteral("x\ny")};
        QTest::newRow("carriage return") << TProfile{QStringLiteral("a\rb"), QStringLiteral("x")};
        QTest::newRow("65 characters") << TProfile{QString(65, QLatin1Char('n')), QStringLiteral("x")};
        QTest::newRow("not in Windows-1251") << TProfile{QStringLiteral("商店"), QStringLiteral("x")};
    }
    void valuesThatCannotBeStored()
    {
        QFETCH(TProfile, profile);
        const QByteArray before("name\tUrl\r\nOld\told.example\r\n");
        write(before);
        TProfileList list(path());
        list.Load();
        list.profiles.append(profile);
        QVERIFY_THROWS_EXCEPTION(TError, list.Save());
        // Save throws before touching the file, so it keeps its old bytes exactly.
        QCOMPARE(read(), before);
    }

    void longestValueIsStored()
    {
        TProfileList list(path());
        // 64 characters is the longest value kept. Cyrillic text of that length round-trips
        // unchanged.
        list.profiles.append({QString(64, QChar(u'ж')), QString(64, QLatin1Char('u'))});
        list.Save();
        TProfileList again(path());
        again.Load();
        QCOMPARE(again.profiles, list.profiles);
    }

    void indexOfIgnoresCase()
    {
        TProfileList list(path());
        list.profiles = {{QStringLiteral("Первый"), QStringLiteral("a")}, {QStringLiteral("Second One"), QStringLiteral("b")}};
        // Matching ignores case for Cyrillic as well as Latin, and a name that is absent gives -1.
        QCOMPARE(list.IndexOf(QStringLiteral("ПЕРВЫЙ")), 0);
        QCOMPARE(list.IndexOf(QStringLiteral("second one")), 1);
        QCOMPARE(list.IndexOf(QStringLiteral("Third")), -1);
    }
};

QTEST_GUILESS_MAIN(TestProfileList)
#include "tst_profilelist.moc"
