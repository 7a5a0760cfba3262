/*
 * Checks TStringProcessor against the slow literal forms in ref, both on QString text (the wide
 * path) and on code-page QByteArray text (the single-byte path). Table rows fix exact results for
 * each operation and for Clean. Seeded random texts, drawn from alphabets that touch every rule,
 * compare the processor with the reference and compare the two Clean paths with each other. A
 * timed run guards against rescanning long cells. The last two slots replace the shared instance
 * with Rebuild, once while a handle is held and many times while another thread reads it.
 */
#include "base/codepage.h"
#include "columns/stringprocessor.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
using velmar::CleanupOptions;
using velmar::Cp1251Byte;
using velmar::Cp1251Char;
using velmar::FromCp1251;
using velmar::ToCp1251;
using velmar::TStringProcessor;

namespace {

// Literal forms of the cleanup rules, slow on purpose: the processor must agree with them.
namespace ref {

// Rescans from the start after every replacement, so a replacement can join the text before it
// into a new occurrence: "aaabbb" with "ab"→"a" goes to "aaabb", "aaab", then "aaa". It never ends
// when the replacement contains the pattern, so callers pass only pairs for which it ends.
template <typename S, typename V>
S ReplaceRepeatedly(S text, V pattern, V replacement)
{
    for (qsizetype at = text.indexOf(pattern); at >= 0; at = text.indexOf(pattern)) {
        text.remove(at, pattern.size());
        text.insert(at, replacement);
    }
    return text;
}

// Both overloads give the code-page byte, so each rule below is written once for QByteArray and
// once for QString; for a QChar the byte comes from Cp1251Byte.
unsigned char ByteOf(char c) { return static_cast<unsigned char>(c); }
unsigned char ByteOf(QChar c) { return static_cast<unsigned char>(Cp1251Byte(c)); }

// Unprintable bytes are 0x00–0x1F, 0x7F and the block 0x80–0xBF without 0xA8 and 0xB8; 0x20–0x7E
// and every byte from 0xC0 up are kept, so the rows show Ё and ё surviving while №, « and » go.
bool Unprintable(unsigned char b)
{
    return b <= 0x1F || b == 0x7F || (b >= 0x80 && b <= 0xBF && b != 0xA8 && b != 0xB8);
}

template <typename S>
S DeleteUnprintableSymbols(S text)
{
    // Walks backwards so that a removal never shifts a character not yet visited.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (Unprintable(ByteOf(text[i])))
            text.remove(i, 1);
    }
    return text;
}

template <typename S>
S TrimSpecSymbols(S text, const QByteArray& special)
{
    // Strips the front first, then the back, one character at a time; a text made only of specials
    // is emptied by the first loop, so both loops check isEmpty before reading an end.
    while (!text.isEmpty() && special.contains(static_cast<char>(ByteOf(text.front()))))
        text.remove(0, 1);
    while (!text.isEmpty() && special.contains(static_cast<char>(ByteOf(text.back()))))
        text.chop(1);
    return text;
}

// Collapses runs of each special symbol in its own pass, in the order of special: "-----" becomes
// "-" because the doubled symbol is searched again after each replacement. A symbol listed twice,
// as in "ёр--", just gets a second pass that finds nothing.
QByteArray RemoveDoubleSpecSymbols(QByteArray text, const QByteArray& special)
{
    for (const char c : special)
        text = ReplaceRepeatedly(text, QByteArrayView(QByteArray(2, c)), QByteArrayView(&c, 1));
    return text;
}

// Turns each special byte back into a QChar with Cp1251Char, so a character with no byte is not
// taken for "?" here; the "unmappable is not ?" row depends on this.
QString RemoveDoubleSpecSymbols(QString text, const QByteArray& special)
{
    for (const char b : special) {
        const QChar c = Cp1251Char(b);
        text = ReplaceRepeatedly(text, QStringView(QString(2, c)), QStringView(&c, 1));
    }
    return text;
}

// The two strings are paired by index, the i-th Cyrillic look-alike becoming the i-th Latin
// letter, so both must keep the same length and order.
const QString kCyrillic = u"рРеЕНхХаАоОсСВМКТ"_s;
const QString kLatin = u"pPeEHxXaAoOcCBMKT"_s;

template <typename S>
S DeleteCyrillicLetters(S text)
{
    // Removes bytes from 0xC0 up and the two bytes Unprintable spares; it runs after the
    // look-alikes are converted, so only letters with no Latin twin are lost.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const unsigned char b = ByteOf(text[i]);
        if (b >= 0xC0 || b == 0xA8 || b == 0xB8)
            text.remove(i, 1);
    }
    return text;
}

