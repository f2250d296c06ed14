// The RTF writer: the document as a sequence of paragraphs and tables, each paragraph with
// its properties, fields around the text that is their result, character formatting as the
// changes from the text before, text as \uN with code page 932 fallback bytes, and the
// tokens and lines they make. The header, tables and pictures have files of their own
// (see rtfwriting.h).
#include "rtfwriter.h"

#include "richtext/rtfreader.h"
#include "richtext/rtfwriting.h"

#include <QBrush>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <cstring>

using namespace Qt::StringLiterals;

namespace tovi::rtf {
namespace writing {

const Cp932Table &cp932Table()
{
    static const Cp932Table t;
    return t;
}

namespace {

FieldKey fieldOf(const QTextCharFormat &f)
{
    FieldKey key{f.stringProperty(rtf::FieldInstruction), f.intProperty(rtf::FieldNumber)};
    if (key.isField() || !f.isAnchor()) return key;
    const QString href = f.anchorHref();
    if (href.isEmpty()) return key;
    // In a quoted argument of a field code a backslash and a quote are escaped.
    QString quoted = href;
    quoted.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    key.instruction = u"HYPERLINK \""_s + quoted + u'"';
    return key;
}

void shapeAndHiddenOf(const QTextCharFormat &f, CharState &s)
{
    if (const int stretch = f.fontStretch(); stretch > 0) s.scale = stretch;
    if (f.hasProperty(QTextFormat::FontLetterSpacing) && f.fontLetterSpacingType() == QFont::AbsoluteSpacing)
        s.spacing = twips(f.fontLetterSpacing());
    if (f.hasProperty(QTextFormat::FontCapitalization)) {
        const QFont::Capitalization caps = f.fontCapitalization();
        s.caps = caps == QFont::AllUppercase ? 1 : caps == QFont::SmallCaps ? 2 : 0;
    }
    s.hidden = f.boolProperty(rtf::HiddenText);
    // The grey dotted underline only marks hidden text.
    if (s.hidden && s.underline && f.underlineStyle() == QTextCharFormat::DotLine &&
        f.underlineColor().rgba() == rtf::kHiddenMarkColor)
        s.underline = false;
}

} // namespace

Writer::Writer(const QTextDocument *doc)
    : m_doc(doc), m_fontClasses(doc->property(rtf::kFontClasses).toHash())
{
    const QFont font = doc->defaultFont();
    m_defaultFamily = font.families().value(0, font.family());
    if (font.pointSizeF() > 0) m_defaultHalfPoints = qMax(1, qRound(font.pointSizeF() * 2));
    else if (font.pixelSize() > 0) m_defaultHalfPoints = qMax(1, qRound(font.pixelSize() * 0.75 * 2));
}

CharState Writer::stateOf(const QTextCharFormat &f)
{
    CharState s;
    s.font = fontIndex(familyOf(f));
    if (const qreal pt = f.fontPointSize(); pt > 0)
        s.halfPoints = qMax(1, qRound(pt * 2));
    else if (const int px = f.intProperty(QTextFormat::FontPixelSize); px > 0)
        s.halfPoints = qMax(1, qRound(px * 0.75 * 2));
    else
        s.halfPoints = m_defaultHalfPoints;
    s.fg = colorIndex(f.foreground());
    s.bg = colorIndex(f.background());
    s.bold = f.fontWeight() >= QFont::DemiBold;
    s.italic = f.fontItalic();
    if (f.hasProperty(QTextFormat::TextUnderlineStyle)) {
        const auto style = f.underlineStyle();
        s.underline = style != QTextCharFormat::NoUnderline && style != QTextCharFormat::SpellCheckUnderline;
    } else {
        s.underline = f.boolProperty(QTextFormat::FontUnderline);
    }
    s.strike = f.fontStrikeOut();
    const auto v = f.verticalAlignment();
    s.vertical = v == QTextCharFormat::AlignSuperScript || v == QTextCharFormat::AlignSubScript
                     ? int(v)
                     : int(QTextCharFormat::AlignNormal);
    shapeAndHiddenOf(f, s);
    s.emphasis = int(annotation::emphasisOf(f));
    return s;
}

// The state of a fragment's format, worked out once for each format of the document.
const CharState &Writer::stateOf(const QTextFragment &fragment)
{
    const int index = fragment.charFormatIndex();
    if (index < 0) {
        m_scratchState = stateOf(fragment.charFormat());
        return m_scratchState;
    }
    if (size_t(index) >= m_states.size()) m_states.resize(size_t(index) + 1);
    std::optional<CharState> &s = m_states[size_t(index)];
    if (!s) s = stateOf(fragment.charFormat());
    return *s;
}

void Writer::units(const QTextFrame *frame, std::vector<Unit> &out) const
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame()) {
            if (auto table = qobject_cast<const QTextTable *>(child)) out.push_back({{}, table});
            else units(child, out);
        } else if (const QTextBlock block = it.currentBlock(); block.isValid()) {
            out.push_back({block, nullptr});
        }
    }
}

