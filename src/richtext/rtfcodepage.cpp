/*
 * Maps RTF charset numbers to code pages and turns runs of bytes into UTF-16. A decode call tries
 * the cheapest route first: plain ASCII is copied, 932 goes to the cp932 table, and the rest goes
 * to an iconv descriptor that is opened on first use and kept in m_converters. Because descriptors
 * are reused, each conversion starts by resetting the state the previous one left.
 */
#include "richtext/rtfcodepage.h"

#include "base/cp932.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace tovi::rtf {

int codePageOfCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;
    case 2: return 1252; // Symbol fonts: their bytes are glyph numbers, shown as 1252 letters
    case 77: return 10000;
    case 78: return 932; // Mac Japanese
    case 79: return 949;
    case 80: return 936;
    case 81: return 950;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

// 1361 answers false for 0x81, since its lead bytes begin at 0x84. Reader probes with 0x81 to
// detect double-byte pages, which is why its flushBytes names 1361 separately.
bool isLeadByte(int codePage, unsigned char b)
{
    switch (codePage) {
    case 932: return cp932::isLeadByte(b);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    case 1361: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default: return false;
    }
}

namespace {

QByteArray iconvName(int codePage)
{
    switch (codePage) {
    case 10000: return QByteArrayLiteral("MACINTOSH");
    case 1361: return QByteArrayLiteral("JOHAB");
    case 65001: return QByteArrayLiteral("UTF-8");
    case 20127: return QByteArrayLiteral("ASCII");
    default: return "CP" + QByteArray::number(codePage);
    }
}

} // namespace

struct CodePageDecoder::Converter {
    // iconv_t(-1) is what iconv_open returns on failure, so the destructor closes only a
    // descriptor that was opened.
    iconv_t cd = iconv_t(-1);
    std::vector<char16_t> buffer;

    ~Converter()
    {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }
};

CodePageDecoder::CodePageDecoder() = default;
// Defined here because destroying the map's unique_ptrs needs the complete Converter.
CodePageDecoder::~CodePageDecoder() = default;

CodePageDecoder::Converter *CodePageDecoder::converter(int codePage)
{
    auto it = m_converters.find(codePage);
    if (it != m_converters.end()) return it->second ? it->second.get() : converter(1252);
    auto conv = std::make_unique<Converter>();
    // Naming the byte order keeps iconv from writing a byte order mark into the text.
    conv->cd = iconv_open("UTF-16LE", iconvName(codePage).constData());
    // 1252 is exempt, or its own failure would recurse without end; the failed descriptor is
    // stored and decode checks for it.
    if (conv->cd == iconv_t(-1) && codePage != 1252) {
        // Unknown code pages share the 1252 converter.
        m_converters.emplace(codePage, nullptr);
        return converter(1252);
    }
    return m_converters.emplace(codePage, std::move(conv)).first->second.get();
}

void CodePageDecoder::decode(int codePage, QByteArrayView bytes, QString *out)
{
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Holds for double-byte pages too: a trail byte may be below 0x80, but its lead byte is not.
    if (ascii) {
        out->append(QLatin1StringView(bytes.data(), bytes.size()));
        return;
    }
    if (codePage == 932) {
        out->append(cp932::decode(bytes));
        return;
    }
    Converter *conv = converter(codePage);
    if (conv->cd == iconv_t(-1)) {
        out->append(QString::fromLatin1(bytes.data(), bytes.size()));
        return;
    }

    // One byte makes at most two UTF-16 units in any of these code pages (the 1258 composer
    // makes fewer), so one pass fills the buffer without growing it.
    conv->buffer.resize(size_t(bytes.size()) * 2 + 8);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *outStart = reinterpret_cast<char *>(conv->buffer.data());
    char *outPtr = outStart;
    size_t outLeft = conv->buffer.size() * sizeof(char16_t);
    iconv(conv->cd, nullptr, nullptr, nullptr, nullptr);
    // iconv stops with in at the offending byte. If the middle one of three single-byte letters is
    // undecodable, the result is letter, U+FFFD, letter.
    while (inLeft > 0) {
        if (iconv(conv->cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
        if (errno == E2BIG || outLeft < 2 * sizeof(char16_t)) break;
        // A byte the code page has no character for, or a lead byte cut off at the end.
        *reinterpret_cast<char16_t *>(outPtr) = 0xFFFD;
        outPtr += sizeof(char16_t);
        outLeft -= sizeof(char16_t);
        // EINVAL means an incomplete character at the end, so one U+FFFD stands for all that
        // remains.
        if (errno == EINVAL) break;
        ++in;
        --inLeft;
    }
    iconv(conv->cd, nullptr, nullptr, &outPtr, &outLeft); // flush a pending composed character
    out->append(QStringView(conv->buffer.data(), (outPtr - outStart) / qsizetype(sizeof(char16_t))));
}

} // namespace tovi::rtf
