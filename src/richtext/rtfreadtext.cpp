// Text as the RTF reader reads it: which code page bytes are in (the font's, else the
// document's), decoding them a stretch at a time, \uN and its surrogate pairs, and the runs
// text makes, split where \loch, \hich and \dbch text take different properties.
#include "base/cp932.h"
#include "richtext/rtfreading.h"

#include <array>

namespace tovi::rtf::reading {
namespace {

// Double-byte text: wide characters (kana, kanji, Hangul, full-width forms) and half-width
// katakana, which is Japanese text in one byte. The narrow characters that code page 932 also
// holds in two bytes (curly quotes, Greek, ×) are either kind: Word names the kind before
// them, so they go with the selected one, and with \dbch when none is.
TextKind kindOf(char32_t c, TextKind selected)
{
    static const std::vector<bool> twoBytes = [] {
        std::vector<bool> t(0x10000);
        for (char32_t u = 0x80; u < 0x10000; ++u)
            if (!QChar::isSurrogate(u)) t[u] = cp932::encodeChar(u).size() == 2;
        return t;
    }();
    if (c < 0x80) return TextKind::Loch;
    if ((c >= 0xFF61 && c <= 0xFF9F) || cp932::isWide(c)) return TextKind::Dbch;
    if (c < 0x10000 && twoBytes[c])
        return selected == TextKind::Loch || selected == TextKind::Hich ? TextKind::Hich : TextKind::Dbch;
    return TextKind::Hich;
}

// The properties text of kind k takes: the kind's own where it has them, else the plain ones.
CharProps resolve(const Group &g, TextKind k)
{
    CharProps p = g.chr;
    if (const KindProps *own = g.assoc.own(k)) {
        if (own->font) p.font = *own->font;
        if (own->size) p.size = *own->size;
        if (own->bold) p.bold = *own->bold;
        if (own->italic) p.italic = *own->italic;
        if (own->underline) p.underline = *own->underline;
    }
    return p;
}

} // namespace

int Reader::codePageOf(int font)
{
    const int docCp = m_ansiCpg ? m_ansiCpg : m_charsetCp;
    if (font < 0) font = m_deff;
    auto it = m_fonts.constFind(font);
    if (it == m_fonts.constEnd() || !it->codePage) return docCp;
    return it->codePage;
}

int Reader::currentCodePage()
{
    const int font = m_groups.empty() ? -1 : textFont();
    if (font != m_cpFont) {
        m_cpFont = font;
        m_cp = codePageOf(font);
    }
    return m_cp;
}

void Reader::syncTokenizer()
{
    if (m_groups.empty()) return;
    // Nothing that picks the code page has changed since the last token.
    if (m_syncEpoch == m_propsEpoch && m_cpFont != INT_MIN) return;
    m_syncEpoch = m_propsEpoch;
    int cp = currentCodePage();
    if (!isLeadByte(cp, 0x81)) cp = 0;
    if (cp != m_tokDbcs) {
        m_tokDbcs = cp;
        m_tok.setDoubleByteCodePage(cp);
    }
}

void Reader::addBytes(QByteArrayView bytes)
{
    const int cp = currentCodePage();
    if (cp != m_bytesCp) {
        flushBytes();
        m_bytesCp = cp;
    }
    m_bytes.append(bytes);
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty()) return;
    QString s;
    m_decoder.decode(m_bytesCp, m_bytes, &s);
    m_bytes.clear();
    emitText(s, !isLeadByte(m_bytesCp, 0x81) && m_bytesCp != 1361);
}

void Reader::flushHighSurrogate()
{
    if (!m_highSurrogate) return;
    m_highSurrogate = 0;
    const char16_t replacement = 0xFFFD;
    emitText(QStringView(&replacement, 1));
}

void Reader::emitChar(char32_t c)
{
    if (c == 0) return;
    flushBytes();
    if (QChar::isSurrogate(c)) c = 0xFFFD;
    if (c < 0x10000) {
        const char16_t unit = char16_t(c);
        emitText(QStringView(&unit, 1));
        return;
    }
    const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
    emitText(QStringView(pair, 2));
}

void Reader::emitText(QStringView s, bool singleByte)
{
    if (s.isEmpty()) return;
    flushHighSurrogate();
    const Group &g = top();
    if (g.dest == Dest::FieldInst) {
        fieldText(s);
        return;
    }
    if (!g.assoc.any()) {
        appendRun(s, g.chr);
        return;
    }
    if (m_kindsEpoch != m_propsEpoch) {
        m_kindsEpoch = m_propsEpoch;
        m_kinds = {g.chr, resolve(g, TextKind::Hich), resolve(g, TextKind::Dbch)};
        m_kindsUniform = m_kinds[1] == m_kinds[0] && m_kinds[2] == m_kinds[0];
    }
    const std::array<CharProps, 3> &kinds = m_kinds;
    if (m_kindsUniform) {
        appendRun(s, g.chr);
        return;
    }
    qsizetype start = 0;
    TextKind current = TextKind::Loch;
    for (qsizetype i = 0; i < s.size();) {
        char32_t c = s[i].unicode();
        qsizetype n = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            n = 2;
        }
        const TextKind k = singleByte && c >= 0x80 ? TextKind::Hich : kindOf(c, g.assoc.selected);
        if (k != current && i > start) {
            appendRun(s.sliced(start, i - start), kinds[size_t(current)]);
            start = i;
        }
        current = k;
        i += n;
    }
    appendRun(s.sliced(start), kinds[size_t(current)]);
}

void Reader::appendRun(QStringView s, const CharProps &props)
{
    const int field = top().field;
    m_monoMark = -1;
    if (m_para.runs.empty() || m_para.runs.back().image >= 0 || !(m_para.runs.back().props == props) ||
        m_para.runs.back().field != field || m_para.runs.back().ruby != m_rubyRun) {
        m_para.runs.push_back({m_para.text.size(), props, -1, field, m_rubyRun});
        if (field >= 0) m_fields[size_t(field)].used = true;
    }
    m_para.text.append(s);
}

// The font whose code page \'xx bytes and raw text are in.
int Reader::textFont() const
{
    return m_groups.back().assoc.bytesFont;
}

} // namespace tovi::rtf::reading
