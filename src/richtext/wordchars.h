#pragma once
// What a whole-word search counts as a word character, for the model's find and the search
// matcher alike: a letter, a digit or an underscore, taken as whole characters, so that the
// half of a surrogate pair next to a match counts as the character it belongs to.
#include <QChar>
#include <QStringView>

namespace tovi {

inline bool isWordChar(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c);
}

// Whether the character that ends right before position i of s is a word character.
inline bool wordCharBefore(QStringView s, qsizetype i)
{
    if (i <= 0) return false;
    char32_t c = s[i - 1].unicode();
    if (QChar::isLowSurrogate(c) && i >= 2 && s[i - 2].isHighSurrogate())
        c = QChar::surrogateToUcs4(s[i - 2], s[i - 1]);
    return isWordChar(c);
}

// Whether the character that starts at position i of s is a word character.
inline bool wordCharAt(QStringView s, qsizetype i)
{
    if (i >= s.size()) return false;
    char32_t c = s[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(s[i], s[i + 1]);
    return isWordChar(c);
}

} // namespace tovi
