#include "headerencoding.h"

#include "base/cp932.h"
#include "jisutil.h"

#include <QHash>

#include <iterator>
#include <string_view>
#include <vector>

namespace tovi::mail {
namespace {

constexpr QByteArrayView kToJis = "\x1b$B";
constexpr QByteArrayView kToAscii = "\x1b(B";
constexpr QByteArrayView kWordOpen = "=?ISO-2022-JP?B?";
constexpr QByteArrayView kUtf8WordOpen = "=?UTF-8?B?";
constexpr QByteArrayView kWordClose = "?=";
// 75 characters of encoded word leave 57 for Base64, whole groups of four: 56, which is 42 bytes.
constexpr qsizetype kMaxJisBytes = 42;
// The same for UTF-8: 63 characters, 60 of Base64, 45 bytes.
constexpr qsizetype kMaxUtf8Bytes = 45;
// A first word with room for fewer bytes than this beside the field name is not worth it.
constexpr qsizetype kMinFirstWordBytes = 12;
constexpr qsizetype kFoldWidth = 76;
constexpr qsizetype kMaxLineLength = 998;
// 〓, for characters that have no JIS X 0208 form.
constexpr quint16 kGetaMark = 0x81AC;

// Full-width forms of the half-width katakana 0xA1–0xDF, in byte order.
constexpr char16_t kFullWidthKana[] = u"。「」、・ヲァィゥェォャュョッー"
                                      u"アイウエオカキクケコサシスセソタチツテトナニヌネノ"
                                      u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
static_assert(std::size(kFullWidthKana) - 1 == 0xDF - 0xA1 + 1);

// Kana that take ﾞ (voiced) and ﾟ (semi-voiced); the joined form follows the kana in Unicode,
// one place on for ﾞ and two for ﾟ. ウ with ﾞ is ヴ, which lies elsewhere.
constexpr std::u16string_view kVoiceable = u"カキクケコサシスセソタチツテトハヒフヘホ";
constexpr std::u16string_view kSemiVoiceable = u"ハヒフヘホ";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

quint16 codeOf(char16_t c)
{
    const QByteArray bytes = cp932::encodeChar(c);
    Q_ASSERT(bytes.size() == 2);
    return JISUtil::MakeCharCode(bytes[0], bytes[1]);
}

// The other code of each IBM extension character (lead bytes 0xFA–0xFC): the lowest code
// below the user-defined area that reads as the same character, which is a JIS X 0208 code
// where the character has one, else its NEC row 13 or NEC-selected copy.
const QHash<quint16, quint16> &ibmDuplicates()
{
    static const QHash<quint16, quint16> table = [] {
        QHash<char16_t, quint16> lowest;
        for (int lead = 0x81; lead <= 0xEF; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char bytes[2] = {char(lead), char(trail)};
                const QString s = cp932::decode(QByteArrayView(bytes, 2));
                if (s.size() == 1 && s[0] != QChar::ReplacementCharacter && !lowest.contains(s[0].unicode()))
                    lowest.insert(s[0].unicode(), quint16(lead << 8 | trail));
            }
        }
        QHash<quint16, quint16> result;
        for (int lead = 0xFA; lead <= 0xFC; ++lead) {
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char bytes[2] = {char(lead), char(trail)};
                const QString s = cp932::decode(QByteArrayView(bytes, 2));
                if (s.size() == 1 && lowest.contains(s[0].unicode()))
                    result.insert(quint16(lead << 8 | trail), lowest.value(s[0].unicode()));
            }
        }
        return result;
    }();
    return table;
}

// One character of the line: a single byte, or a double-byte code; for UTF-8 lines a code
// point, "wide" when it is outside ASCII and so must go into an encoded word.
struct Unit {
    bool wide;
    char32_t code;
};

// The line as characters, with half-width katakana widened and the codes that the JIS
// arithmetic cannot carry moved.
std::vector<Unit> readUnits(QByteArrayView line)
{
    std::vector<Unit> units;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = quint8(line[i]);
        if (cp932::isLeadByte(b)) {
            // A lead byte cut off at the end of the line goes with 0x00.
            quint16 code = JISUtil::MakeCharCode(b, i + 1 < n ? quint8(line[i + 1]) : 0);
            if (b >= 0xF0 && b <= 0xF9)
                code = kGetaMark;
            else if (b >= 0xFA)
                code = ibmDuplicates().value(code, kGetaMark);
            units.push_back({true, code});
            i += 2;
        } else if (b >= 0xA1 && b <= 0xDF) {
            char16_t kana = kFullWidthKana[b - 0xA1];
            i += 1;
            const auto mark = i < n ? quint8(line[i]) : 0;
            if (mark == 0xDE && kana == u'ウ') {
                kana = u'ヴ';
                i += 1;
            } else if (mark == 0xDE && kVoiceable.find(kana) != std::u16string_view::npos) {
                kana += 1;
                i += 1;
            } else if (mark == 0xDF && kSemiVoiceable.find(kana) != std::u16string_view::npos) {
                kana += 2;
                i += 1;
            }
            units.push_back({true, codeOf(kana)});
        } else {
            units.push_back({false, b});
            i += 1;
        }
    }
    return units;
}