// Builds byte forms of both tables on each call; each pair is replaced in its own pass, and a
// single Latin letter never contains its Cyrillic pattern, so each pass ends.
QByteArray ConvertCyrillicSymbols(QByteArray text)
{
    const QByteArray cyrillic = ToCp1251(kCyrillic);
    const QByteArray latin = kLatin.toLatin1();
    for (qsizetype i = 0; i < cyrillic.size(); ++i)
        text = ReplaceRepeatedly(text, cyrillic.sliced(i, 1), latin.sliced(i, 1));
    return DeleteCyrillicLetters(text);
}

// Same conversion on QChars, with no trip through the code page, so characters without a byte pass
// through untouched.
QString ConvertCyrillicSymbols(QString text)
{
    for (qsizetype i = 0; i < kCyrillic.size(); ++i)
        text = ReplaceRepeatedly(text, QStringView(kCyrillic).sliced(i, 1),
                                 QStringView(kLatin).sliced(i, 1));
    return DeleteCyrillicLetters(text);
}

}  // namespace ref

// Characters that exercise every rule: special symbols, look-alikes and other Cyrillic
// letters, Ё/ё, unprintable bytes of both halves, and characters without a byte.
const QString kAlphabet = u"--..__  ??$'\"aAbp1рРеЕНхХаАоОсСВМКТЖжщЁёі№«»€\u00A0\u201C\u00AD漢\t\001\177"_s;

// The length is drawn from 0 to maxLength inclusive, so empty texts occur; characters are drawn
// with repetition, and a given seed always yields the same texts.
QString RandomText(QRandomGenerator& rng, const QString& alphabet, int maxLength)
{
    const int length = rng.bounded(maxLength + 1);
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(rng.bounded(int(alphabet.size()))));
    return text;
}

// What the single-byte path makes of a text: characters without a byte become "?".
QString ViaBytes(const QString& text) { return FromCp1251(ToCp1251(text)); }

// Turns on every cleanup switch; the pattern, its replacement and AutoConvertNationalSymbols are
// left as a default-constructed CleanupOptions holds them.
CleanupOptions AllOn(bool codeColumn)
{
    CleanupOptions opts;
    opts.CodeColumn = codeColumn;
    opts.TrimValue = true;
    opts.DeleteUnprintableSymbols = true;
    opts.TrimSpecSymbols = true;
    opts.RemoveDoubleSpecSymbols = true;
    opts.ConvertCyrillicSymbols = true;
    return opts;
}

// Lets one data table drive both overloads of each operation through RunWide and RunBytes.
enum class Op { DeleteUnprintable, TrimSpec, RemoveDouble, ConvertCyrillic };

