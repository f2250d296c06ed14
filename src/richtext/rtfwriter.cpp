#include "rtfwriter.h"

#include "base/cp932.h"
#include "richtext/rtfreader.h"

#include <QBrush>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QtMath>
#include <array>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace tovi::rtf {
namespace {

// Readers ignore line breaks between tokens; short lines keep the files diffable and safe for
// tools that choke on very long lines.
constexpr qsizetype kMaxLine = 200;
constexpr qsizetype kHexPerLine = 128;
constexpr qreal kTwipsPerPixel = 15.0;
// Columns without a width share the text width of an A4 page with 25 mm margins.
constexpr int kTableTwips = 9071;
constexpr int kCellGapTwips = 108;
constexpr char kHex[] = "0123456789abcdef";

// Fallback bytes for every BMP character, so that encoding a large text needs no allocation.
// Text falls back to best-fit stand-ins (an old reader shows "e" for "é", 0x815C for "—");
// font names only to a character's own bytes, since a stand-in names another font.
struct Cp932Table {
    std::array<quint16, 0x10000> bytes{};
    std::array<quint8, 0x10000> size{};
    std::array<bool, 0x10000> fitted{};

    Cp932Table()
    {
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000) continue;
            bool fit = false;
            const QByteArray b = cp932::fallbackBytes(c, &fit);
            fitted[c] = fit;
            if (b.size() == 1) {
                bytes[c] = quint8(b[0]);
                size[c] = 1;
            } else if (b.size() == 2) {
                bytes[c] = quint16(quint8(b[0]) << 8 | quint8(b[1]));
                size[c] = 2;
            }
        }
    }
};

const Cp932Table &cp932Table()
{
    static const Cp932Table t;
    return t;
}

int twips(qreal pixels) { return qRound(pixels * kTwipsPerPixel); }

bool breaksBefore(const QTextBlock &block)
{
    return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

bool breaksAfter(const QTextBlock &block)
{
    return block.isValid() && (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter);
}

// The field a piece of text is the result of: its instruction as read, or a hyperlink's
// address made into one; and which field of the file it was, so that neighbours stay apart.
struct FieldKey {
    QString instruction;
    int number = 0;
    bool isField() const { return !instruction.isEmpty(); }
    friend bool operator==(const FieldKey &, const FieldKey &) = default;
};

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

int putInt(char *buf, int v)
{
    char tmp[12];
    int n = 0;
    unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
    do {
        tmp[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    int len = 0;
    if (v < 0) buf[len++] = '-';
    while (n) buf[len++] = tmp[--n];
    return len;
}

int putHexByte(char *buf, unsigned b)
{
    buf[0] = '\\';
    buf[1] = '\'';
    buf[2] = kHex[(b >> 4) & 0xF];
    buf[3] = kHex[b & 0xF];
    return 4;
}

// \uN takes a signed 16-bit value.
int putUnicode(char *buf, char16_t c)
{
    buf[0] = '\\';
    buf[1] = 'u';
    return 2 + putInt(buf + 2, c > 0x7FFF ? int(c) - 0x10000 : int(c));
}

bool containsAny(const QString &s, std::initializer_list<QStringView> words)
{
    for (QStringView w : words)
        if (s.contains(w, Qt::CaseInsensitive)) return true;
    return false;
}

// Families whose names are ASCII but which are Japanese fonts: Word picks the script of a font
// from its charset, so these need \fcharset128 as much as "ＭＳ 明朝" does.
bool isJapaneseFamily(const QString &family)
{
    for (QChar ch : family)
        if (ch.unicode() >= 0x80) return true;
    if (containsAny(family, {u"gothic", u"mincho", u"meiryo", u"CJK JP", u"Sans JP", u"Serif JP"}))
        return true;
    for (QStringView prefix : {u"IPA", u"Hiragino", u"Osaka", u"Takao", u"HG"})
        if (family.startsWith(prefix, Qt::CaseInsensitive)) return true;
    return false;
}

const char *guessedFamilyClass(const QString &family)
{
    if (containsAny(family, {u"明朝", u"mincho", u"century", u"times", u"serif"}) &&
        !family.contains(u"sans"_s, Qt::CaseInsensitive))
        return "\\froman";
    if (containsAny(family, {u"Ｐゴシック", u"PGothic", u"UI Gothic", u"arial", u"helvetica", u"sans"}))
        return "\\fswiss";
    if (containsAny(family, {u"ゴシック", u"gothic", u"courier", u"mono"})) return "\\fmodern";
    return "\\fnil";
}

// Font names have no \u fallback convention that old readers share, so they are written in
// the code page of their charset; characters it lacks fall back to \uN?.
QByteArray fontNameBytes(const QString &name)
{
    const auto &t = cp932Table();
    QByteArray out;
    char buf[16];
    const char16_t *p = QStringView(name).utf16();
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) continue;
            if (c == '\\' || c == '{' || c == '}') out.append('\\').append(char(c));
            else if (c == ';') out.append(buf, putHexByte(buf, ';'));
            else out.append(char(c));
        } else if (!QChar::isSurrogate(c) && t.size[c] && !t.fitted[c]) {
            if (t.size[c] == 2) out.append(buf, putHexByte(buf, t.bytes[c] >> 8));
            out.append(buf, putHexByte(buf, t.bytes[c] & 0xFF));
        } else {
            out.append(buf, putUnicode(buf, c)).append('?');
        }
    }
    return out;
}