QByteArray encodedWord(const QByteArray &jis)
{
    return kWordOpen.toByteArray() + Base64Text(jis) + kWordClose.toByteArray();
}

// The encoded words of units [begin, end): double-byte characters and the blanks between
// them, cut at character boundaries so that no word exceeds 75 characters. Each word ends in
// ASCII, so a blank at a cut stays inside the word before it and is not lost to the reader.
// firstWordRoom: how many characters the first word may take, so that it still fits on the
// line it starts; later words start lines of their own.
QList<QByteArray> encodeJisRun(const std::vector<Unit> &units, size_t begin, size_t end,
                               qsizetype firstWordRoom = kFoldWidth - 1)
{
    QList<QByteArray> words;
    QByteArray jis;
    bool inJis = false;
    // "=?ISO-2022-JP?B?" + Base64 in whole groups of four + "?=".
    const qsizetype overhead = kWordOpen.size() + kWordClose.size();
    const qsizetype firstMax = std::min(kMaxJisBytes, (firstWordRoom - overhead) / 4 * 3);
    qsizetype maxJis = firstMax >= kMinFirstWordBytes ? firstMax : kMaxJisBytes;
    auto closedSize = [&](qsizetype extra, bool endsInJis) {
        return jis.size() + extra + (endsInJis ? kToAscii.size() : 0);
    };
    auto flush = [&] {
        if (inJis) jis += kToAscii;
        words.append(encodedWord(jis));
        jis.clear();
        inJis = false;
        maxJis = kMaxJisBytes;
    };
    for (size_t k = begin; k < end; ++k) {
        const Unit &u = units[k];
        if (u.wide) {
            const qsizetype extra = (inJis ? 0 : kToJis.size()) + 2;
            if (!jis.isEmpty() && closedSize(extra, true) > maxJis) flush();
            if (!inJis) {
                jis += kToJis;
                inJis = true;
            }
            jis += JISUtil::CodeToBytes(JISUtil::SjisToJis(quint16(u.code)));
        } else {
            const qsizetype extra = (inJis ? kToAscii.size() : 0) + 1;
            if (!jis.isEmpty() && closedSize(extra, false) > maxJis) flush();
            if (inJis) {
                jis += kToAscii;
                inJis = false;
            }
            jis += char(u.code);
        }
    }
    flush();
    return words;
}

// The same for a UTF-8 line: words of whole characters, at most 75 characters each.
QList<QByteArray> encodeUtf8Run(const std::vector<Unit> &units, size_t begin, size_t end,
                                qsizetype firstWordRoom = kFoldWidth - 1)
{
    QList<QByteArray> words;
    QByteArray utf8;
    const qsizetype overhead = kUtf8WordOpen.size() + kWordClose.size();
    const qsizetype firstMax = std::min(kMaxUtf8Bytes, (firstWordRoom - overhead) / 4 * 3);
    qsizetype maxBytes = firstMax >= kMinFirstWordBytes ? firstMax : kMaxUtf8Bytes;
    auto flush = [&] {
        words.append(kUtf8WordOpen.toByteArray() + Base64Text(utf8) + kWordClose.toByteArray());
        utf8.clear();
        maxBytes = kMaxUtf8Bytes;
    };
    for (size_t k = begin; k < end; ++k) {
        const char32_t c = units[k].code;
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        if (!utf8.isEmpty() && utf8.size() + bytes.size() > maxBytes) flush();
        utf8 += bytes;
    }
    flush();
    return words;
}

std::vector<Unit> utf8Units(QStringView text)
{
    std::vector<Unit> units;
    // Unpaired surrogates read as U+FFFD.
    for (char32_t c : text.toUcs4())
        units.push_back({c >= 0x80, c});
    return units;
}

// The line with CR LF inserted before blanks so that lines stay within 76 characters where a
// blank allows it; a stretch without blanks longer than 998 is cut, as servers refuse longer.
QByteArray fold(const QByteArray &line)
{
    // A line that was folded before (a header made 7-bit at assembly) keeps its folds, so
    // that folding it again changes nothing.
    if (const qsizetype cut = line.indexOf("\r\n"); cut >= 0)
        return fold(line.first(cut)) + "\r\n" + fold(line.sliced(cut + 2));
    if (line.size() <= kFoldWidth) return line;
    QByteArray out;
    qsizetype lineLength = 0;
    bool lineHasText = false;
    // The field name keeps its first word on its line: a reader that unfolds
    // "Subject:" CR LF " …" keeps the blank at the start of the value.
    int wordsOnFirstLine = 0;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        qsizetype j = i;
        while (j < n && isBlank(line[j]))
            ++j;
        qsizetype k = j;
        while (k < n && !isBlank(line[k]))
            ++k;
        const qsizetype blanks = j - i;
        QByteArrayView word(line.constData() + j, k - j);
        if (blanks > 0 && lineHasText && wordsOnFirstLine >= 2 && lineLength + blanks + word.size() > kFoldWidth) {
            out += "\r\n";
            lineLength = 0;
        }
        out.append(line.constData() + i, blanks);
        lineLength += blanks;
        while (lineLength + word.size() > kMaxLineLength) {
            const qsizetype room = std::max<qsizetype>(kMaxLineLength - lineLength, 1);
            out += word.first(room);
            out += "\r\n ";
            lineLength = 1;
            word = word.sliced(room);
        }
        out += word;
        lineLength += word.size();
        lineHasText = lineHasText || !word.isEmpty();
        if (!word.isEmpty() && wordsOnFirstLine < 2) ++wordsOnFirstLine;
        i = k;
    }
    return out;
}

} // namespace

