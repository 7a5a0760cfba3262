/*
 * Reads a web style text into a look: bold if the word "bold" appears anywhere, plus text and
 * background colours. Colours are taken from "#RRGGBB" in uppercase hex or from the names
 * lightyellow and lightgreen. For example, "font-weight: bold; color: #FF0000" gives bold, text
 * 0xFF0000 and no background.
 */
#include "catalogue/statestyle.h"

#include <QRegularExpression>

namespace velmar {

namespace {

// The colour named after key ("color:", "background:"); nullopt when the style names none
// that the list can show.
std::optional<unsigned> StyleColour(const QString& style, const QString& key, const QRegularExpression& pattern)
{
    // If the key is absent, the pattern is not tried at all.
    if (!style.contains(key))
        return std::nullopt;
    const QString value = pattern.match(style).captured(1);
    if (value.contains(QLatin1Char('#'))) {
        // Only uppercase hex matches: "#ffa07a" yields nullopt, while "#FFA07A" gives
        // (0xFF<<16)|(0xA0<<8)|0x7A = 0xFFA07A.
        static const QRegularExpression rgb(QStringLiteral("#([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})"));
        const QRegularExpressionMatch m = rgb.match(value);
        if (!m.hasMatch())
            return std::nullopt;
        return (m.captured(1).toUInt(nullptr, 16) << 16) | (m.captured(2).toUInt(nullptr, 16) << 8) |
               m.captured(3).toUInt(nullptr, 16);
    }
    if (value.contains(QLatin1String("lightyellow")))
        return 0xFFFF00u;
    if (value.contains(QLatin1String("lightgreen")))
        return 0x00FF00u;
    return std::nullopt;
}

}  // namespace

TStateStyleLook StateStyleLook(const QString& style)
{
    // At least one blank must follow the colon, so "color:#FF0000" is not matched and the value is
    // empty.
    static const QRegularExpression text(QStringLiteral("color:\\s+(#[0-9A-F]+|\\w+)"));
    static const QRegularExpression background(QStringLiteral("background:\\s+(#[0-9A-F]+|\\w+)"));
    TStateStyleLook look;
    look.bold = style.contains(QLatin1String("bold"));
    look.text = StyleColour(style, QStringLiteral("color:"), text);
    look.background = StyleColour(style, QStringLiteral("background:"), background);
    return look;
}

}  // namespace velmar
