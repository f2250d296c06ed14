/*
 * Supplies the colour box with its two fixed lists of names and values. The basic values are
 * written out, while the extended ones are worked out from their web codes by constexpr helpers,
 * so the compiler builds both tables and a malformed code stops the build. ColorBox appends the
 * basic list and then the extended one after its own first entry, so the order here is the order
 * the user sees.
 */
#include "colorbox.h"

#include <iterator>

namespace tovi {

namespace {

// A basic colour's value is written as the box shows it: blue, green, red.
constexpr ColorEntry kBasic[] = {
    {u"黒", 0x000000},   {u"茶色", 0x000080}, {u"緑", 0x008000},   {u"オリーブ", 0x008080},
    {u"紺", 0x800000},   {u"紫", 0x800080},   {u"青緑", 0x808000}, {u"灰色", 0x808080},
    {u"銀色", 0xC0C0C0}, {u"赤", 0x0000FF},   {u"黄緑", 0x00FF00}, {u"黄", 0x00FFFF},
    {u"青", 0xFF0000},   {u"赤紫", 0xFF00FF}, {u"水色", 0xFFFF00}, {u"白", 0xFFFFFF},
};

// Lower case only, which keeps the names in one spelling, as each code is also its entry's name.
constexpr int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    // Reached only by a mistyped code below, which then fails to compile.
    throw "not a lower-case hexadecimal digit";
}

// Reads exactly two characters: "d2" is 13 * 16 + 2 = 210.
constexpr int hexByte(const char16_t *s)
{
    return hexDigit(s[0]) * 16 + hexDigit(s[1]);
}

// An extended colour is named by its web code "#rrggbb"; its value is the same colour with red
// moved to the low byte ("#8470ff" is 0xff7084).
constexpr ColorEntry ext(const char16_t *code)
{
    // The check at index 7 fixes the length. A longer code has a digit there; a shorter one is
    // read past its end, which a constant expression does not allow either.
    if (code[0] != u'#' || code[7] != u'\0') throw "not a #rrggbb code";
    // The offsets skip the "#" and take red, green and blue: "#d2691e" gives 210, 105 and 30. The
    // name is the literal itself, which lives as long as the program.
    return {code, rgb(hexByte(code + 1), hexByte(code + 3), hexByte(code + 5))};
}

// Some values repeat basic ones, such as "#ffffff" and "#000000". ColorBox::setSelected takes the
// first match, so for these it stops before reaching this list. These entries begin at index 17 of
// the box, after its own entry and the 16 basic ones.
constexpr ColorEntry kExtended[] = {
    ext(u"#d8bfd8"), ext(u"#dcdcdc"), ext(u"#ffffff"), ext(u"#fffafa"), ext(u"#f8f8ff"), ext(u"#f5f5f5"),
    ext(u"#fffaf0"), ext(u"#fdf5e6"), ext(u"#f5fffa"), ext(u"#faf0e6"), ext(u"#fffff0"), ext(u"#fff5ee"),
    ext(u"#f0fff0"), ext(u"#f0ffff"), ext(u"#f0f8ff"), ext(u"#ffe6f0"), ext(u"#fff0f5"), ext(u"#e6e6fa"),
    ext(u"#000000"), ext(u"#2f4f4f"), ext(u"#696969"), ext(u"#bebebe"), ext(u"#a9a9a9"), ext(u"#191970"),
    ext(u"#00008b"), ext(u"#483d8b"), ext(u"#d3d3d3"), ext(u"#0000cd"), ext(u"#8470ff"), ext(u"#4169e1"),
    ext(u"#0000ff"), ext(u"#6a5acd"), ext(u"#4682b4"), ext(u"#7b68ee"), ext(u"#1e90ff"), ext(u"#6495ed"),
    ext(u"#00bfff"), ext(u"#add8e6"), ext(u"#87ceeb"), ext(u"#87cefa"), ext(u"#000080"), ext(u"#708090"),
    ext(u"#778899"), ext(u"#5f9ea0"), ext(u"#00ced1"), ext(u"#48d1cc"), ext(u"#00ffff"), ext(u"#afeeee"),
    ext(u"#b0e0e6"), ext(u"#e0ffff"), ext(u"#556b2f"), ext(u"#008b8b"), ext(u"#006400"), ext(u"#008000"),
    ext(u"#6b8e23"), ext(u"#2e8b57"), ext(u"#228b22"), ext(u"#20b2aa"), ext(u"#9acd32"), ext(u"#32cd32"),
    ext(u"#3cb371"), ext(u"#66cdaa"), ext(u"#7cfc00"), ext(u"#7fff00"), ext(u"#adff2f"), ext(u"#00ff7f"),
    ext(u"#00fa9a"), ext(u"#90ee90"), ext(u"#98fb98"), ext(u"#40e0d0"), ext(u"#7fffd4"), ext(u"#8fbc8f"),
    ext(u"#daa520"), ext(u"#b8860b"), ext(u"#cd853f"), ext(u"#ffd700"), ext(u"#ffff00"), ext(u"#bdb76b"),
    ext(u"#deb887"), ext(u"#d2b48c"), ext(u"#f0e68c"), ext(u"#eee8aa"), ext(u"#fafad2"), ext(u"#f5f5dc"),
    ext(u"#faebd7"), ext(u"#ffefd5"), ext(u"#ffebcd"), ext(u"#ffe4c4"), ext(u"#ffe4b5"), ext(u"#fff8dc"),
    ext(u"#fffacd"), ext(u"#a0522d"), ext(u"#d2691e"), ext(u"#ff6347"), ext(u"#ffa500"), ext(u"#ff8c00"),
    ext(u"#e9967a"), ext(u"#fa8072"), ext(u"#ffa07a"), ext(u"#f4a460"), ext(u"#ffdead"), ext(u"#8b0000"),
    ext(u"#b03060"), ext(u"#8b4513"), ext(u"#a52a2a"), ext(u"#b22222"), ext(u"#ff4500"), ext(u"#ff0000"),
    ext(u"#ff7f50"), ext(u"#f08080"), ext(u"#cd5c5c"), ext(u"#bc8f8f"), ext(u"#ffc0cb"), ext(u"#ffb6c1"),
    ext(u"#ffdab9"), ext(u"#c71585"), ext(u"#ff00ff"), ext(u"#ff1493"), ext(u"#ff69b4"), ext(u"#8b008b"),
    ext(u"#a020f0"), ext(u"#9932cc"), ext(u"#9400d3"), ext(u"#8a2be2"), ext(u"#9370db"), ext(u"#db7093"),
    ext(u"#ba55d3"), ext(u"#da70d6"), ext(u"#ee82ee"), ext(u"#dda0dd"),
};

// With the box's own entry, the two sizes add up to its 147 rows. An entry lost or doubled while
// editing a table fails here instead of shifting the rows after it.
static_assert(std::size(kBasic) == 16);
static_assert(std::size(kExtended) == 130);

} // namespace

// The table has static storage, so callers may keep the span; its length comes from the array.
std::span<const ColorEntry> basicColors()
{
    return kBasic;
}
std::span<const ColorEntry> extendedColors()
{
    return kExtended;
}

} // namespace tovi