struct CharState {
    int font = -1;
    int halfPoints = -1;
    int fg = 0;
    int bg = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int vertical = QTextCharFormat::AlignNormal;
    // Letter width and spacing, case, hidden text.
    int scale = 100; // percent
    int spacing = 0; // twips
    int caps = 0;    // 1 all capitals, 2 small capitals
    bool hidden = false;
};

// A paragraph of the body or a table: the body is written as a flat sequence of these, frames
// other than tables contributing their blocks.
struct Unit {
    QTextBlock block;
    const QTextTable *table = nullptr;
};

class Writer {
public:
    explicit Writer(const QTextDocument *doc);
    QByteArray write();

private:
    QString familyOf(const QTextCharFormat &f) const;
    int fontIndex(const QString &family);
    QByteArray familyClass(const QString &family) const;
    int colorIndex(const QBrush &brush);
    CharState stateOf(const QTextCharFormat &f);

    void units(const QTextFrame *frame, std::vector<Unit> &out) const;
    void writeHeader();
    void writeSeparator();
    void openField(const FieldKey &key);
    void closeField();
    void writeTable(const QTextTable *table, int level = 1, int width = kTableTwips);
    void writeRowDefinition(const QTextTable *table, int row, const std::vector<int> &widths);
    void writeCell(const QTextTableCell &cell, int level, int width);
    void writeParagraph(const QTextBlock &block, int level, bool pageBreakBefore = false);
    void writeListLabel(const QTextBlock &block);
    void writeLineSpacing(const QTextBlockFormat &bf);
    void writeShapeAndHidden(const CharState &s);
    void writeKeptPicture(const QTextImageFormat &f);
    void writeHex(const QByteArray &data);
    void writeText(QStringView text);
    void writeUnicode(char16_t c, quint16 bytes, int size);
    void writePicture(const QTextImageFormat &f);
    void setState(const CharState &s);

    qsizetype lineLength() const { return m_out.size() - m_lineStart; }
    void room(qsizetype n)
    {
        if (lineLength() + n + 1 > kMaxLine && lineLength() > 0 && !m_keepLine) breakLine();
    }
    void breakLine();
    void endLine();
    void token(const char *s, qsizetype n, bool endsInWord)
    {
        room(n);
        m_out.append(s, n);
        m_delimit = endsInWord;
    }
    void word(const char *w) { word(w, 0, false); }
    void word(const char *w, int value) { word(w, value, true); }
    void word(const char *w, int value, bool withValue);

