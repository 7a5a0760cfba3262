#pragma once

#include <QString>

#include <optional>

namespace velmar {

// How the shop draws a provider of a web style (a CSS-like text): bold or not, and the text
// and background colours as 0xRRGGBB (none: the window's own).
struct TStateStyleLook {
    bool bold = false;
    std::optional<unsigned> text;
    std::optional<unsigned> background;
};
TStateStyleLook StateStyleLook(const QString& style);

}  // namespace velmar
