#include "cp932.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <vector>

namespace tovi::cp932 {
namespace {

// Single bytes that Windows reads although the converter leaves them undefined: 0x80 as the
// control character, 0xA0 and 0xFD–0xFF as private-use characters. They come back to the
// same byte, so a file that holds them survives being opened and exported.
constexpr std::pair<quint8, char16_t> kWindowsSingleBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

// Characters the table lacks, written as another character's bytes; they read back as that
// character. Sorted by character.
constexpr std::pair<char16_t, quint16> kBestFit[] = {
    // What Windows writes for code page 932 (its published best-fit table): Latin-1 signs
    // and letters become their nearest ASCII or JIS character.
    {0x00A1, 0x21},   {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x5C},   {0x00A6, 0x7C},
    {0x00A9, 0x63},   {0x00AA, 0x61},   {0x00AB, 0x81E1}, {0x00AC, 0x81CA}, {0x00AD, 0x2D},
    {0x00AE, 0x52},   {0x00AF, 0x8150}, {0x00B2, 0x32},   {0x00B3, 0x33},   {0x00B5, 0x83CA},
    {0x00B7, 0x8145}, {0x00B8, 0x8143}, {0x00B9, 0x31},   {0x00BA, 0x6F},   {0x00BB, 0x81E2},
    {0x00BF, 0x3F},   {0x00C0, 0x41},   {0x00C1, 0x41},   {0x00C2, 0x41},   {0x00C3, 0x41},
    {0x00C4, 0x41},   {0x00C5, 0x41},   {0x00C6, 0x41},   {0x00C7, 0x43},   {0x00C8, 0x45},
    {0x00C9, 0x45},   {0x00CA, 0x45},   {0x00CB, 0x45},   {0x00CC, 0x49},   {0x00CD, 0x49},
    {0x00CE, 0x49},   {0x00CF, 0x49},   {0x00D0, 0x44},   {0x00D1, 0x4E},   {0x00D2, 0x4F},
    {0x00D3, 0x4F},   {0x00D4, 0x4F},   {0x00D5, 0x4F},   {0x00D6, 0x4F},   {0x00D8, 0x4F},
    {0x00D9, 0x55},   {0x00DA, 0x55},   {0x00DB, 0x55},   {0x00DC, 0x55},   {0x00DD, 0x59},
    {0x00DE, 0x54},   {0x00DF, 0x73},   {0x00E0, 0x61},   {0x00E1, 0x61},   {0x00E2, 0x61},
    {0x00E3, 0x61},   {0x00E4, 0x61},   {0x00E5, 0x61},   {0x00E6, 0x61},   {0x00E7, 0x63},
    {0x00E8, 0x65},   {0x00E9, 0x65},   {0x00EA, 0x65},   {0x00EB, 0x65},   {0x00EC, 0x69},
    {0x00ED, 0x69},   {0x00EE, 0x69},   {0x00EF, 0x69},   {0x00F0, 0x64},   {0x00F1, 0x6E},
    {0x00F2, 0x6F},   {0x00F3, 0x6F},   {0x00F4, 0x6F},   {0x00F5, 0x6F},   {0x00F6, 0x6F},
    {0x00F8, 0x6F},   {0x00F9, 0x75},   {0x00FA, 0x75},   {0x00FB, 0x75},   {0x00FC, 0x75},
    {0x00FD, 0x79},   {0x00FE, 0x74},   {0x00FF, 0x79},
    // The JIS reading of bytes whose Windows reading differs, which text typed on other
    // systems carries: the em dash, the double vertical line, the overline, the minus sign
    // and the wave dash. Windows writes '?' for them; a manuscript would lose its dashes.
    {0x2014, 0x815C}, {0x2016, 0x8161}, {0x203E, 0x7E},   {0x2212, 0x817C}, {0x301C, 0x8160},
    // Windows again: the hiragana vu becomes the katakana one.
    {0x3094, 0x8394},
};

// Both directions are built once from the platform's converter: the vendor rows need the
// Microsoft table, which plain Shift_JIS converters lack.
struct Tables {
    std::array<char16_t, 256> single{};            // 0 = not a single-byte character
    std::vector<char16_t> dbcs = std::vector<char16_t>(65536, 0); // lead << 8 | trail
    std::vector<quint16> toBytes = std::vector<quint16>(65536, 0); // BMP → bytes, 0 = none
    std::vector<bool> fitted = std::vector<bool>(65536, false); // toBytes is a best fit
    std::array<quint8, 65536> widths{};