    const QTextDocument *m_doc;
    QString m_defaultFamily;
    int m_defaultHalfPoints = 24;
    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    std::vector<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;

    QByteArray m_out;
    qsizetype m_lineStart = 0;
    // The last token is a control word, so a letter, digit, hyphen or space after it needs a
    // delimiting space.
    bool m_delimit = false;
    int m_uc = 1;
    CharState m_state;
    // The family class words of the fonts of the file the document was read from.
    QVariantHash m_fontClasses;
    // The field being written, and the state outside its group, which its end restores.
    FieldKey m_field;
    CharState m_outsideField;
    int m_ucOutsideField = 1;
    bool m_keepLine = false;
};

Writer::Writer(const QTextDocument *doc)
    : m_doc(doc), m_fontClasses(doc->property(rtf::kFontClasses).toHash())
{
    const QFont font = doc->defaultFont();
    m_defaultFamily = font.families().value(0, font.family());
    if (font.pointSizeF() > 0) m_defaultHalfPoints = qMax(1, qRound(font.pointSizeF() * 2));
    else if (font.pixelSize() > 0) m_defaultHalfPoints = qMax(1, qRound(font.pixelSize() * 0.75 * 2));
}

QString Writer::familyOf(const QTextCharFormat &f) const
{
    const QVariant families = f.property(QTextFormat::FontFamilies);
    if (families.isValid()) {
        const QStringList list = families.toStringList();
        if (!list.isEmpty() && !list.first().isEmpty()) return list.first();
    }
    const QString family = f.stringProperty(QTextFormat::FontFamily);
    return family.isEmpty() ? m_defaultFamily : family;
}

int Writer::fontIndex(const QString &family)
{
    auto it = m_fontIndex.constFind(family);
    if (it != m_fontIndex.constEnd()) return *it;
    const int index = int(m_fonts.size());
    m_fonts.append(family);
    m_fontIndex.insert(family, index);
    return index;
}

QByteArray Writer::familyClass(const QString &family) const
{
    const QByteArray kept = m_fontClasses.value(family).toByteArray();
    // Only a class word, so that no stored value writes anything else.
    static const QByteArray known[] = {"\\fnil", "\\froman", "\\fswiss", "\\fmodern",
                                       "\\fscript", "\\fdecor", "\\ftech", "\\fbidi"};
    for (const QByteArray &k : known)
        if (kept == k) return kept;
    return guessedFamilyClass(family);
}

