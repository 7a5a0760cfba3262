#include "sources/stringarena.h"

#include <QTest>

using namespace velmar;

class TestStringArena : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Strings come back as they went in, between others, however many bytes UTF-8 takes
    // for their characters; given as UTF-16 or as UTF-8 alike.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("ASCII") << QStringLiteral("OC 90") << QStringLiteral("OC 90");
        QTest::newRow("Cyrillic") << QStringLiteral("Фильтр масляный, Ёж") << QStringLiteral("Фильтр масляный, Ёж");
        const QString edges = QString(QChar(0x7F)) + QChar(0x80) + QChar(0x7FF) + QChar(0x800) + QChar(0xFFFF);
        QTest::newRow("where the byte counts change") << edges << edges;
        QTest::newRow("beyond the basic plane") << QStringLiteral("𝔄 😀 𠀋") << QStringLiteral("𝔄 😀 𠀋");
        QTest::newRow("a NUL inside") << QStringLiteral("a\0b") << QStringLiteral("a\0b");
        // An escape in a book ("_xD800_") can make a surrogate without its pair.
        QTest::newRow("surrogate alone") << QString(QChar(0xD800)) + u'x'
                                         << QString(QChar(QChar::ReplacementCharacter)) + u'x';
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        TStringArena arena;
        QVERIFY(arena.Add(QStringLiteral("до")));
        QVERIFY(arena.Add(text));
        QVERIFY(arena.AddUtf8(stored.toUtf8()));
        QVERIFY(arena.Add(QStringLiteral("после")));
        QCOMPARE(arena.Count(), 4);
        QCOMPARE(arena.At(0), QStringLiteral("до"));
        QCOMPARE(arena.At(1), stored);
        QCOMPARE(arena.At(2), stored);
        QCOMPARE(arena.At(3), QStringLiteral("после"));
        QCOMPARE(arena.IsEmpty(1), stored.isEmpty());
        QVERIFY(!arena.IsEmpty(0));
    }

    // The limit counts the UTF-8 bytes of the text and 4 bytes for each string; a string
    // that would pass it is refused and leaves the arena as it was.
    void limit_data()
    {
        QTest::addColumn<QStringList>("strings");  // added in turn to an arena of 16 bytes
        QTest::addColumn<QList<bool>>("accepted");
        QTest::newRow("full to the byte") << QStringList{QStringLiteral("abcdefghijkl"), QString()}
                                          << QList<bool>{true, false};
        QTest::newRow("offsets count") << QStringList{QString(), QString(), QString(), QString(), QString()}
                                       << QList<bool>{true, true, true, true, false};
        QTest::newRow("bytes, not characters") << QStringList{QStringLiteral("абвгдеж"), QStringLiteral("абвгде")}
                                               << QList<bool>{false, true};
        QTest::newRow("four bytes a character beyond the plane")
            << QStringList{QStringLiteral("😀😀😀"), QStringLiteral("😀😀")} << QList<bool>{true, false};
        QTest::newRow("a smaller one after a refused one")
            << QStringList{QStringLiteral("abcdefghijklm"), QStringLiteral("abc"), QStringLiteral("abcdef")}
            << QList<bool>{false, true, false};
    }
    void limit()
    {
        QFETCH(QStringList, strings);
        QFETCH(QList<bool>, accepted);
        TStringArena utf16(16);
        TStringArena utf8(16);
        QStringList kept;
        for (qsizetype i = 0; i < strings.size(); ++i) {
            QCOMPARE(utf16.Add(strings[i]), accepted[i]);
            QCOMPARE(utf8.AddUtf8(strings[i].toUtf8()), accepted[i]);
            if (accepted[i])
                kept.append(strings[i]);
        }
        for (TStringArena* arena : {&utf16, &utf8}) {
            QStringList read;
            for (qsizetype i = 0; i < arena->Count(); ++i)
                read.append(arena->At(i));
            QCOMPARE(read, kept);
        }
    }
};

QTEST_GUILESS_MAIN(TestStringArena)
#include "tst_stringarena.moc"
