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

// Text as Windows writes it in code page 932: each character's own bytes, else the bytes of
// its best-fit stand-in (¥ as 0x5C, — as 0x815C, é as 'e'), else '?'. *unheld, when given,
// receives the number of characters written as '?' (a surrogate pair is one).
QByteArray encode(QStringView text, qsizetype *unheld);
// *lossless, when given, tells whether no character became '?'.
QByteArray encode(QStringView text, bool *lossless = nullptr);

// Invalid or unassigned byte sequences become U+FFFD. Every sequence reads as Windows reads
// it, so a best-fit stand-in reads back as the character whose bytes it borrowed.
QString decode(QByteArrayView bytes);

// The code page 932 bytes of one character, or an empty array when it has none. A best-fit
// stand-in does not count: the rich-text writer then keeps the character as \uN, where the
// stand-in's bytes would turn a font name into another one.
QByteArray encodeChar(char32_t c);
// The bytes a reader that knows no Unicode should see for one character: its own, else its
// best-fit stand-in's, else an empty array. *fitted, when given, tells which of the two.
QByteArray fallbackBytes(char32_t c, bool *fitted = nullptr);

// The byte width of a character: its length in code page 932 as encode writes it (1 for ASCII
// and half-width katakana, 2 for the rest of the table; a best-fit character counts the width
// of its stand-in, so — counts 2). A character outside the table counts 2 when it is
// wide (East Asian Width W or F), else 1.
int charWidth(char32_t c);

// Sum of charWidth over the code points of text (surrogate pairs are one character).
int width(QStringView text);

// True when the character is East Asian Width W or F.
bool isWide(char32_t c);

} // namespace tovi::cp932