int Writer::colorIndex(const QBrush &brush)
{
    if (brush.style() == Qt::NoBrush) return 0;
    const QRgb rgb = brush.color().rgb() & 0xFFFFFF;
    auto it = m_colorIndex.constFind(rgb);
    if (it != m_colorIndex.constEnd()) return *it;
    m_colors.push_back(rgb);
    const int index = int(m_colors.size());
    m_colorIndex.insert(rgb, index);
    return index;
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
    return s;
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
            if (!frag.charFormat().isImageFormat()) stateOf(frag.charFormat());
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

void Writer::writeHeader()
{
    constexpr char start[] = "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1041";
    token(start, sizeof start - 1, true);
    token("{\\fonttbl", 9, true);
    for (int i = 0; i < m_fonts.size(); ++i) {
        const QString &name = m_fonts[i];
        QByteArray entry = "{\\f" + QByteArray::number(i) + familyClass(name) +
                           (isJapaneseFamily(name) ? "\\fcharset128 " : "\\fcharset0 ");
        entry += fontNameBytes(name);
        entry += ";}";
        token(entry.constData(), entry.size(), false);
    }
    token("}", 1, false);
    endLine();
    token("{\\colortbl;", 11, false);
    for (QRgb rgb : m_colors) {
        char buf[48];
        int n = 0;
        for (auto [name, value] : {std::pair{"\\red", qRed(rgb)}, {"\\green", qGreen(rgb)}, {"\\blue", qBlue(rgb)}}) {
            const int len = int(std::strlen(name));
            std::memcpy(buf + n, name, size_t(len));
            n += len;
            n += putInt(buf + n, value);
        }
        buf[n++] = ';';
        token(buf, n, false);
    }
    token("}", 1, false);
    endLine();
    word("viewkind4");
    word("uc1");
    m_uc = 1;
}

// Paragraphs end in \par whatever follows: a page break is a property of the paragraph after
// it (\pagebb). A \page in its place would end no paragraph when the one before is empty, so
// an empty paragraph before a page break would be lost.
void Writer::writeSeparator()
{
    word("par");
    endLine();
}

// A table at `level` 1 is written as Word writes any table; deeper ones as nested tables,
// their cells ended by \nestcell and their row definitions in \nesttableprops.
void Writer::writeTable(const QTextTable *table, int level, int width)
{
    const int rows = table->rows();
    const int cols = table->columns();
    if (rows <= 0 || cols <= 0) return;

    const QList<QTextLength> constraints = table->format().columnWidthConstraints();
    std::vector<int> widths(size_t(cols), 0);
    int fixed = 0, variable = 0;
    for (int c = 0; c < cols; ++c) {
        const QTextLength len = c < constraints.size() ? constraints[c] : QTextLength();
        if (len.type() == QTextLength::FixedLength) widths[size_t(c)] = twips(len.rawValue());
        else if (len.type() == QTextLength::PercentageLength)
            widths[size_t(c)] = qRound(len.rawValue() * width / 100.0);
        if (widths[size_t(c)] > 0) fixed += widths[size_t(c)];
        else ++variable;
    }
    if (variable) {
        const int share = qMax(width / (cols * 4), (width - fixed) / variable);
        for (int &w : widths)
            if (w <= 0) w = share;
    }

    for (int r = 0; r < rows; ++r) {
        bool nests = false;
        if (level == 1) {
            writeRowDefinition(table, r, widths);
            endLine();
        }
        for (int c = 0; c < cols; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() == r && cell.column() == c) {
                for (auto it = cell.begin(); !it.atEnd(); ++it)
                    if (qobject_cast<const QTextTable *>(it.currentFrame())) nests = true;
                int cellWidth = 0;
                for (int i = 0; i < cell.columnSpan(); ++i) cellWidth += widths[size_t(c + i)];
                writeCell(cell, level, qMax(cellWidth - 2 * kCellGapTwips, 150));
            } else {
                word("pard");
                word("intbl");
                if (level > 1) word("itap", level);
            }
            word(level > 1 ? "nestcell" : "cell");
        }
        if (level > 1) {
            word("pard");
            word("intbl");
            word("itap", level);
            token("{\\*\\nesttableprops", 18, true);
            writeRowDefinition(table, r, widths);
            word("nestrow");
            // Readers that know no nested tables see each row as a paragraph.
            token("}{\\nonesttables", 15, true);
            word("par");
            token("}", 1, false);
        } else {
            // After a nested table's own definitions, the outer row's again, as Word does.
            if (nests) writeRowDefinition(table, r, widths);
            word("row");
        }
        endLine();
    }
}

void Writer::writeRowDefinition(const QTextTable *table, int r, const std::vector<int> &widths)
{
    word("trowd");
    word("trgaph", kCellGapTwips);
    int x = 0;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(r, c);
        if (cell.row() != r) word("clvmrg");
        else if (cell.rowSpan() > 1) word("clvmgf");
        if (cell.column() != c) word("clmrg");
        else if (cell.columnSpan() > 1) word("clmgf");
        x += widths[size_t(c)];
        word("cellx", x);
    }
}