void Writer::breakLine()
{
    // A space ends a pending control word even for readers that drop line breaks first.
    if (m_delimit) m_out.append(' ');
    m_out.append("\r\n", 2);
    m_lineStart = m_out.size();
    m_delimit = false;
}

void Writer::endLine()
{
    m_out.append("\r\n", 2);
    m_lineStart = m_out.size();
    m_delimit = false;
}

void Writer::word(const char *w, int value, bool withValue)
{
    char buf[40];
    buf[0] = '\\';
    const qsizetype len = qsizetype(std::strlen(w));
    std::memcpy(buf + 1, w, size_t(len));
    token(buf, 1 + len + (withValue ? putInt(buf + 1 + len, value) : 0), true);
}

QByteArray Writer::write()
{
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        bool any = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            any = true;
            if (!frag.charFormat().isImageFormat()) stateOf(frag);
        }
        if (!any) stateOf(b.charFormat());
    }
    if (m_fonts.isEmpty()) fontIndex(m_defaultFamily);

    m_out.reserve(qsizetype(m_doc->characterCount()) * 8 + 1024);
    writeHeader();

    std::vector<Unit> body;
    units(m_doc->rootFrame(), body);
    for (size_t i = 0; i < body.size(); ++i) {
        const Unit &u = body[i];
        if (i > 0 && !body[i - 1].table) writeSeparator();
        if (u.table) writeTable(u.table);
        else writeParagraph(u.block, 0, breaksBefore(u.block) || (i > 0 && breaksAfter(body[i - 1].block)));
    }
    // Word and LibreOffice take a final \par as closing the last paragraph, so an empty last
    // paragraph survives only with a \par of its own.
    if (body.size() > 1 && !body.back().table && !body[body.size() - 2].table &&
        body.back().block.length() <= 1)
        word("par");
    token("}", 1, false);
    return std::move(m_out);
}

// Paragraphs end in \par whatever follows: a page break is a property of the paragraph after
// it (\pagebb). A \page in its place would end no paragraph when the one before is empty, so
// an empty paragraph before a page break would be lost.
void Writer::writeSeparator()
{
    word("par");
    endLine();
}

