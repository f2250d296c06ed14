// The core of the RTF reader: the token loop, groups and the state they scope, and the
// control words with the character and paragraph properties they set. Destinations, text
// decoding, tables, fields and pictures have files of their own (see rtfreading.h).
#include "richtext/rtfreader.h"

#include "base/error.h"
#include "richtext/annotations.h"
#include "richtext/rtfreading.h"

#include <QTextDocument>
#include <algorithm>

namespace tovi::rtf {

bool isRtf(QByteArrayView bytes)
{
    return bytes.startsWith("{\\rtf");
}

namespace reading {
namespace {

constexpr size_t kMaxOverflowUc = 1024;
// Word's largest font size, in half-points.
constexpr int kMaxFontSize = 3276;
constexpr int kMaxIndent = 1 << 20; // twips
constexpr int kMaxTableDepth = 32;
constexpr int kMaxSpacing = 1 << 14; // quarter points
constexpr char16_t kObject[] = u"オブジェクト";

Tri tri(bool on)
{
    return on ? Tri::On : Tri::Off;
}

} // namespace

// The token loop and its handlers run for every token and are called from here alone: inline,
// so that the compiler folds them into the loop as it did while they had internal linkage.
inline void Reader::parse()
{
    for (;;) {
        Token t = m_tok.next();
        if (t.type == Token::End) break;
        if (m_skipping) {
            skipped(t);
        } else if (m_ucSkip > 0 && consumeFallback(t)) {
            continue;
        } else {
            m_formFeedNext = std::exchange(m_formFeedMark, false);
            switch (t.type) {
            case Token::GroupOpen: open(); break;
            case Token::GroupClose:
                flushBytes();
                if (depth() == 1 && !m_overflow) finishDocument();
                if (!m_groups.empty()) closeGroup();
                break;
            case Token::Word: {
                // A word may change the properties text takes, also when it first flushes the
                // text before it under the old ones; \u never does.
                const bool u = t.text.size() == 1 && t.text[0] == 'u';
                if (!u) ++m_propsEpoch;
                word(t);
                if (!u) ++m_propsEpoch;
                break;
            }
            case Token::Symbol: symbol(t.symbol); break;
            case Token::Hex: hex(t.param); break;
            case Token::Text: text(t.text); break;
            case Token::Binary: binary(t.text); break;
            case Token::End: break;
            }
        }
        if (m_started && m_groups.empty()) break; // the document's own group has closed
        syncTokenizer();
    }
    // Missing closing braces at the end: the text read so far stands, pictures included.
    m_skipping = false;
    m_overflow = 0;
    m_overflowUcs.clear();
    while (depth() > 1) popGroup();
    if (!m_groups.empty()) {
        finishDocument();
        popGroup();
    }
}

// The fallback text after \uN: as many tokens as \uc says, a group brace ending it early.
inline bool Reader::consumeFallback(Token &t)
{
    switch (t.type) {
    case Token::GroupOpen:
    case Token::GroupClose:
    case Token::End:
        m_ucSkip = 0;
        return false;
    case Token::Text: {
        const qsizetype n = qMin<qsizetype>(m_ucSkip, t.text.size());
        m_ucSkip -= int(n);
        if (n == t.text.size()) return true;
        t.text = t.text.sliced(n);
        return false;
    }
    default:
        --m_ucSkip;
        return true;
    }
}

inline void Reader::open()
{
    flushBytes();
    ++m_propsEpoch;
    if (depth() >= kMaxDepth) {
        if (m_overflow++ == 0) m_overflowUc = top().uc;
        top().fresh = true;
        top().starred = false;
        return;
    }
    if (m_groups.empty()) {
        if (m_started) return;
        m_started = true;
        m_groups.emplace_back();
        return;
    }
    top().fresh = false;
    top().starred = false;
    m_groups.push_back(m_groups.back());
    top().fresh = true;
}

inline void Reader::popGroup()
{
    const qsizetype d = depth();
    const Dest dest = top().dest;
    if (dest == Dest::FontTable && m_fontEntry && m_fontDepth >= d) finishFontEntry();
    if (dest == Dest::ColorTable && (m_red >= 0 || m_green >= 0 || m_blue >= 0)) {
        // The parent may be the colour table too: only its own group ends the last entry.
        if (d < 2 || m_groups[d - 2].dest != Dest::ColorTable) finishColor();
    }
    const bool pictureEnds = m_pict.active && m_pict.depth == d;
    const bool fieldEnds = !m_openFields.empty() && m_openFields.back().depth == d;
    ++m_propsEpoch;
    m_groups.pop_back();
    ++m_propsEpoch;
    if (pictureEnds) finishPicture();
    if (fieldEnds) closeField();
}

void Reader::closeGroup()
{
    if (!m_overflow) {
        popGroup();
        return;
    }
    while (!m_overflowUcs.empty() && m_overflowUcs.back().first == m_overflow) {
        top().uc = m_overflowUcs.back().second;
        m_overflowUcs.pop_back();
    }
    if (--m_overflow == 0) top().uc = m_overflowUc;
    top().fresh = false;
    top().starred = false;
}

// Past the depth limit only the words that make text are read: formatting stays the deepest
// group's, and destinations are skipped whole. True when the word is done with.
inline bool Reader::overflowWord(const KwEntry &e, bool starred)
{
    const bool textGroup = e.kw == Kw::KeepDest || e.kw == Kw::Field || e.kw == Kw::FldRslt;
    if (starred || (isDestination(e.kw) && !textGroup)) {
        startSkip(true);
        return true;
    }
    switch (e.kw) {
    case Kw::U: case Kw::Uc: case Kw::Par: case Kw::Line: case Kw::Tab: case Kw::Page:
    case Kw::Sect: case Kw::Cell: case Kw::Row: case Kw::NestCell: case Kw::NestRow:
    case Kw::Char: case Kw::Chftn:
        return false;
    default:
        return true;
    }
}

inline void Reader::word(const Token &t)
{
    Group &g = top();
    const KwEntry e = lookup(t.text);
    const bool starred = g.starred;
    const bool fresh = g.fresh;
    g.starred = false;
    g.fresh = false;
    // The document's own group is never skipped, whatever stands in it.
    const bool nested = depth() > 1;
    if (m_overflow && overflowWord(e, starred)) return;

    // Inside \upr only the \ud child is read, inside \object only the \result child.
    if (fresh && nested && (g.dest == Dest::Upr || g.dest == Dest::Object)) {
        if ((g.dest == Dest::Upr && e.kw == Kw::Ud) || (g.dest == Dest::Object && e.kw == Kw::Result))
            g.dest = g.outer;
        else
            startSkip(true);
        return;
    }
    if (starred && nested && !isDestination(e.kw)) {
        startSkip(true);
        return;
    }

    const int p = t.param;
    const bool on = !t.hasParam || p != 0;
    switch (e.kw) {
    case Kw::None:
    case Kw::Ud:
    case Kw::Result:
    case Kw::KeepDest:
        break;
    case Kw::Ansi: setCharsetCodePage(1252); break;
    case Kw::Mac: setCharsetCodePage(10000); break;
    case Kw::Pc: setCharsetCodePage(437); break;
    case Kw::Pca: setCharsetCodePage(850); break;
    case Kw::Ansicpg:
        if (p > 0) m_ansiCpg = p;
        m_cpFont = INT_MIN;
        break;
    case Kw::Deff:
        m_deff = p;
        m_cpFont = INT_MIN;
        break;
    case Kw::Uc:
        if (m_overflow && g.uc != qMax(0, p) && m_overflowUcs.size() < kMaxOverflowUc)
            m_overflowUcs.emplace_back(m_overflow, g.uc);
        g.uc = qMax(0, p);
        break;
    case Kw::U:
        unicode(p);
        m_ucSkip = g.uc;
        break;
    case Kw::Upr:
        if (nested) {
            g.outer = g.dest;
            g.dest = Dest::Upr;
        }
        break;
    case Kw::SkipDest:
        if (nested) {
            startSkip(true);
            startReport(t.text);
        }
        break;
    case Kw::Fonttbl:
        if (nested) g.dest = Dest::FontTable;
        break;
    case Kw::Colortbl:
        if (nested) {
            g.dest = Dest::ColorTable;
            m_colors.clear();
            m_red = m_green = m_blue = -1;
        }
        break;
    case Kw::Pict:
        if (!nested || m_pict.active) {
            if (nested) startSkip(true);
            break;
        }
        flushBytes();
        m_pict = Picture{};
        m_pict.active = true;
        m_pict.depth = depth();
        g.dest = Dest::Pict;
        break;
    case Kw::Object:
        if (nested) {
            // Its picture may be kept, the object itself is not.
            noteSkipped(QString::fromUtf16(kObject));
            g.outer = g.dest;
            g.dest = Dest::Object;
        }
        break;
    case Kw::F:
        if (g.dest == Dest::FontTable) {
            startFontEntry(p);
        } else {
            setKindProp(g, &CharProps::font, &KindProps::font, p, To::SelectedOrAll);
            g.assoc.bytesFont = p;
        }
        break;
    case Kw::Fcharset:
        if (g.dest == Dest::FontTable && m_fontEntry && !m_fontCp) m_fontCp = codePageOfCharset(p);
        break;
    case Kw::FontClass:
        if (g.dest == Dest::FontTable && m_fontEntry) m_fontFamily = '\\' + t.text.toByteArray();
        break;
    case Kw::Field:
        if (!nested) break;
        if (g.dest == Dest::FieldInst) {
            // A field inside an instruction (IF, a nested PAGE) is read as instruction text.
            if (!m_openFields.empty()) m_openFields.back().broken = true;
        } else if (g.dest == Dest::Body) {
            openField();
        }
        break;
    case Kw::FldInst:
        if (!nested) break;
        if (g.dest == Dest::Body && !m_openFields.empty() && m_openFields.back().result < 0) {
            flushBytes();
            g.dest = Dest::FieldInst;
        } else if (g.dest != Dest::FieldInst) {
            startSkip(true);
        }
        break;
    case Kw::FldRslt:
        if (nested && g.dest == Dest::Body && !m_openFields.empty() && m_openFields.back().result < 0) {
            flushBytes();
            OpenField &f = m_openFields.back();
            // A ruby's base comes from its instruction; Word's result repeats it.
            if (readRuby(f)) {
                startSkip(true);
                break;
            }
            f.result = int(m_fields.size());
            m_fields.push_back({f.instruction, !f.broken, false});
            // A field in another's result: the outer one can no longer be written around it.
            if (g.field >= 0) m_fields[size_t(g.field)].kept = false;
            g.field = f.result;
        }
        break;
    case Kw::FormFeedMark:
        if (nested) {
            startSkip(true);
            m_formFeedMark = true;
        }
        break;
    case Kw::MonoRubyMark:
        if (nested) {
            startSkip(true);
            m_monoMark = qMax(0, p);
        }
        break;
    case Kw::Cpg:
        if (g.dest == Dest::FontTable && m_fontEntry && p > 0) m_fontCp = p;
        break;
    case Kw::Red: m_red = std::clamp(p, 0, 255); break;
    case Kw::Green: m_green = std::clamp(p, 0, 255); break;
    case Kw::Blue: m_blue = std::clamp(p, 0, 255); break;
    default:
        break;
    }

    // Formatting: flush what was read under the old format first.
    switch (e.kw) {
    case Kw::Plain:
        flushBytes();
        g.chr = CharProps{};
        g.assoc = AssocProps{};
        break;
    case Kw::B: setKindProp(g, &CharProps::bold, &KindProps::bold, tri(on), To::All); break;
    case Kw::I: setKindProp(g, &CharProps::italic, &KindProps::italic, tri(on), To::All); break;
    case Kw::Ul: setKindProp(g, &CharProps::underline, &KindProps::underline, tri(on), To::All); break;
    case Kw::UlNone:
        setKindProp(g, &CharProps::underline, &KindProps::underline, Tri::Off, To::All);
        break;
    case Kw::Strike: flushBytes(); g.chr.strike = tri(on); break;
    case Kw::Fs:
        setKindProp(g, &CharProps::size, &KindProps::size, p > 0 ? qMin(p, kMaxFontSize) : -1, To::All);
        break;
    case Kw::Cf: flushBytes(); g.chr.fg = p; break;
    case Kw::Cb: flushBytes(); g.chr.bg = p; break;
    case Kw::Highlight: flushBytes(); g.chr.bg = p > 0 ? p : -1; break;
    case Kw::Super: flushBytes(); g.chr.valign = 1; break;
    case Kw::Sub: flushBytes(); g.chr.valign = 2; break;
    case Kw::NoSuperSub: flushBytes(); g.chr.valign = 0; break;
    case Kw::Up: flushBytes(); g.chr.valign = on ? 1 : 0; break;
    case Kw::Dn: flushBytes(); g.chr.valign = on ? 2 : 0; break;
    case Kw::V: flushBytes(); g.chr.hidden = on; break;
    case Kw::Loch: flushBytes(); g.assoc.selected = TextKind::Loch; break;
    case Kw::Hich: flushBytes(); g.assoc.selected = TextKind::Hich; break;
    case Kw::Dbch: flushBytes(); g.assoc.selected = TextKind::Dbch; break;
    case Kw::Ltrch:
    case Kw::Rtlch: flushBytes(); g.assoc.selected = TextKind::None; break;
    case Kw::AF:
        if (g.dest != Dest::FontTable) setKindProp(g, &CharProps::font, &KindProps::font, p, To::Selected);
        break;
    case Kw::AFs:
        setKindProp(g, &CharProps::size, &KindProps::size, p > 0 ? qMin(p, kMaxFontSize) : -1, To::Selected);
        break;
    case Kw::AB: setKindProp(g, &CharProps::bold, &KindProps::bold, tri(on), To::Selected); break;
    case Kw::AI: setKindProp(g, &CharProps::italic, &KindProps::italic, tri(on), To::Selected); break;
    case Kw::AUl:
        setKindProp(g, &CharProps::underline, &KindProps::underline, tri(on), To::Selected);
        break;
    case Kw::AUlNone:
        setKindProp(g, &CharProps::underline, &KindProps::underline, Tri::Off, To::Selected);
        break;
    // Each \horzvert that turns 縦中横 on starts a run of its own.
    case Kw::HorzVert: flushBytes(); g.chr.upright = on ? annotation::newId() : 0; break;
    case Kw::AccNone: flushBytes(); g.chr.emphasis = 0; break;
    case Kw::AccDot: flushBytes(); g.chr.emphasis = int(annotation::Emphasis::Dot); break;
    case Kw::AccComma: flushBytes(); g.chr.emphasis = int(annotation::Emphasis::Sesame); break;
    case Kw::AccCircle: flushBytes(); g.chr.emphasis = int(annotation::Emphasis::Circle); break;
    case Kw::AccUnderDot: flushBytes(); g.chr.emphasis = int(annotation::Emphasis::UnderDot); break;
    case Kw::Pard: g.para = ParaProps{}; break;
    case Kw::Ql: g.para.align = Qt::AlignLeft; break;
    case Kw::Qr: g.para.align = Qt::AlignRight; break;
    case Kw::Qc: g.para.align = Qt::AlignHCenter; break;
    case Kw::Qj: g.para.align = Qt::AlignJustify; break;
    case Kw::Fi: g.para.fi = std::clamp(p, -kMaxIndent, kMaxIndent); break;
    case Kw::Li: g.para.li = std::clamp(p, -kMaxIndent, kMaxIndent); break;
    case Kw::Ri: g.para.ri = std::clamp(p, -kMaxIndent, kMaxIndent); break;
    case Kw::Sb: g.para.sb = std::clamp(p, 0, kMaxIndent); break;
    case Kw::Sa: g.para.sa = std::clamp(p, 0, kMaxIndent); break;
    case Kw::Intbl: g.para.itap = qMax(g.para.itap, 1); break;
    case Kw::PageBB: g.para.pageBreakBefore = on; break;
    case Kw::Itap: g.para.itap = std::clamp(p, 0, kMaxTableDepth); break;
    default:
        break;
    }

    switch (e.kw) {
    case Kw::PngBlip:
    case Kw::JpegBlip:
    case Kw::OtherBlip:
        if (g.dest == Dest::Pict) m_pict.kind = e.kw;
        break;
    case Kw::PicWGoal: if (g.dest == Dest::Pict) m_pict.wgoal = p; break;
    case Kw::PicHGoal: if (g.dest == Dest::Pict) m_pict.hgoal = p; break;
    case Kw::PicScaleX: if (g.dest == Dest::Pict) m_pict.scalex = p; break;
    case Kw::PicScaleY: if (g.dest == Dest::Pict) m_pict.scaley = p; break;
    case Kw::PicW: if (g.dest == Dest::Pict) m_pict.picw = p; break;
    case Kw::PicH: if (g.dest == Dest::Pict) m_pict.pich = p; break;
    default:
        break;
    }
    switch (e.kw) {
    case Kw::PngBlip: case Kw::JpegBlip: case Kw::OtherBlip: case Kw::PicWGoal: case Kw::PicHGoal:
    case Kw::PicScaleX: case Kw::PicScaleY: case Kw::PicW: case Kw::PicH: case Kw::PicWord:
        // Known words with a number only, so that writing them back says what they said; a
        // kind word in a group of its own ({\pict{\wmetafile8}...}) counts as the picture's.
        if (g.dest == Dest::Pict) {
            m_pict.header += '\\' + t.text.toByteArray();
            if (t.hasParam) m_pict.header += QByteArray::number(p);
        }
        break;
    default:
        break;
    }

    // Line spacing, letter shapes and case; table geometry.
    switch (e.kw) {
    case Kw::Sl: g.para.sl = std::clamp(p, -kMaxIndent, kMaxIndent); break;
    case Kw::SlMult: g.para.slMult = on; break;
    case Kw::CharScaleX: flushBytes(); g.chr.scaleX = p == 100 ? 0 : std::clamp(p, 1, 600); break;
    case Kw::Expnd: flushBytes(); g.chr.spacing = std::clamp(p, -kMaxSpacing, kMaxSpacing) * 5; break;
    case Kw::ExpndTw: flushBytes(); g.chr.spacing = std::clamp(p, -kMaxSpacing * 5, kMaxSpacing * 5); break;
    case Kw::Caps: flushBytes(); g.chr.caps = tri(on); break;
    case Kw::Scaps: flushBytes(); g.chr.smallCaps = tri(on); break;
    case Kw::Trowd: {
        TableLevel &l = tableLevel(qMax(g.para.itap, 1));
        l.defs.clear();
        l.next = CellDef{};
        break;
    }
    case Kw::Clmrg: tableLevel(qMax(g.para.itap, 1)).next.merged = true; break;
    case Kw::Clvmrg: tableLevel(qMax(g.para.itap, 1)).next.vMerged = true; break;
    case Kw::Cellx: {
        TableLevel &l = tableLevel(qMax(g.para.itap, 1));
        if (qsizetype(l.defs.size()) < kMaxColumns * 4) {
            l.next.right = std::clamp(p, -kMaxIndent, kMaxIndent);
            l.defs.push_back(l.next);
        }
        l.next = CellDef{};
        break;
    }
    default:
        break;
    }

    if (g.dest != Dest::Body) return;
    switch (e.kw) {
    case Kw::Par:
        endParagraph(false);
        break;
    case Kw::Page:
        if (m_formFeedNext) {
            emitChar(0x0C);
            break;
        }
        [[fallthrough]];
    case Kw::Sect:
        // A page or section break ends the paragraph it stands in; at the start of one (after
        // \par, as writers put it) it opens no empty paragraph, the page break going on the
        // paragraph that follows.
        flushBytes();
        if (!m_para.text.isEmpty()) endParagraph(false);
        if (e.kw == Kw::Page) m_para.pageBreak = true;
        break;
    case Kw::Line: emitChar(0x2028); break;
    case Kw::Tab: emitChar(u'\t'); break;
    case Kw::Char:
        if (e.ch) emitChar(e.ch);
        break;
    case Kw::Chftn:
        emitText(QString::number(++m_footnotes));
        break;
    case Kw::Cell: endCell(1); break;
    case Kw::NestCell: endCell(qMax(g.para.itap, 1)); break;
    case Kw::Row: endRow(1); break;
    case Kw::NestRow: endRow(qMax(g.para.itap, 1)); break;
    default:
        break;
    }
}

inline void Reader::symbol(char c)
{
    Group &g = top();
    if (c == '*') {
        // Only a \* opening its group marks a destination; writers drop stray ones elsewhere.
        if (g.fresh) g.starred = true;
        return;
    }
    g.starred = false;
    g.fresh = false;
    switch (g.dest) {
    case Dest::FieldInst:
        if (c == '{' || c == '}' || c == '\\') text(QByteArrayView(&c, 1));
        break;
    case Dest::Body:
        switch (c) {
        case '~': emitChar(0x00A0); break;
        case '_': emitChar(0x2011); break;
        case '\n': endParagraph(false); break;
        case '{': case '}': case '\\': text(QByteArrayView(&c, 1)); break;
        default: break; // \- optional hyphen, \: index subentry, \| formula
        }
        break;
    case Dest::FontTable:
        if (c == '{' || c == '}' || c == '\\') text(QByteArrayView(&c, 1));
        break;
    default:
        break;
    }
}

inline void Reader::hex(int value)
{
    Group &g = top();
    g.starred = false;
    g.fresh = false;
    if (value < 0) return;
    const char b = char(value);
    if (g.dest == Dest::Body || g.dest == Dest::FieldInst) {
        addBytes(QByteArrayView(&b, 1));
    } else if (g.dest == Dest::FontTable) {
        if (m_fontEntry) m_fontBytes.append(b);
    }
}

inline void Reader::text(QByteArrayView bytes)
{
    Group &g = top();
    g.starred = false;
    g.fresh = false;
    switch (g.dest) {
    case Dest::Body:
    case Dest::FieldInst:
        addBytes(bytes);
        break;
    case Dest::FontTable:
        if (m_fontEntry) {
            const qsizetype semi = bytes.indexOf(';');
            m_fontBytes.append(semi < 0 ? bytes : bytes.first(semi));
            if (semi >= 0) finishFontEntry();
        }
        break;
    case Dest::ColorTable:
        for (char c : bytes)
            if (c == ';') finishColor();
        break;
    case Dest::Pict:
        pictureText(bytes);
        break;
    default:
        break;
    }
}

inline void Reader::binary(QByteArrayView bytes)
{
    Group &g = top();
    g.fresh = false;
    if (g.dest == Dest::Pict) m_pict.data.append(bytes);
}

void Reader::unicode(int value)
{
    if (value < 0) value += 65536;
    if (value < 0 || value > 0x10FFFF) return;
    const Dest dest = top().dest;
    if (dest == Dest::FontTable) {
        if (m_fontEntry) {
            flushFontBytes();
            m_fontName.append(QChar::fromUcs4(char32_t(value)));
        }
        return;
    }
    if (dest != Dest::Body && dest != Dest::FieldInst) return;
    flushBytes();
    if (value == 0) {
        // A NUL the document holds; \0 bytes in the source are not text and never get here.
        const char16_t nul = 0;
        emitText(QStringView(&nul, 1));
        return;
    }
    if (QChar::isHighSurrogate(char32_t(value))) {
        flushHighSurrogate();
        m_highSurrogate = char16_t(value);
        return;
    }
    if (QChar::isLowSurrogate(char32_t(value)) && m_highSurrogate) {
        const char16_t pair[2] = {m_highSurrogate, char16_t(value)};
        m_highSurrogate = 0;
        emitText(QStringView(pair, 2));
        return;
    }
    emitChar(char32_t(value));
}

template <typename T>
void Reader::setKindProp(Group &g, T CharProps::*plain, std::optional<T> KindProps::*own, T value, To to)
{
    flushBytes();
    AssocProps &a = g.assoc;
    if (to == To::All || a.selected == TextKind::None) {
        if (to == To::Selected) return;
        g.chr.*plain = value;
        (a.hich.*own).reset();
        (a.dbch.*own).reset();
    } else if (KindProps *k = a.own(a.selected)) {
        k->*own = value;
    } else {
        g.chr.*plain = value;
    }
}

} // namespace reading

ReadResult read(QByteArrayView rtf, QTextDocument *doc, const QTextCharFormat &base)
{
    if (!isRtf(rtf)) throw streamReadFailed();
    reading::Reader reader(rtf);
    reader.parse();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    reader.build(doc, base);
    doc->setUndoRedoEnabled(undo);
    doc->clearUndoRedoStacks();
    doc->setModified(false);
    return {reader.skippedKinds()};
}

} // namespace tovi::rtf