QString RunWide(const TStringProcessor& sp, Op op, const QString& text)
{
    switch (op) {
    case Op::DeleteUnprintable: return sp.DeleteUnprintableSymbols(text);
    case Op::TrimSpec: return sp.TrimSpecSymbols(text);
    case Op::RemoveDouble: return sp.RemoveDoubleSpecSymbols(text);
    case Op::ConvertCyrillic: return sp.ConvertCyrillicSymbols(text);
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

QByteArray RunBytes(const TStringProcessor& sp, Op op, const QByteArray& text)
{
    switch (op) {
    case Op::DeleteUnprintable: return sp.DeleteUnprintableSymbols(text);
    case Op::TrimSpec: return sp.TrimSpecSymbols(text);
    case Op::RemoveDouble: return sp.RemoveDoubleSpecSymbols(text);
    case Op::ConvertCyrillic: return sp.ConvertCyrillicSymbols(text);
    }
    return {};
}

}  // namespace

// Registers both types so QTest::addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(CleanupOptions)

class TestStringProcessor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The processor's own ReplaceRepeatedly differs from the literal loop on two rows: an empty
    // pattern leaves the text as it is, and a replacement holding the pattern is put in once per
    // occurrence ("a-b" gives "a--b") instead of looping forever.
    void replaceRepeatedly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");

        QTest::newRow("five dashes") << u"a-----b"_s << u"--"_s << u"-"_s << u"a-b"_s;
        QTest::newRow("several runs") << u"..x...y.z...."_s << u".."_s << u"."_s << u".x.y.z."_s;
        QTest::newRow("single letter") << u"р1рр"_s << u"р"_s << u"p"_s << u"p1pp"_s;
        QTest::newRow("to nothing") << u"a1a2aa"_s << u"a"_s << u""_s << u"12"_s;
        QTest::newRow("longer replacement") << u"a-b-"_s << u"-"_s << u"=>"_s << u"a=>b=>"_s;
        // A replacement may complete an occurrence with what precedes it.
        QTest::newRow("restarts") << u"aaabbb"_s << u"ab"_s << u"a"_s << u"aaa"_s;
        QTest::newRow("no occurrence") << u"abc"_s << u"x"_s << u"y"_s << u"abc"_s;
        QTest::newRow("empty pattern") << u"abc"_s << u""_s << u"y"_s << u"abc"_s;
        QTest::newRow("empty text") << u""_s << u"--"_s << u"-"_s << u""_s;
        // Would never end if repeated: each occurrence is replaced once.
        QTest::newRow("replacement holds pattern") << u"a-b"_s << u"-"_s << u"--"_s << u"a--b"_s;
    }

    // Each row runs through both overloads; the byte form is compared with the expected text
    // passed through ToCp1251, so every row uses only characters whose bytes make the same match.
    void replaceRepeatedly()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);

        QCOMPARE(TStringProcessor::ReplaceRepeatedly(text, pattern, replacement), expected);
        QCOMPARE(TStringProcessor::ReplaceRepeatedly(ToCp1251(text), ToCp1251(pattern),
                                                     ToCp1251(replacement)),
                 ToCp1251(expected));
    }

    void replaceRepeatedlyMatchesLiteralLoop_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");

        // Only pairs for which the literal loop ends on every text.
        QTest::newRow("doubled dash") << u"--"_s << u"-"_s;
        QTest::newRow("doubled national") << u"жж"_s << u"ж"_s;
        QTest::newRow("doubled unmappable") << u"漢漢"_s << u"漢"_s;
        QTest::newRow("look-alike") << u"р"_s << u"p"_s;
        QTest::newRow("letter to two") << u"a"_s << u"bc"_s;
        QTest::newRow("letter to nothing") << u"a"_s << u""_s;
        QTest::newRow("ab to a") << u"ab"_s << u"a"_s;
        QTest::newRow("ba to nothing") << u"ba"_s << u""_s;
        QTest::newRow("aba to b") << u"aba"_s << u"b"_s;
        QTest::newRow("abab to ab") << u"abab"_s << u"ab"_s;
        QTest::newRow("a-a to -") << u"a-a"_s << u"-"_s;
        // Occurrences that end inside a replacement just made.
        QTest::newRow("ba to ab") << u"ba"_s << u"ab"_s;
        QTest::newRow("b- to -ab") << u"b-"_s << u"-ab"_s;
    }

    // Draws 4000 texts of up to 24 characters. Since "?" and "漢" share a byte, a byte pattern can
    // match where the wide one does not, which is why the byte comparison uses converted texts as
    // well.
    void replaceRepeatedlyMatchesLiteralLoop()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);

        const QString alphabet = u"aab--pрж漢?"_s;
        // A fixed seed makes every run draw the same texts, so a failure can be reproduced.
        QRandomGenerator rng(20240501);
        for (int i = 0; i < 4000; ++i) {
            const QString text = RandomText(rng, alphabet, 24);
            QCOMPARE(TStringProcessor::ReplaceRepeatedly(text, pattern, replacement),
                     ref::ReplaceRepeatedly(text, QStringView(pattern), QStringView(replacement)));
            const QByteArray bytes = ToCp1251(text);
            const QByteArray p = ToCp1251(pattern);
            const QByteArray r = ToCp1251(replacement);
            // A byte replacement that contains its byte pattern would keep the literal loop from
            // ending, so such pairs are compared only on the wide path.
            if (r.contains(p))
                continue;  // "漢" is "?" as a byte; the literal loop would not end
            QCOMPARE(TStringProcessor::ReplaceRepeatedly(bytes, p, r),
                     ref::ReplaceRepeatedly(bytes, QByteArrayView(p), QByteArrayView(r)));
        }
    }

    void operations_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("specSymbols");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");       // wide form
        QTest::addColumn<QString>("expectedBytes");  // single-byte form, decoded

        const auto row = [](const char* name, Op op, const QString& specials, const QString& text,
                            const QString& expected, const QString& expectedBytes = QString()) {
            QTest::newRow(name) << op << specials << text << expected
                                << (expectedBytes.isNull() ? ViaBytes(expected) : expectedBytes);
        };
        // Blank, underscore, dollar, apostrophe and double quote.
        const QString defaults = u" _$'\""_s;

        // Tab, 0x01, 0x7F, CR and LF all fall in the unprintable ranges.
        row("unprintable: controls", Op::DeleteUnprintable, defaults, u"\tA\001B\177C\r\n"_s, u"ABC"_s);
        row("unprintable: national marks", Op::DeleteUnprintable, defaults,
            u"\u00A0№5 «Ёлка» \u201Cёж\u201D"_s, u"5 Ёлка ёж"_s);
        row("unprintable: euro, soft hyphen, Ukrainian i", Op::DeleteUnprintable, defaults,
            u"€1\u00AD2і"_s, u"12"_s);
        row("unprintable: printable ASCII and letters stay", Op::DeleteUnprintable, defaults,
            u" ~!AzАяЁё"_s, u" ~!AzАяЁё"_s);
        // Without a byte it counts as "?", which is printable.
        row("unprintable: unmappable survives", Op::DeleteUnprintable, defaults, u"a漢b"_s, u"a漢b"_s);

        // Only the ends are trimmed: the "." between a and b stays, since trimming stops at the
        // first non-special character.
        row("trim: both ends", Op::TrimSpec, u"-./"_s, u"--/a.b-./"_s, u"a.b"_s);
        row("trim: only specials", Op::TrimSpec, u"-"_s, u"----"_s, u""_s);
        row("trim: default symbols", Op::TrimSpec, defaults, u" '_$x y\" "_s, u"x y"_s);
        row("trim: empty set", Op::TrimSpec, u""_s, u"  x  "_s, u"  x  "_s);
        // On the wide path too, a leading "漢" is trimmed as if it were "?", because the trim rule
        // compares bytes.
        row("trim: unmappable counts as ?", Op::TrimSpec, u"?"_s, u"漢x?"_s, u"x"_s);
        row("trim: Cyrillic symbol", Op::TrimSpec, u"№"_s, u"№1№"_s, u"1"_s);

        row("double: five dashes", Op::RemoveDouble, u"-"_s, u"-----"_s, u"-"_s);
        row("double: each symbol", Op::RemoveDouble, u"-./"_s, u"a--b..c//d-.-"_s, u"a-b.c/d-.-"_s);
        row("double: others untouched", Op::RemoveDouble, u"-"_s, u"aa__"_s, u"aa__"_s);
        row("double: empty set", Op::RemoveDouble, u""_s, u"--__"_s, u"--__"_s);
        row("double: unmappable is not ?", Op::RemoveDouble, u"?"_s, u"漢漢??"_s, u"漢漢?"_s, u"?"_s);

        row("cyrillic: look-alikes", Op::ConvertCyrillic, defaults, u"рРеЕНхХаАоОсСВМКТ"_s,
            u"pPeEHxXaAoOcCBMKT"_s);
        row("cyrillic: others deleted", Op::ConvertCyrillic, defaults, u"Ж123ёЁщ"_s, u"123"_s);
        row("cyrillic: mixed code", Op::ConvertCyrillic, defaults, u"АВ-12к"_s, u"AB-12"_s);
        // None of these characters is a Cyrillic letter, so conversion leaves them alone; deleting
        // the unprintable ones is a separate operation.
        row("cyrillic: non-letters stay", Op::ConvertCyrillic, defaults, u"№€і漢"_s, u"№€і漢"_s);
    }

    void operations()
    {
        QFETCH(Op, op);
        QFETCH(QString, specSymbols);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, expectedBytes);

        // The processor takes its special symbols at construction; every operation of the row uses
        // that set.
        const TStringProcessor sp(specSymbols);
        QCOMPARE(RunWide(sp, op, text), expected);
        // The byte result is decoded back so that it can be compared with the QString column.
        QCOMPARE(FromCp1251(RunBytes(sp, op, ToCp1251(text))), expectedBytes);
    }

    // The sets include an empty one, "?", which unmappable characters turn into, and Cyrillic
    // letters with a repeated dash, so trim and collapse are tested against conversion.
    void operationsMatchLiteralRules_data()
    {
        QTest::addColumn<QString>("specSymbols");
        QTest::newRow("defaults") << u" _$'\""_s;
        QTest::newRow("code separators") << u"-./"_s;
        QTest::newRow("empty") << u""_s;
        QTest::newRow("question mark") << u"?-"_s;
        QTest::newRow("letters and repeats") << u"ёр--"_s;
    }

    void operationsMatchLiteralRules()
    {
        QFETCH(QString, specSymbols);
        const TStringProcessor sp(specSymbols);
        // The reference rules take the special set as bytes, the same form for both overloads.
        const QByteArray special = ToCp1251(specSymbols);

        QRandomGenerator rng(77);
        for (int i = 0; i < 3000; ++i) {
            // Each of the 3000 random texts is checked against every operation on its own, not
            // through Clean.
            const QString text = RandomText(rng, kAlphabet, 16);
            const QByteArray bytes = ToCp1251(text);

            QCOMPARE(sp.DeleteUnprintableSymbols(text), ref::DeleteUnprintableSymbols(text));
            QCOMPARE(sp.DeleteUnprintableSymbols(bytes), ref::DeleteUnprintableSymbols(bytes));
            QCOMPARE(sp.TrimSpecSymbols(text), ref::TrimSpecSymbols(text, special));
            QCOMPARE(sp.TrimSpecSymbols(bytes), ref::TrimSpecSymbols(bytes, special));
            QCOMPARE(sp.RemoveDoubleSpecSymbols(text), ref::RemoveDoubleSpecSymbols(text, special));
            QCOMPARE(sp.RemoveDoubleSpecSymbols(bytes), ref::RemoveDoubleSpecSymbols(bytes, special));
            QCOMPARE(sp.ConvertCyrillicSymbols(text), ref::ConvertCyrillicSymbols(text));
            QCOMPARE(sp.ConvertCyrillicSymbols(bytes), ref::ConvertCyrillicSymbols(bytes));
        }
    }

    // singleByte defaults to the wide result passed through the code page. "none" clears the two
    // switches the rows below need off; the "no switch applies" row shows the remaining defaults
    // leave a cell unchanged.
    void clean_data()
    {
        QTest::addColumn<QString>("specSymbols");
        QTest::addColumn<CleanupOptions>("opts");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("wide");        // AutoConvertNationalSymbols off
        QTest::addColumn<QString>("singleByte");  // AutoConvertNationalSymbols on

        const auto row = [](const char* name, const QString& specials, const CleanupOptions& opts,
                            const QString& cell, const QString& wide,
                            const QString& singleByte = QString()) {
            QTest::newRow(name) << specials << opts << cell << wide
                                << (singleByte.isNull() ? ViaBytes(wide) : singleByte);
        };
        const QString defaults = u" _$'\""_s;
        const CleanupOptions code = AllOn(true);
        const CleanupOptions name = AllOn(false);
        CleanupOptions none;
        none.DeleteUnprintableSymbols = false;
        none.ConvertCyrillicSymbols = false;

        // "--" is trimmed from both ends, ".." collapses to ".", and the look-alikes АВ become
        // Latin AB, giving "AB.12.34".
        row("code: trimmed, collapsed, converted", u"-./"_s, code, u"--АВ.12..34--"_s, u"AB.12.34"_s);
        // Ж has no Latin twin, so in a code column it is deleted rather than kept.
        row("code: letter without look-alike", defaults, code, u"Ж123"_s, u"123"_s);
        row("code: small yo", defaults, code, u"ё12"_s, u"12"_s);
        row("code: nothing left", defaults, code, u"ЖЖ"_s, u""_s);
        // ConvertCyrillicSymbols is on in name as well, yet the Cyrillic stays: conversion applies
        // only when CodeColumn is set.
        row("name keeps Cyrillic", u"-./"_s, name, u"--Рога..и копыта--"_s, u"Рога.и копыта"_s);
        {
            CleanupOptions opts = none;
            opts.DeleteUnprintableSymbols = true;
            row("unprintable marks, Yo stays", defaults, opts,
                u"\u00A0№5 \u201CЁлка\u201D «x»"_s, u"5 Ёлка x"_s);
        }
        row("empty special symbols", u""_s, code, u"__a--b__"_s, u"__a--b__"_s);
        row("five dashes", u"-"_s, name, u"a-----b"_s, u"a-b"_s);
        row("ends trimmed before doubles", u"."_s, name, u"..a..b.."_s, u"a.b"_s);
        {
            CleanupOptions opts = none;
            opts.TrimValue = true;
            // TrimValue removes blanks and controls at the ends only, so the 0x01 between A and B
            // is kept.
            row("trim: blanks and controls", defaults, opts, u"\t\001 A\001B \r\n"_s, u"A\001B"_s);
            row("trim: no-break space is not blank", defaults, opts, u" \u00A0x "_s, u"\u00A0x"_s);
        }
        row("controls inside removed", defaults, name, u"\tA\001B\177\r\n"_s, u"AB"_s);
        {
            CleanupOptions opts = none;
            // With RegExprReplace left empty, each match is deleted.
            opts.ColumnRegExpr.setPattern(u"[-.]"_s);
            row("pattern removes separators", defaults, opts, u"АВ-12.34"_s, u"АВ1234"_s);
            opts.ColumnRegExpr.setPattern(u"(\\d+)"_s);
            opts.RegExprReplace = u"<\\1$1>"_s;
            // "\\1" and "$1" are not expanded as back-references; the replacement text is put in
            // as it stands.
            row("replacement is literal", defaults, opts, u"a12b3"_s, u"a<\\1$1>b<\\1$1>"_s);
            opts.ColumnRegExpr.setPattern(u"руб\\.?$"_s);
            opts.RegExprReplace.clear();
            row("Cyrillic pattern on both paths", defaults, opts, u"100руб."_s, u"100"_s);
            opts.ColumnRegExpr.setPattern(u"(["_s);
            // "([" does not compile, and Clean then leaves the cell as it was.
            row("invalid pattern leaves text", defaults, opts, u"a(["_s, u"a(["_s);
        }
        {
            CleanupOptions opts = code;
            opts.ColumnRegExpr.setPattern(u"\\x01"_s);
            opts.RegExprReplace = u"-"_s;
            // The pattern turns 0x01 into "-" before unprintable deletion runs; "-" is not a
            // default special, so it survives and the result is "A-B" rather than "AB".
            row("pattern before deletion", defaults, opts, u"A\001B"_s, u"A-B"_s);
        }
        // The single-byte path turns "漢" into "?", which is printable and not among the default
        // specials, so it stays.
        row("unmappable survives the wide path", defaults, code, u"A漢B"_s, u"A漢B"_s, u"A?B"_s);
        // € has a byte, so it does not become "?"; both paths delete it as unprintable.
        row("euro is in the code page", defaults, code, u"€5"_s, u"5"_s);
        row("no switch applies", defaults, none, u" --ЖЖ--\001 "_s, u" --ЖЖ--\001 "_s);
        row("empty cell", defaults, code, u""_s, u""_s);
    }

    // The row's options are a local copy, so switching AutoConvertNationalSymbols affects only
    // this row; the byte overload of Clean must give the byte form of the single-byte result.
    void clean()
    {
        QFETCH(QString, specSymbols);
        QFETCH(CleanupOptions, opts);
        QFETCH(QString, cell);
        QFETCH(QString, wide);
        QFETCH(QString, singleByte);

        const TStringProcessor sp(specSymbols);
        opts.AutoConvertNationalSymbols = false;
        QCOMPARE(sp.Clean(cell, opts), wide);
        opts.AutoConvertNationalSymbols = true;
        QCOMPARE(sp.Clean(cell, opts), singleByte);
        QCOMPARE(sp.Clean(ToCp1251(cell), opts), ToCp1251(singleByte));
    }

    // For text the code page can hold, the two paths differ only in representation.
    void pathsAgreeOnCodePageText()
    {
        // Keeps only characters that have a byte, plus "?" itself, so the wide and single-byte
        // paths start from the same text.
        QString alphabet;
        for (const QChar c : kAlphabet) {
            if (Cp1251Byte(c) != '?' || c == u'?')
                alphabet.append(c);
        }
        const TStringProcessor sp(u"-. ?"_s);
        QRandomGenerator rng(5);
        for (int i = 0; i < 3000; ++i) {
            CleanupOptions opts;
            // The low seven bits of one random word switch each cleanup rule and the pattern on or
            // off, so the 3000 cells cover mixed settings.
            const quint32 bits = rng.generate();
            opts.TrimValue = bits & 1;
            opts.DeleteUnprintableSymbols = bits & 2;
            opts.TrimSpecSymbols = bits & 4;
            opts.RemoveDoubleSpecSymbols = bits & 8;
            opts.ConvertCyrillicSymbols = bits & 16;
            opts.CodeColumn = bits & 32;
            if (bits & 64)
                opts.ColumnRegExpr.setPattern(u"[aр]+"_s);
            // The replacement is Cyrillic, so when a pattern is on, conversion and letter deletion
            // must treat the inserted "ё" the same way on both paths.
            opts.RegExprReplace = u"ё"_s;
            const QString cell = RandomText(rng, alphabet, 16);

            opts.AutoConvertNationalSymbols = false;
            const QString wide = sp.Clean(cell, opts);
            opts.AutoConvertNationalSymbols = true;
            QCOMPARE(sp.Clean(cell, opts), wide);
        }
    }

    // Million-character cells stay fast: a rescan per replacement would take minutes.
    void longInputStaysLinear()
    {
        const TStringProcessor sp(u"-"_s);
        // A million dashes collapse to one; if the text were scanned again after each of the
        // 999,999 replacements, the run would be quadratic.
        const QString dashes(1'000'000, u'-');
        QString mixed;
        for (int i = 0; i < 200'000; ++i)
            mixed.append(u"aaabb"_s);

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(sp.RemoveDoubleSpecSymbols(dashes), u"-"_s);
        QCOMPARE(TStringProcessor::ReplaceRepeatedly(dashes, u"--", u"-"), u"-"_s);
        QCOMPARE(TStringProcessor::ReplaceRepeatedly(ToCp1251(dashes), "--", "-"), QByteArray("-"));
        // Each "aaabb" becomes "aaab" and then "aaa", and units never merge into new matches, so
        // 200,000 units leave 600,000 characters.
        QCOMPARE(TStringProcessor::ReplaceRepeatedly(mixed, u"ab", u"a").size(), 600'000);
        // The single ten-second limit covers all four calls, and the message reports the
        // milliseconds taken.
        QVERIFY2(timer.elapsed() < 10'000, qPrintable(QString::number(timer.elapsed())));
    }

    // A handle taken from Instance keeps the set it was built with after Rebuild: held still trims
    // "-" from "-a_", giving "a_", while the new instance trims "_", giving "-a".
    void rebuildKeepsHeldInstance()
    {
        TStringProcessor::Rebuild(u"-"_s);
        const auto held = TStringProcessor::Instance();
        TStringProcessor::Rebuild(u"_"_s);

        QCOMPARE(held->TrimSpecSymbols(u"-a_"_s), u"a_"_s);
        QCOMPARE(TStringProcessor::Instance()->TrimSpecSymbols(u"-a_"_s), u"-a"_s);
        QCOMPARE(TStringProcessor::Instance()->SpecSymbols(), QByteArray("_"));
    }

    // The reader cleans "--a__" as a code column over and over; the "-" set gives "a__" and the
    // "_" set gives "--a". Any other output means the reader saw an instance that was only partly
    // built.
    void readersWhileRebuilding()
    {
        TStringProcessor::Rebuild(u"-"_s);
        std::atomic<bool> stop = false;
        std::atomic<int> bad = 0;
        std::thread reader([&] {
            CleanupOptions opts = AllOn(true);
            while (!stop) {
                const QString out = TStringProcessor::Instance()->Clean(u"--a__"_s, opts);
                if (out != u"a__"_s && out != u"--a"_s)
                    ++bad;
            }
        });
        // 2000 rebuilds alternate between the two sets while the reader runs; stop is atomic, so
        // the reader's loop sees it after join is requested.
        for (int i = 0; i < 2000; ++i)
            TStringProcessor::Rebuild(i % 2 ? u"-"_s : u"_"_s);
        stop = true;
        reader.join();
        QCOMPARE(bad.load(), 0);
    }
};

// Creates no application object; nothing here opens a window.
QTEST_APPLESS_MAIN(TestStringProcessor)
#include "tst_stringprocessor.moc"