    Tables()
    {
        iconv_t dec = iconv_open("UTF-16LE", "CP932");
        iconv_t enc = iconv_open("CP932", "UTF-16LE");
        if (dec == iconv_t(-1) || enc == iconv_t(-1))
            qFatal("iconv has no CP932 converter");

        auto decodeBytes = [&](const char *in, size_t n) -> char16_t {
            char16_t out[4];
            char *ip = const_cast<char *>(in);
            char *op = reinterpret_cast<char *>(out);
            size_t il = n, ol = sizeof out;
            iconv(dec, nullptr, nullptr, nullptr, nullptr);
            if (iconv(dec, &ip, &il, &op, &ol) == size_t(-1) || il != 0 || ol != sizeof out - 2)
                return 0;
            return out[0];
        };
        auto encodeUnit = [&](char16_t c) -> quint16 {
            char out[8];
            char *ip = reinterpret_cast<char *>(&c);
            char *op = out;
            size_t il = 2, ol = sizeof out;
            iconv(enc, nullptr, nullptr, nullptr, nullptr);
            if (iconv(enc, &ip, &il, &op, &ol) == size_t(-1) || il != 0)
                return 0;
            size_t n = sizeof out - ol;
            if (n == 1) return quint8(out[0]);
            if (n == 2) return quint16(quint8(out[0]) << 8 | quint8(out[1]));
            return 0;
        };

        for (int b = 0; b < 256; ++b) {
            if (isLeadByte(quint8(b))) continue;
            char c = char(b);
            single[b] = b == 0 ? 0 : decodeBytes(&c, 1);
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLeadByte(quint8(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) continue;
                const char in[2] = {char(lead), char(trail)};
                dbcs[lead << 8 | trail] = decodeBytes(in, 2);
            }
        }

        // The reverse direction asks the converter itself, so that characters with two byte
        // forms (NEC and IBM rows) get the form Windows writes.
        std::vector<bool> seen(65536, false);
        for (char16_t u : single) if (u) seen[u] = true;
        for (char16_t u : dbcs) if (u) seen[u] = true;
        for (int u = 1; u < 65536; ++u)
            if (seen[u]) toBytes[u] = encodeUnit(char16_t(u));
        iconv_close(dec);
        iconv_close(enc);

        for (const auto &[byte, u] : kWindowsSingleBytes) {
            single[byte] = u;
            toBytes[u] = byte;
        }
        for (const auto &[u, bytes] : kBestFit) {
            if (toBytes[u]) continue; // a character of the table keeps its own bytes
            toBytes[u] = bytes;
            fitted[u] = true;
        }

        for (int u = 0; u < 65536; ++u) {
            if (u < 0x80) widths[u] = 1;
            else if (quint16 b = toBytes[u]) widths[u] = b > 0xFF ? 2 : 1;
            else widths[u] = isWide(char32_t(u)) ? 2 : 1;
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

// East Asian Width W and F ranges (Unicode 15), sorted.
constexpr std::pair<char32_t, char32_t> kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1AFF0, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F260, 0x1F265},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

} // namespace

bool isWide(char32_t c)
{
    size_t lo = 0, hi = std::size(kWide);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (c < kWide[mid].first) hi = mid;
        else if (c > kWide[mid].second) lo = mid + 1;
        else return true;
    }
    return false;
}

int charWidth(char32_t c)
{
    if (c < 0x10000) return tables().widths[c];
    return isWide(c) ? 2 : 1;
}

int width(QStringView text)
{
    const auto &w = tables().widths;
    int n = 0;
    const qsizetype len = text.size();
    const char16_t *p = text.utf16();
    for (qsizetype i = 0; i < len; ++i) {
        char16_t u = p[i];
        if (QChar::isHighSurrogate(u) && i + 1 < len && QChar::isLowSurrogate(p[i + 1])) {
            n += isWide(QChar::surrogateToUcs4(u, p[i + 1])) ? 2 : 1;
            ++i;
        } else {
            n += w[u];
        }
    }
    return n;
}

QByteArray encodeChar(char32_t c)
{
    if (c == 0) return QByteArray(1, '\0');
    if (c >= 0x10000) return {};
    const auto &t = tables();
    quint16 b = t.toBytes[c];
    if (!b || t.fitted[c]) return {};
    if (b <= 0xFF) return QByteArray(1, char(b));
    QByteArray pair;
    pair.append(char(b >> 8)).append(char(b & 0xFF));
    return pair;
}

QByteArray fallbackBytes(char32_t c, bool *fitted)
{
    if (fitted) *fitted = false;
    if (c == 0) return QByteArray(1, '\0');
    if (c >= 0x10000) return {};
    const auto &t = tables();
    const quint16 b = t.toBytes[c];
    if (!b) return {};
    if (fitted) *fitted = t.fitted[c];
    if (b <= 0xFF) return QByteArray(1, char(b));
    QByteArray pair;
    pair.append(char(b >> 8)).append(char(b & 0xFF));
    return pair;
}

QByteArray encode(QStringView text, qsizetype *unheld)
{
    const auto &t = tables();
    QByteArray out;
    out.reserve(text.size() * 2);
    qsizetype lost = 0;
    const qsizetype len = text.size();
    const char16_t *p = text.utf16();
    for (qsizetype i = 0; i < len; ++i) {
        char16_t u = p[i];
        if (u == 0) { out.append('\0'); continue; }
        if (QChar::isHighSurrogate(u) && i + 1 < len && QChar::isLowSurrogate(p[i + 1])) {
            ++i;
            out.append('?');
            ++lost;
            continue;
        }
        quint16 b = t.toBytes[u];
        if (!b) {
            out.append('?');
            ++lost;
        } else if (b <= 0xFF) {
            out.append(char(b));
        } else {
            out.append(char(b >> 8));
            out.append(char(b & 0xFF));
        }
    }
    if (unheld) *unheld = lost;
    return out;
}

QByteArray encode(QStringView text, bool *lossless)
{
    qsizetype lost = 0;
    QByteArray out = encode(text, &lost);
    if (lossless) *lossless = lost == 0;
    return out;
}

QString decode(QByteArrayView bytes)
{
    const auto &t = tables();
    QString out;
    out.reserve(bytes.size());
    const qsizetype len = bytes.size();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < len; ++i) {
        unsigned char b = p[i];
        if (b == 0) {
            out.append(QChar(u'\0'));
        } else if (isLeadByte(b)) {
            char16_t u = 0;
            if (i + 1 < len) u = t.dbcs[b << 8 | p[i + 1]];
            if (u) {
                out.append(QChar(u));
                ++i;
            } else {
                // An unassigned pair is one bad character; a lead byte followed by a byte
                // that cannot be a trail byte leaves that byte to stand on its own.
                out.append(QChar(0xFFFD));
                if (i + 1 < len && p[i + 1] >= 0x40 && p[i + 1] <= 0xFC && p[i + 1] != 0x7F)
                    ++i;
            }
        } else {
            char16_t u = t.single[b];
            out.append(u ? QChar(u) : QChar(0xFFFD));
        }
    }
    return out;
}

} // namespace tovi::cp932
