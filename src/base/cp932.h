#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Code page 932: Shift_JIS with the Microsoft vendor rows (NEC row 13 with the circled digits,
// the IBM extensions). Plain-text files, byte positions and the RTF fallback bytes use it.
namespace tovi::cp932 {

// True for a byte that starts a double-byte character.
constexpr bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Characters that code page 932 cannot hold become '?'. *lossless, when given, tells
// whether every character was held.
QByteArray encode(QStringView text, bool *lossless = nullptr);

// Invalid or unassigned byte sequences become U+FFFD.
QString decode(QByteArrayView bytes);

// The code page 932 bytes of one character, or an empty array when it has none.
QByteArray encodeChar(char32_t c);

// The byte width of a character: its length in code page 932 (1 for ASCII and half-width
// katakana, 2 for the rest of the table). A character outside the table counts 2 when it is
// wide (East Asian Width W or F), else 1.
int charWidth(char32_t c);

// Sum of charWidth over the code points of text (surrogate pairs are one character).
int width(QStringView text);

// True when the character is East Asian Width W or F.
bool isWide(char32_t c);

} // namespace tovi::cp932
