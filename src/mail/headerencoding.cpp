#include "headerencoding.h"

#include "base/cp932.h"
#include "jisutil.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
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

// Control characters have no place in mail text: an ESC would switch the ISO-2022-JP stream
// into another character set, a NUL is no text at all. They are left out. Only a line break
// followed by a blank survives in a header line, as the fold made when it was assembled.
bool isControl(char32_t c)
{
    return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F);
}

// The line as characters, with half-width katakana widened and the codes that the JIS
// arithmetic cannot carry moved. keepFolds: a header line, whose CR LF before a blank stays.
std::vector<Unit> readUnits(QByteArrayView line, bool keepFolds)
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
        } else if (b == 0xA0 || b >= 0xFD) {
            // Single bytes of the private use area (U+F8F0–U+F8F3): no JIS character.
            units.push_back({true, kGetaMark});
            i += 1;
        } else if (keepFolds && b == '\r' && i + 2 < n && line[i + 1] == '\n' && isBlank(line[i + 2])) {
            units.push_back({false, '\r'});
            units.push_back({false, '\n'});
            i += 2;
        } else {
            // 0x80 reads as U+0080, a control character too.
            if (!isControl(b)) units.push_back({false, b});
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
        // QString::fromUcs4 would take a U+FEFF for a byte-order mark and drop it.
        const auto chars = QChar::fromUcs4(c);
        const QByteArray bytes = QStringView(chars).toUtf8();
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
        if (!isControl(c)) units.push_back({c >= 0x80, c});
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
        const QByteArrayView space(line.constData() + i, j - i);
        QByteArrayView word(line.constData() + j, k - j);
        if (!space.isEmpty() && !word.isEmpty() && lineHasText && wordsOnFirstLine >= 2 &&
            lineLength + space.size() + word.size() > kFoldWidth) {
            // The new line takes the blanks that fit beside the word and this one the others,
            // so that both stay within the width; unfolding joins them as they were. Blanks
            // for which neither line has room are dropped.
            const qsizetype moved = std::clamp<qsizetype>(kFoldWidth - word.size(), 1, space.size());
            out += space.first(std::clamp<qsizetype>(kFoldWidth - lineLength, 0, space.size() - moved));
            out += "\r\n";
            out += space.last(moved);
            lineLength = moved;
        } else {
            // Blanks that end the line are kept only within the width, and a run of them never
            // makes a line longer than servers take.
            const qsizetype room = word.isEmpty() ? kFoldWidth - lineLength : kMaxLineLength - 1 - lineLength;
            const qsizetype kept = std::clamp<qsizetype>(room, 0, space.size());
            out += space.first(kept);
            lineLength += kept;
        }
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

// Units [begin, end) as ISO-2022-JP: each stretch of double-byte characters opened with
// ESC $ B, the text back in ASCII at its end.
QByteArray jisText(const std::vector<Unit> &units, size_t begin, size_t end)
{
    QByteArray out;
    bool inJis = false;
    for (size_t k = begin; k < end; ++k) {
        const Unit &u = units[k];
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

} // namespace

QByteArray Base64Text(QByteArrayView bytes)
{
    return QByteArray::fromRawData(bytes.data(), bytes.size()).toBase64();
}

namespace {

using RunEncoder = QList<QByteArray> (*)(const std::vector<Unit> &, size_t, size_t, qsizetype);

// fieldName: the line starts with a field name, which is never encoded; a piece after a fold
// has none.
QByteArray encodeLine(const std::vector<Unit> &units, RunEncoder encodeRun, bool fieldName = true)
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
    for (size_t m = 0; fieldName && m < n && !blankAt(m) && !units[m].wide; ++m) {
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
    // A line folded before keeps its folds, and each piece is encoded on its own, so that no
    // word reaches over a fold.
    const std::vector<Unit> units = readUnits(line, true);
    QByteArray out;
    for (size_t begin = 0; begin <= units.size();) {
        size_t end = begin;
        while (end < units.size() && (units[end].wide || units[end].code != '\r')) ++end;
        const std::vector<Unit> piece(units.begin() + qsizetype(begin), units.begin() + qsizetype(end));
        // A continuation line of nothing but blanks would read as the end of the header.
        const bool blank =
            std::all_of(piece.begin(), piece.end(), [](const Unit &u) { return !u.wide && isBlank(char(u.code)); });
        if (begin == 0)
            out = encodeLine(piece, &encodeJisRun, true);
        else if (!blank)
            out += "\r\n" + encodeLine(piece, &encodeJisRun, false);
        if (end == units.size()) break;
        begin = end + 2; // CR LF
    }
    return out;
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
    const std::vector<Unit> units = readUnits(line, false);
    return jisText(units, 0, units.size());
}

QList<QByteArray> EncodeBodyLines(QByteArrayView line)
{
    const std::vector<Unit> units = readUnits(line, false);
    const size_t n = units.size();
    QByteArray whole = jisText(units, 0, n);
    if (whole.size() <= kMaxLineLength) return {whole};

    // Where a line may end, as Unicode's line breaking has it: between kanji and kana, after
    // a blank, never before 。 or 」 or inside a word of Latin letters. Every unit is one
    // character of the Basic Multilingual Plane, so the finder's positions are unit indices.
    QString text;
    text.reserve(qsizetype(n));
    for (const Unit &u : units) {
        const QString c =
            u.wide ? cp932::decode(JISUtil::CodeToBytes(quint16(u.code))) : QString(QChar(char16_t(u.code)));
        text += c.size() == 1 ? c[0] : QChar::ReplacementCharacter;
    }
    std::vector<bool> breakBefore(n + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary())
        breakBefore[size_t(p)] = true;

    QList<QByteArray> lines;
    for (size_t start = 0; start < n;) {
        // The longest stretch that fits with its escape sequences, and the last place within
        // it where a line may end, if that leaves the line at least half full.
        qsizetype size = 0;
        bool inJis = false;
        size_t end = start;
        size_t lastBreak = start;
        for (; end < n; ++end) {
            const Unit &u = units[end];
            const qsizetype add = (u.wide != inJis ? kToJis.size() : 0) + (u.wide ? 2 : 1);
            if (size + add + (u.wide ? kToAscii.size() : 0) > kMaxLineLength) break;
            size += add;
            inJis = u.wide;
            if (breakBefore[end + 1] && size >= kMaxLineLength / 2) lastBreak = end + 1;
        }
        if (end < n && lastBreak > start) end = lastBreak;
        lines.append(jisText(units, start, end));
        start = end;
    }
    return lines;
}

QByteArray EncodeWords(QByteArrayView text)
{
    const std::vector<Unit> units = readUnits(text, false);
    return encodeJisRun(units, 0, units.size()).join(' ');
}

QByteArray EncodeUtf8Words(QStringView text)
{
    const std::vector<Unit> units = utf8Units(text);
    return encodeUtf8Run(units, 0, units.size()).join(' ');
}

} // namespace tovi::mail