void Writer::writeParagraph(const QTextBlock &block, int level, bool pageBreakBefore)
{
    const QTextBlockFormat bf = block.blockFormat();
    word("pard");
    // \uc is scoped like a character property, but some readers (pandoc) set it back to 1 at
    // every \pard and would show the second fallback byte of each character as a letter.
    // Others keep it, so after \pard it is unknown and the next \u states it again.
    m_uc = 0;
    if (level > 0) word("intbl");
    if (level > 1) word("itap", level);
    if (pageBreakBefore) word("pagebb");
    switch (bf.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) {
    case Qt::AlignHCenter: word("qc"); break;
    case Qt::AlignRight: word("qr"); break;
    case Qt::AlignJustify: word("qj"); break;
    default: break;
    }
    qreal left = bf.leftMargin() + bf.indent() * m_doc->indentWidth();
    if (const QTextList *list = block.textList()) left += list->format().indent() * m_doc->indentWidth();
    if (const int v = twips(left)) word("li", v);
    if (const int v = twips(bf.textIndent())) word("fi", v);
    if (const int v = twips(bf.rightMargin())) word("ri", v);
    if (const int v = twips(bf.topMargin())) word("sb", v);
    if (const int v = twips(bf.bottomMargin())) word("sa", v);
    writeLineSpacing(bf);
    writeListLabel(block);

    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid()) continue;
        any = true;
        const QTextCharFormat cf = frag.charFormat();
        if (const FieldKey key = fieldOf(cf); !(key == m_field)) {
            closeUpright();
            closeField();
            if (key.isField()) openField(key);
        }
        if (const int upright = cf.intProperty(annotation::Upright); upright != m_upright) {
            closeUpright();
            if (upright > 0) openUpright(upright);
        }
        if (annotation::hasRuby(cf) && !cf.isImageFormat()) {
            setState(stateOf(frag));
            writeRuby(it, cf);
            continue;
        }
        const QString text = frag.text();
        if (cf.isImageFormat()) {
            const QTextImageFormat image = cf.toImageFormat();
            for (QChar ch : text)
                if (ch == QChar::ObjectReplacementCharacter) writePicture(image);
            continue;
        }
        setState(stateOf(frag));
        writeText(text);
    }
    closeUpright();
    closeField();
    // The paragraph mark of an empty paragraph carries its font and size, which set its height.
    if (!any) setState(stateOf(block.charFormat()));
}

// A field around the text that follows: {\field{\*\fldinst ...}{\fldrslt ...}}. Formatting
// and \uc inside its groups end with them, so what holds outside is kept to go on from.
void Writer::openField(const FieldKey &key)
{
    m_field = key;
    m_outsideField = m_state;
    m_ucOutsideField = m_uc;
    constexpr char open[] = "{\\field{\\*\\fldinst ";
    token(open, sizeof open - 1, false);
    // A line break in the instruction would add a space to it for readers that end a control
    // word there.
    m_keepLine = true;
    writeText(key.instruction);
    m_keepLine = false;
    token("}", 1, false);
    m_uc = m_ucOutsideField;
    constexpr char result[] = "{\\fldrslt ";
    token(result, sizeof result - 1, false);
}

void Writer::closeField()
{
    if (!m_field.isField()) return;
    token("}}", 2, false);
    m_state = m_outsideField;
    m_uc = m_ucOutsideField;
    m_field = {};
}

void Writer::writeLineSpacing(const QTextBlockFormat &bf)
{
    const qreal h = bf.lineHeight();
    switch (bf.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // In 240ths of single spacing.
        if (const int v = qRound(h * 2.4); v > 0) {
            word("sl", v);
            word("slmult", 1);
        }
        break;
    case QTextBlockFormat::FixedHeight:
        if (const int v = twips(h); v > 0) {
            word("sl", -v);
            word("slmult", 0);
        }
        break;
    case QTextBlockFormat::MinimumHeight:
        if (const int v = twips(h); v > 0) {
            word("sl", v);
            word("slmult", 0);
        }
        break;
    default:
        break;
    }
}

// The number or bullet of a list item, as text: there is no list table to make it again
// from, and text survives every reader, ours included.
void Writer::writeListLabel(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list) return;
    QString label;
    switch (list->format().style()) {
    case QTextListFormat::ListDisc: label = u"●"_s; break;
    case QTextListFormat::ListCircle: label = u"○"_s; break;
    case QTextListFormat::ListSquare: label = u"■"_s; break;
    default: label = list->itemText(block); break;
    }
    if (label.isEmpty()) return;
    QTextCharFormat f = block.charFormat();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid() && !it.fragment().charFormat().isImageFormat()) {
            f = it.fragment().charFormat();
            break;
        }
    }
    setState(stateOf(f));
    writeText(label + u'\t');
}

