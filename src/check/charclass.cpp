/*
 * Sorts a character into one CharClass by a chain of tests in which the first match wins.
 * Characters below U+10000 are all classified once into a table and then looked up; higher ones
 * are classified on demand and remembered under a lock. Both ways end in the same tests for what
 * code page 932 lacks, which ask iconv whether JIS X 0213 has the character.
 */
#include "charclass.h"

#include "base/cp932.h"

#include <QHash>
#include <array>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <utility>

namespace tovi::check {
namespace {

// Pictographs by block (a compact table, sorted); what code page 932 holds of them (☆, ♪, ♂)
// is ordinary text and never gets this far.
constexpr std::pair<char32_t, char32_t> kPictographs[] = {
    {0x203C, 0x203C}, {0x2049, 0x2049}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF},
    {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6},
    {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299}, {0x1F000, 0x1FAFF},
};

// The early exit depends on the table being sorted: U+3000 lies past 0x2B55 and before 0x3030, so
// the search stops there with false.
bool isPictograph(char32_t c)
{
    for (const auto &[first, last] : kPictographs) {
        if (c < first) return false;
        if (c <= last) return true;
    }
    return false;
}

// JIS X 0213 as the C library's converter knows it.
class Jis0213 {
public:
    Jis0213() : m_cd(iconv_open("EUC-JISX0213", "UTF-32LE")) {}
    ~Jis0213()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    Jis0213(const Jis0213 &) = delete;
    Jis0213 &operator=(const Jis0213 &) = delete;

    // Tries to convert the one character. If the converter could not be opened the answer is false
    // for everything, so such characters become OutsideJis0213. The converter carries state, so
    // one object must not be used by two threads at once.
    bool holds(char32_t c)
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) return false;
        // Drops any state left by the previous character, which could otherwise affect this
        // result.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Little-endian bytes, as the converter was opened for: U+20089 becomes 89 00 02 00.
        const std::array<char, 4> in{char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF), char(c >> 24)};
        std::array<char, 16> out{};
        char *inp = const_cast<char *>(in.data());
        char *outp = out.data();
        size_t inLeft = in.size(), outLeft = out.size();
        if (iconv(m_cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) return false;
        // A kana that may take a combining mark waits in the converter's state.
        return iconv(m_cd, nullptr, nullptr, &outp, &outLeft) != size_t(-1) && outp != out.data();
    }

private:
    iconv_t m_cd;
};

// Private use and replacement characters are settled before the converter is asked; pictographs
// too, or one that JIS X 0213 holds would lose its Emoji class.
CharClass classifyOutsideCp932(char32_t c, Jis0213 &jis)
{
    if (c >= 0xE000 && c <= 0xF8FF) return CharClass::UserDefined;
    if ((c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD)) return CharClass::UserDefined;
    if (c == 0xFFFD || (c >= 0xD800 && c <= 0xDFFF)) return CharClass::Replacement;
    if (isPictograph(c)) return CharClass::Emoji;
    return jis.holds(c) ? CharClass::OutsideJis0208 : CharClass::OutsideJis0213;
}

CharClass classifyBmp(char16_t u, Jis0213 &jis)
{
    if (u == 0x09 || u == 0x0A || u == 0x0D || u == 0x2028 || u == 0x2029) return CharClass::Plain;
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return CharClass::Control;
    if (u < 0x7F) return CharClass::Plain;
    // Must precede the two-byte test: code page 932 encodes these kana in a single byte, so they
    // would fall through to the outside classes.
    if (u >= 0xFF61 && u <= 0xFF9F) return CharClass::HalfwidthKana;
    if (u >= 0xE000 && u <= 0xF8FF) return CharClass::UserDefined;
    const QByteArray bytes = cp932::encodeChar(u);
    if (bytes.size() == 2) {
        // The lead byte tells the vendor rows from the standard ones: ① encodes as 87 40 and is
        // therefore NecSpecial.
        const auto lead = static_cast<unsigned char>(bytes[0]);
        if (lead == 0x87) return CharClass::NecSpecial;
        if (lead == 0xED || lead == 0xEE || (lead >= 0xFA && lead <= 0xFC)) return CharClass::IbmExtension;
        if (lead >= 0xF0 && lead <= 0xF9) return CharClass::UserDefined;
        return CharClass::Plain;
    }
    return classifyOutsideCp932(u, jis);
}

struct BmpTable {
    std::array<CharClass, 0x10000> classes{};
    BmpTable()
    {
        Jis0213 jis;
        for (char32_t u = 0; u < 0x10000; ++u) classes[u] = classifyBmp(char16_t(u), jis);
    }
};

// Built on the first call; C++ makes other threads wait until the table is complete.
const BmpTable &bmp()
{
    static const BmpTable table;
    return table;
}

} // namespace

CharClass classify(char32_t c)
{
    if (c < 0x10000) return bmp().classes[c];
    static std::mutex lock;
    static QHash<char32_t, CharClass> known;
    static Jis0213 jis;
    // Guards both the hash and the shared converter, so it is held until the return.
    const std::lock_guard guard(lock);
    if (const auto it = known.constFind(c); it != known.constEnd()) return *it;
    // Extenders are tested first because skin tones such as U+1F3FB also lie in the pictograph
    // range and would be classed as Emoji.
    const CharClass found = isEmojiExtender(c) ? CharClass::Plain : classifyOutsideCp932(c, jis);
    // Each distinct character once: a manuscript holds few kinds of them, and a hostile one
    // at most every code point.
    known.insert(c, found);
    return found;
}

bool isEmojiExtender(char32_t c)
{
    return c == 0x200D || c == 0x20E3 || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

} // namespace tovi::check
