#pragma once

#include <QColor>
#include <cstdint>

namespace tovi {

// Colour values as the documents and settings speak of them: red in the low byte, then green,
// then blue; the high byte marks the system colours.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = 0x80000008; // for text: the automatic colour
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clBtnFace = 0x8000000F;
inline constexpr TColor clNone = 0x1FFFFFFF;

constexpr TColor rgb(int r, int g, int b)
{
    return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16;
}

inline bool isSystemColor(TColor c) { return (c & 0xFF000000u) == 0x80000000u; }

// System colours resolve through the application palette; clNone gives an invalid QColor.
QColor toQColor(TColor c);
TColor fromQColor(const QColor &c);

} // namespace tovi