void Writer::setState(const CharState &s)
{
    CharState &m = m_state;
    if (s.font != m.font) {
        // \f alone sets only the Latin font in Word and LibreOffice; the run types name the
        // slot for Japanese text too.
        word("hich");
        word("af", s.font);
        word("dbch");
        word("af", s.font);
        word("loch");
        word("f", s.font);
    }
    if (s.halfPoints != m.halfPoints) word("fs", s.halfPoints);
    if (s.fg != m.fg) word("cf", s.fg);
    if (s.bg != m.bg) {
        // Word and LibreOffice read the shading colour; older readers such as WordPad read
        // only the background colour.
        word("cb", s.bg);
        word("chcbpat", s.bg);
    }
    if (s.bold != m.bold) word(s.bold ? "b" : "b0");
    if (s.italic != m.italic) word(s.italic ? "i" : "i0");
    if (s.underline != m.underline) word(s.underline ? "ul" : "ulnone");
    if (s.strike != m.strike) word(s.strike ? "strike" : "strike0");
    if (s.vertical != m.vertical) {
        word(s.vertical == QTextCharFormat::AlignSuperScript ? "super"
             : s.vertical == QTextCharFormat::AlignSubScript ? "sub"
                                                              : "nosupersub");
    }
    writeShapeAndHidden(s);
    if (s.emphasis != m.emphasis) {
        static const char *const marks[] = {"accnone", "accdot", "acccomma", "acccircle", "accunderdot"};
        word(marks[s.emphasis >= 0 && s.emphasis <= 4 ? s.emphasis : 0]);
    }
    m = s;
}

void Writer::writeShapeAndHidden(const CharState &s)
{
    const CharState &m = m_state;
    if (s.scale != m.scale) word("charscalex", s.scale);
    if (s.spacing != m.spacing) {
        // Quarter points for old readers, twips for the exact value.
        word("expnd", s.spacing / 5);
        word("expndtw", s.spacing);
    }
    if (s.caps != m.caps) {
        if (m.caps == 1) word("caps0");
        if (m.caps == 2) word("scaps0");
        if (s.caps == 1) word("caps");
        if (s.caps == 2) word("scaps");
    }
    if (s.hidden != m.hidden) word(s.hidden ? "v" : "v0");
}

void Writer::writeText(QStringView text)
{
    const auto &t = cp932Table();
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c == '\\' || c == '{' || c == '}') {
                const char esc[2] = {'\\', char(c)};
                token(esc, 2, false);
            } else if (c >= 0x20 && c != 0x7F) {
                room(1);
                if (m_delimit && (c == ' ' || c == '-' || (c >= '0' && c <= '9') ||
                                  (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                    m_out.append(' ');
                m_out.append(char(c));
                m_delimit = false;
            } else if (c == '\t') {
                word("tab");
            } else if (c == 0x0C) {
                // The form feed of a text file is its page break, which other readers see in
                // \page; the mark before it, which they skip, tells ours to keep the character.
                constexpr char mark[] = "{\\*\\toviformfeed}";
                token(mark, sizeof mark - 1, false);
                word("page");
            } else {
                // Other control characters are text the document holds; readers that know
                // no \u see a '?'.
                writeUnicode(c, 0, 0);
            }
            continue;
        }
        if (c == 0x2028) {
            word("line");
        } else if (c == 0x00A0) {
            token("\\~", 2, false);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            writeUnicode(c, 0, 0);
            writeUnicode(p[++i], 0, 0);
        } else if (QChar::isSurrogate(c)) {
            // Half a pair is no character; \u of it alone would not read back as one.
            writeUnicode(0xFFFD, 0, 0);
        } else {
            // U+FFFC here is text: pictures are image fragments and never get here.
            writeUnicode(c, t.bytes[c], t.size[c]);
        }
    }
}

void Writer::writeUnicode(char16_t c, quint16 bytes, int size)
{
    char buf[32];
    int n = 0;
    const int uc = size ? size : 1;
    if (uc != m_uc) {
        std::memcpy(buf, "\\uc", 3);
        n = 3 + putInt(buf + 3, uc);
        m_uc = uc;
    }
    n += putUnicode(buf + n, c);
    if (size == 0) {
        buf[n++] = '?';
    } else {
        if (size == 2) n += putHexByte(buf + n, bytes >> 8);
        n += putHexByte(buf + n, bytes & 0xFF);
    }
    // One token, so that no line break falls between \uN and the bytes it skips.
    token(buf, n, false);
}

} // namespace writing

QByteArray write(const QTextDocument *doc)
{
    return writing::Writer(doc).write();
}

} // namespace tovi::rtf
