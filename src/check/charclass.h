#pragma once

#include <QString>

namespace tovi::check {

// What a character is to a phototypesetting shop, as one class: each character falls under at
// most one rule of the character checks, the most particular one.
enum class CharClass : unsigned char {
    Plain,         // in JIS X 0208 (as code page 932 holds it), ASCII, a tab or a break
    NecSpecial,    // NEC row 13 of code page 932 (lead byte 0x87): ①, Ⅰ, ㈱, №, ㍻
    IbmExtension,  // the IBM extensions (0xFA–0xFC) and their NEC-selected copies (0xED, 0xEE)
    UserDefined,   // the private use area U+E000–U+F8FF
    HalfwidthKana, // U+FF61–U+FF9F
    Emoji,         // pictographs that code page 932 does not hold
    Control,       // C0 and C1 controls other than the tab, and DEL
    Replacement,   // U+FFFD, what a reader puts for bytes it could not read
    OutsideJis0208, // anything else that JIS X 0208 lacks (held by JIS X 0213)
    OutsideJis0213, // … that JIS X 0213 lacks too
};

CharClass classify(char32_t c);

// Marks that belong to the emoji before them: variation selectors, the zero-width joiner,
// skin tones, tags.
bool isEmojiExtender(char32_t c);

} // namespace tovi::check