QByteArray Base64Text(QByteArrayView bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    qsizetype i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const quint32 v = quint8(bytes[i]) << 16 | quint8(bytes[i + 1]) << 8 | quint8(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    const qsizetype rest = bytes.size() - i;
    if (rest > 0) {
        const quint32 v = quint8(bytes[i]) << 16 | (rest == 2 ? quint8(bytes[i + 1]) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[v >> 12 & 63];
        out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

namespace {

using RunEncoder = QList<QByteArray> (*)(const std::vector<Unit> &, size_t, size_t, qsizetype);

QByteArray encodeLine(const std::vector<Unit> &units, RunEncoder encodeRun)
{
    // Decoders read an encoded word only as a whole blank-separated token, so a token with
    // double-byte characters is encoded whole ("第1稿" stays one piece, not "第 1 稿"), and
    // tokens in a row together with the blanks between them. An address in angle brackets
    // right after the text ("山田<a@b>") stays readable and is set off by a space.
    const auto blankAt = [&](size_t k) { return !units[k].wide && isBlank(char(units[k].code)); };
    const size_t n = units.size();
    // The end of the token starting at k, and where its encodable part ends.
    const auto token = [&](size_t k, size_t &encodableEnd) {
        size_t lastWide = n;
        size_t e = k;
        for (; e < n && !blankAt(e); ++e)
            if (units[e].wide) lastWide = e;
        encodableEnd = e;
        if (lastWide == n) {
            encodableEnd = k; // nothing to encode
            return e;
        }
        for (size_t m = lastWide + 1; m < e; ++m) {
            if (units[m].code == '<') {
                encodableEnd = m;
                break;
            }
        }
        return e;
    };

    QByteArray out;
    size_t k = 0;
    // The field name ("Subject:") is never part of an encoded word.
    for (size_t m = 0; m < n && !blankAt(m) && !units[m].wide; ++m) {
        if (units[m].code != ':') continue;
        for (; k <= m; ++k) out += char(units[k].code);
        if (k < n && !blankAt(k)) out += ' ';
        break;
    }
    while (k < n) {
        if (blankAt(k)) {
            out += char(units[k++].code);
            continue;
        }
        size_t encodable = 0;
        size_t end = token(k, encodable);
        if (encodable == k) {
            for (; k < end; ++k) out += char(units[k].code);
            continue;
        }
        // Further tokens with double-byte text after blanks join the run, blanks and all.
        size_t runEnd = encodable;
        while (runEnd == end) {
            size_t next = end;
            while (next < n && blankAt(next))
                ++next;
            if (next == n || next == end) break;
            size_t nextEncodable = 0;
            const size_t nextEnd = token(next, nextEncodable);
            if (nextEncodable == next) break;
            end = nextEnd;
            runEnd = nextEncodable;
        }
        out += encodeRun(units, k, runEnd, kFoldWidth - out.size()).join(' ');
        if (runEnd < end) out += ' ';
        for (k = runEnd; k < end; ++k) out += char(units[k].code);
    }
    return fold(out);
}

} // namespace

QByteArray EncodeHeaderLine(QByteArrayView line)
{
    return encodeLine(readUnits(line), &encodeJisRun);
}

QByteArray EncodeUtf8HeaderLine(QStringView line)
{
    return encodeLine(utf8Units(line), &encodeUtf8Run);
}

void ConvertMailHeader(QList<QByteArray> &lines)
{
    const qsizetype count = lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = lines[i].indexOf("charset=us-ascii");
        if (at >= 0) lines[i].replace(at, qsizetype(sizeof("charset=us-ascii") - 1), "charset=iso-2022-jp");
        lines[i] = EncodeHeaderLine(lines[i]);
    }
}

QByteArray EncodeBodyLine(QByteArrayView line)
{
    QByteArray out;
    bool inJis = false;
    for (const Unit &u : readUnits(line)) {
        if (u.wide != inJis) {
            out += u.wide ? kToJis : kToAscii;
            inJis = u.wide;
        }
        if (u.wide)
            out += JISUtil::CodeToBytes(JISUtil::SjisToJis(quint16(u.code)));
        else
            out += char(u.code);
    }
    if (inJis) out += kToAscii;
    return out;
}

QByteArray EncodeWords(QByteArrayView text)
{
    const std::vector<Unit> units = readUnits(text);
    return encodeJisRun(units, 0, units.size()).join(' ');
}

QByteArray EncodeUtf8Words(QStringView text)
{
    const std::vector<Unit> units = utf8Units(text);
    return encodeUtf8Run(units, 0, units.size()).join(' ');
}

} // namespace tovi::mail
