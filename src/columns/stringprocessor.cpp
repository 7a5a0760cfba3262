#include "columns/stringprocessor.h"

#include "base/codepage.h"

#include <iterator>
#include <mutex>
#include <type_traits>
#include <utility>

namespace velmar {

namespace {

// Cyrillic letters that look like Latin ones, and those Latin letters, pair by pair.
constexpr char16_t kCyrillicLetters[] = u"рРеЕНхХаАоОсСВМКТ";
constexpr char kLatinLetters[] = "pPeEHxXaAoOcCBMKT";
static_assert(sizeof(kLatinLetters) == std::size(kCyrillicLetters));

inline unsigned char ByteOf(char c) { return static_cast<unsigned char>(c); }
inline unsigned char ByteOf(QChar c) { return static_cast<unsigned char>(Cp1251Byte(c)); }

inline char FromLatin(char a, char) { return a; }
inline QChar FromLatin(char a, QChar) { return QLatin1Char(a); }

inline bool IsUnprintable(unsigned char b)
{
    return b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0xBF && b != 0xA8 && b != 0xB8);
}

inline bool IsCyrillicLetter(unsigned char b) { return b >= 0xC0 || b == 0xA8 || b == 0xB8; }

inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }
inline bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

// Deletes the characters for which drop() holds, in place; a text without any stays shared.
template <typename S, typename Drop>
void RemoveIf(S& text, Drop drop)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (const auto* c = text.constData(); i < n && !drop(c[i]);)
        ++i;
    if (i == n)
        return;
    auto* d = text.data();
    qsizetype w = i;
    for (++i; i < n; ++i) {
        if (!drop(d[i]))
            d[w++] = d[i];
    }
    text.truncate(w);
}

// Shortens every run of equal characters for which collapsible() holds to one character.
// Runs of different characters never merge, so this equals collapsing "cc" to "c" for each
// such character c, one after another, until none is left.
template <typename S, typename Collapsible>
void CollapseRuns(S& text, Collapsible collapsible)
{
    const qsizetype n = text.size();
    qsizetype i = 1;
    for (const auto* c = text.constData(); i < n && !(c[i] == c[i - 1] && collapsible(c[i]));)
        ++i;
    if (i >= n)
        return;
    auto* d = text.data();
    qsizetype w = i;
    for (++i; i < n; ++i) {
        if (!(d[i] == d[w - 1] && collapsible(d[i])))
            d[w++] = d[i];
    }
    text.truncate(w);
}

template <typename S>
void TrimIf(S& text, auto trimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto* c = text.constData();
    while (begin < end && trimmed(c[begin]))
        ++begin;
    while (end > begin && trimmed(c[end - 1]))
        --end;
    if (begin > 0 || end < text.size())
        text = text.mid(begin, end - begin);
}

// Every occurrence replaced once, left to right.
template <typename S, typename V>
S ReplaceEachOnce(const S& text, V pattern, V replacement)
{
    S out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(pattern); at >= 0; at = text.indexOf(pattern, from)) {
        out.append(text.constData() + from, at - from);
        out.append(replacement.data(), replacement.size());
        from = at + pattern.size();
    }
    out.append(text.constData() + from, text.size() - from);
    return out;
}

template <typename S, typename V>
S ReplaceRepeatedlyImpl(S text, V pattern, V replacement)
{
    using Char = std::remove_cvref_t<decltype(text.at(0))>;
    const qsizetype m = pattern.size();
    if (m == 0 || text.size() < m || text.indexOf(pattern) < 0)
        return text;
    if (replacement.size() >= m && replacement.indexOf(pattern) >= 0)
        return ReplaceEachOnce(text, pattern, replacement);

    // A one-character pattern: a replacement without it creates no new occurrence, so
    // restarting from the beginning ends where one pass would.
    if (m == 1) {
        const Char p = pattern[0];
        if (replacement.size() != 1)
            return ReplaceEachOnce(text, pattern, replacement);
        const Char r = replacement[0];
        for (Char& c : text) {
            if (c == p)
                c = r;
        }
        return text;
    }
    if (m == 2 && pattern[0] == pattern[1] && replacement.size() == 1 &&
        replacement[0] == pattern[0]) {
        const Char p = pattern[0];
        CollapseRuns(text, [p](Char c) { return c == p; });
        return text;
    }

    // General case. Characters move one by one to out, which never holds an occurrence
    // except as its suffix; such a suffix is the first occurrence of the whole current
    // text, and its replacement is fed back as the next input. This is the restarting
    // search without rescanning the part already known to be free of the pattern.
    S out;
    out.reserve(text.size());
    S pending;  // replacement characters still to feed, the next one last
    qsizetype next = 0;
    for (;;) {
        Char c;
        if (!pending.isEmpty()) {
            c = pending.back();
            pending.chop(1);
        } else if (next < text.size()) {
            c = text.at(next++);
        } else {
            break;
        }
        out.append(c);
        if (out.endsWith(pattern)) {
            out.chop(m);
            for (qsizetype k = replacement.size(); k-- > 0;)
                pending.append(replacement[k]);
        }
    }
    return out;
}

template <typename S>
S DeleteUnprintableImpl(S text)
{
    RemoveIf(text, [](auto c) { return IsUnprintable(ByteOf(c)); });
    return text;
}

template <typename S>
S ConvertCyrillicImpl(S text, const std::array<char, 256>& lookAlike)
{
    // The look-alike pairs map single characters to Latin letters that are never
    // Cyrillic, so replacing them pair by pair and then deleting the rest is one pass.
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (const auto* c = text.constData(); i < n && !IsCyrillicLetter(ByteOf(c[i]));)
        ++i;
    if (i == n)
        return text;
    auto* d = text.data();
    qsizetype w = i;
    for (; i < n; ++i) {
        const unsigned char b = ByteOf(d[i]);
        if (const char latin = lookAlike[b])
            d[w++] = FromLatin(latin, d[i]);
        else if (!IsCyrillicLetter(b))
            d[w++] = d[i];
    }
    text.truncate(w);
    return text;
}