// The cell's paragraphs and the tables nested in it, in order.
void Writer::writeCell(const QTextTableCell &cell, int level, int width)
{
    QTextBlock previous;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (auto nested = qobject_cast<const QTextTable *>(it.currentFrame())) {
            if (previous.isValid()) writeSeparator();
            writeTable(nested, level + 1, width);
            previous = QTextBlock();
            continue;
        }
        const QTextBlock b = it.currentBlock();
        if (!b.isValid()) continue;
        if (previous.isValid()) writeSeparator();
        writeParagraph(b, level, breaksBefore(b) || breaksAfter(previous));
        previous = b;
    }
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
        const QString text = frag.text();
        if (const FieldKey key = fieldOf(cf); !(key == m_field)) {
            closeField();
            if (key.isField()) openField(key);
        }
        if (cf.isImageFormat()) {
            const QTextImageFormat image = cf.toImageFormat();
            for (QChar ch : text)
                if (ch == QChar::ObjectReplacementCharacter) writePicture(image);
            continue;
        }
        setState(stateOf(cf));
        writeText(text);
    }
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

void Writer::writePicture(const QTextImageFormat &f)
{
    if (f.hasProperty(rtf::PictureData)) {
        writeKeptPicture(f);
        return;
    }
    const QVariant res = m_doc->resource(QTextDocument::ImageResource, QUrl(f.name()));
    QByteArray data;
    const char *blip = "pngblip";
    auto encodePng = [&data](const QImage &image) {
        if (image.isNull()) return;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        image.save(&buf, "PNG");
    };
    switch (res.typeId()) {
    case QMetaType::QByteArray:
        data = res.toByteArray();
        if (data.startsWith("\xFF\xD8\xFF")) {
            blip = "jpegblip";
        } else if (!data.startsWith("\x89PNG\r\n\x1A\n")) {
            const QImage image = QImage::fromData(data);
            data.clear();
            encodePng(image);
        }
        break;
    case QMetaType::QImage: encodePng(res.value<QImage>()); break;
    case QMetaType::QPixmap: encodePng(res.value<QPixmap>().toImage()); break;
    default: break;
    }
    if (data.isEmpty()) return;

    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    const QSize px = QImageReader(&buf).size();
    if (px.isEmpty()) return;

    qreal w = f.hasProperty(QTextFormat::ImageWidth) ? f.width() : 0;
    qreal h = f.hasProperty(QTextFormat::ImageHeight) ? f.height() : 0;
    if (w <= 0 && h <= 0) {
        w = px.width();
        h = px.height();
    } else if (w <= 0) {
        w = h * px.width() / px.height();
    } else if (h <= 0) {
        h = w * px.height() / px.width();
    }

    token("{\\pict", 6, true);
    word(blip);
    word("picw", px.width());
    word("pich", px.height());
    word("picwgoal", twips(w));
    word("pichgoal", twips(h));
    writeHex(data);
}

// A picture kept as it was read: its own control words and its bytes.
void Writer::writeKeptPicture(const QTextImageFormat &f)
{
    const QByteArray data = f.property(rtf::PictureData).toByteArray();
    const QByteArray header = f.property(rtf::PictureHeader).toByteArray();
    if (data.isEmpty() || !header.startsWith('\\')) return;
    token("{\\pict", 6, true);
    token(header.constData(), header.size(), true);
    writeHex(data);
}

// The picture's bytes in lines of hex digits, and the end of its group.
void Writer::writeHex(const QByteArray &data)
{
    breakLine();
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    char line[kHexPerLine + 2];
    for (qsizetype i = 0; i < size;) {
        int n = 0;
        for (; n < kHexPerLine && i < size; ++i) {
            line[n++] = kHex[bytes[i] >> 4];
            line[n++] = kHex[bytes[i] & 0xF];
        }
        line[n++] = '\r';
        line[n++] = '\n';
        m_out.append(line, n);
    }
    m_lineStart = m_out.size();
    token("}", 1, false);
}

} // namespace

QByteArray write(const QTextDocument *doc)
{
    return Writer(doc).write();
}

} // namespace tovi::rtf