// Literal replacement of every match; false, and the text untouched, when nothing matched
// or the pattern is invalid.
bool ReplaceMatches(QString& text, const QRegularExpression& re, const QString& replacement)
{
    if (!re.isValid())
        return false;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    if (!it.hasNext())
        return false;
    QString out;
    qsizetype from = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out.append(QStringView(text).sliced(from, match.capturedStart() - from));
        out.append(replacement);
        from = match.capturedEnd();
    }
    out.append(QStringView(text).sliced(from));
    text = std::move(out);
    return true;
}

std::mutex instanceMutex;
std::shared_ptr<const TStringProcessor> instance;

}  // namespace

TStringProcessor::TStringProcessor(const QString& specSymbols) : specSymbols_(ToCp1251(specSymbols))
{
    for (const char c : std::as_const(specSymbols_))
        special_[ByteOf(c)] = true;
    for (std::size_t i = 0; i < std::size(kLatinLetters) - 1; ++i)
        lookAlike_[ByteOf(QChar(kCyrillicLetters[i]))] = kLatinLetters[i];
}

QByteArray TStringProcessor::ReplaceRepeatedly(QByteArray text, QByteArrayView pattern,
                                               QByteArrayView replacement)
{
    return ReplaceRepeatedlyImpl(std::move(text), pattern, replacement);
}

QString TStringProcessor::ReplaceRepeatedly(QString text, QStringView pattern, QStringView replacement)
{
    return ReplaceRepeatedlyImpl(std::move(text), pattern, replacement);
}

QByteArray TStringProcessor::DeleteUnprintableSymbols(QByteArray text)
{
    return DeleteUnprintableImpl(std::move(text));
}

QString TStringProcessor::DeleteUnprintableSymbols(QString text)
{
    return DeleteUnprintableImpl(std::move(text));
}

QByteArray TStringProcessor::TrimSpecSymbols(QByteArray text) const
{
    TrimIf(text, [this](char c) { return special_[ByteOf(c)]; });
    return text;
}

QString TStringProcessor::TrimSpecSymbols(QString text) const
{
    TrimIf(text, [this](QChar c) { return special_[ByteOf(c)]; });
    return text;
}

QByteArray TStringProcessor::RemoveDoubleSpecSymbols(QByteArray text) const
{
    CollapseRuns(text, [this](char c) { return special_[ByteOf(c)]; });
    return text;
}

QString TStringProcessor::RemoveDoubleSpecSymbols(QString text) const
{
    // The doubled symbol is matched as a character: one without a byte is not the "?"
    // that stands for it.
    CollapseRuns(text, [this](QChar c) {
        const unsigned char b = ByteOf(c);
        return special_[b] && (b != '?' || c == u'?');
    });
    return text;
}

QByteArray TStringProcessor::ConvertCyrillicSymbols(QByteArray text) const
{
    return ConvertCyrillicImpl(std::move(text), lookAlike_);
}

QString TStringProcessor::ConvertCyrillicSymbols(QString text) const
{
    return ConvertCyrillicImpl(std::move(text), lookAlike_);
}

template <typename Text>
Text TStringProcessor::GlobalSteps(Text text, const CleanupOptions& opts) const
{
    if (opts.DeleteUnprintableSymbols)
        text = DeleteUnprintableSymbols(std::move(text));
    if (opts.TrimSpecSymbols)
        text = TrimSpecSymbols(std::move(text));
    if (opts.RemoveDoubleSpecSymbols)
        text = RemoveDoubleSpecSymbols(std::move(text));
    if (opts.ConvertCyrillicSymbols && opts.CodeColumn)
        text = ConvertCyrillicSymbols(std::move(text));
    return text;
}

QString TStringProcessor::Clean(const QString& cell, const CleanupOptions& opts) const
{
    if (cell.isEmpty())
        return cell;
    if (opts.AutoConvertNationalSymbols)
        return FromCp1251(Clean(ToCp1251(cell), opts));

    QString text = cell;
    if (opts.TrimValue)
        TrimIf(text, [](QChar c) { return IsBlankOrControl(c); });
    if (!opts.ColumnRegExpr.pattern().isEmpty())
        ReplaceMatches(text, opts.ColumnRegExpr, opts.RegExprReplace);
    return GlobalSteps(std::move(text), opts);
}

QByteArray TStringProcessor::Clean(const QByteArray& cell, const CleanupOptions& opts) const
{
    if (cell.isEmpty())
        return cell;

    QByteArray text = cell;
    if (opts.TrimValue)
        TrimIf(text, [](char c) { return IsBlankOrControl(c); });
    if (!opts.ColumnRegExpr.pattern().isEmpty()) {
        QString wide = FromCp1251(text);
        if (ReplaceMatches(wide, opts.ColumnRegExpr, opts.RegExprReplace))
            text = ToCp1251(wide);
    }
    return GlobalSteps(std::move(text), opts);
}

void TStringProcessor::Rebuild(const QString& specSymbols)
{
    auto fresh = std::make_shared<const TStringProcessor>(specSymbols);
    std::lock_guard lock(instanceMutex);
    instance.swap(fresh);
}

std::shared_ptr<const TStringProcessor> TStringProcessor::Instance()
{
    std::lock_guard lock(instanceMutex);
    if (!instance)
        instance = std::make_shared<const TStringProcessor>();
    return instance;
}

}  // namespace velmar
