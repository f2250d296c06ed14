#include "richtext/rtfreader.h"

#include "base/error.h"
#include "richtext/rtfcodepage.h"
#include "richtext/rtftokenizer.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <array>
#include <string_view>
#include <variant>
#include <vector>

namespace tovi::rtf {

bool isRtf(QByteArrayView bytes)
{
    return bytes.startsWith("{\\rtf");
}

namespace {

// Deeper groups are skipped whole: no writer nests this deep, and the state stack stays small.
constexpr qsizetype kMaxDepth = 256;
// Word's own column limit; wider rows are read as tab-separated text.
constexpr qsizetype kMaxColumns = 63;
constexpr qsizetype kMaxTableCells = qsizetype(1) << 20;
// Word's largest font size, in half-points.
constexpr int kMaxFontSize = 3276;
constexpr int kMaxIndent = 1 << 20; // twips
constexpr qreal kMaxImageSide = 20000; // pixels

enum class Kw : unsigned char {
    None,
    Ansi, Mac, Pc, Pca, Ansicpg, Deff, Uc, U, Upr, Ud,
    SkipDest, KeepDest, Fonttbl, Colortbl, Pict, Object, Result,
    F, Fcharset, Cpg, Red, Green, Blue,
    Plain, B, I, Ul, UlNone, Strike, Fs, Cf, Cb, Highlight, Super, Sub, NoSuperSub, Up, Dn, V,
    Pard, Ql, Qr, Qc, Qj, Fi, Li, Ri, Sb, Sa, Intbl, Itap,
    Par, Line, Tab, Page, PageBB, Sect, Cell, Row, NestCell, NestRow, Char, Chftn,
    PngBlip, JpegBlip, OtherBlip, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
};

struct KwEntry {
    std::string_view name;
    Kw kw;
    char16_t ch = 0;
};

// Destinations whose content is not document text (or is text this model has no place for:
// headers, footers, footnotes, comments).
constexpr std::string_view kSkipped[] = {
    "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate", "atnicn", "atnid",
    "atnparent", "atnref", "atntime", "atrfend", "atrfstart", "background", "bkmkend",
    "bkmkstart", "blipuid", "colorschememapping", "comment", "datastore", "do", "docvar",
    "falt", "fchars", "filetbl", "fldinst", "fname", "fontemb", "fontfile", "footer", "footerf",
    "footerl", "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "generator", "header",
    "headerf", "headerl", "headerr", "info", "latentstyles", "lchars", "listoverridetable",
    "listpicture", "listtable", "mmathPr", "nonesttables", "nonshppict", "objalias", "objclass",
    "objdata", "objname", "objsect", "objtime", "panose", "passwordhash", "pgdsctbl", "pgptbl",
    "picprop", "pn", "pnseclvl", "pntxta", "pntxtb", "private", "protusertbl", "revtbl",
    "rsidtbl", "rxe", "shp", "shpgrp", "shpinst", "shprslt", "stylesheet", "tc", "tcn",
    "template", "themedata", "txe", "userprops", "wgrffmtfilter", "xe", "xform", "xmlnstbl",
};

// Destinations whose content is read as document text.
constexpr std::string_view kKept[] = {
    "field", "fldrslt", "listtext", "nesttableprops", "pntext", "shppict",
};

const std::vector<KwEntry> &keywords()
{
    static const std::vector<KwEntry> table = [] {
        std::vector<KwEntry> t = {
            {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca},
            {"ansicpg", Kw::Ansicpg}, {"deff", Kw::Deff}, {"uc", Kw::Uc}, {"u", Kw::U},
            {"upr", Kw::Upr}, {"ud", Kw::Ud},
            {"fonttbl", Kw::Fonttbl}, {"colortbl", Kw::Colortbl}, {"pict", Kw::Pict},
            {"object", Kw::Object}, {"result", Kw::Result},
            {"f", Kw::F}, {"fcharset", Kw::Fcharset}, {"cpg", Kw::Cpg},
            {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
            {"plain", Kw::Plain}, {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul},
            {"ulnone", Kw::UlNone}, {"strike", Kw::Strike}, {"striked", Kw::Strike},
            {"fs", Kw::Fs}, {"cf", Kw::Cf}, {"cb", Kw::Cb}, {"chcbpat", Kw::Cb},
            {"highlight", Kw::Highlight}, {"super", Kw::Super}, {"sub", Kw::Sub},
            {"nosupersub", Kw::NoSuperSub}, {"up", Kw::Up}, {"dn", Kw::Dn}, {"v", Kw::V},
            {"pard", Kw::Pard}, {"ql", Kw::Ql}, {"qr", Kw::Qr}, {"qc", Kw::Qc}, {"qj", Kw::Qj},
            {"qd", Kw::Qj}, {"fi", Kw::Fi}, {"li", Kw::Li}, {"lin", Kw::Li}, {"ri", Kw::Ri},
            {"rin", Kw::Ri}, {"sb", Kw::Sb}, {"sa", Kw::Sa}, {"intbl", Kw::Intbl},
            {"itap", Kw::Itap},
            {"par", Kw::Par}, {"line", Kw::Line}, {"softline", Kw::Line}, {"tab", Kw::Tab},
            {"page", Kw::Page}, {"pagebb", Kw::PageBB}, {"sect", Kw::Sect}, {"cell", Kw::Cell}, {"row", Kw::Row},
            {"nestcell", Kw::NestCell}, {"nestrow", Kw::NestRow}, {"chftn", Kw::Chftn},
            {"emdash", Kw::Char, 0x2014}, {"endash", Kw::Char, 0x2013},
            {"lquote", Kw::Char, 0x2018}, {"rquote", Kw::Char, 0x2019},
            {"ldblquote", Kw::Char, 0x201C}, {"rdblquote", Kw::Char, 0x201D},
            {"bullet", Kw::Char, 0x2022}, {"emspace", Kw::Char, 0x2003},
            {"enspace", Kw::Char, 0x2002}, {"qmspace", Kw::Char, 0x2005},
            {"zwj", Kw::Char, 0x200D}, {"zwnj", Kw::Char, 0x200C}, {"zwbo", Kw::Char, 0x200B},
            {"ltrmark", Kw::Char, 0}, {"rtlmark", Kw::Char, 0},
            {"pngblip", Kw::PngBlip}, {"jpegblip", Kw::JpegBlip}, {"emfblip", Kw::OtherBlip},
            {"wmetafile", Kw::OtherBlip}, {"macpict", Kw::OtherBlip},
            {"pmmetafile", Kw::OtherBlip}, {"dibitmap", Kw::OtherBlip},
            {"wbitmap", Kw::OtherBlip}, {"picwgoal", Kw::PicWGoal}, {"pichgoal", Kw::PicHGoal},
            {"picscalex", Kw::PicScaleX}, {"picscaley", Kw::PicScaleY},
        };
        for (auto name : kSkipped) t.push_back({name, Kw::SkipDest});
        for (auto name : kKept) t.push_back({name, Kw::KeepDest});
        std::sort(t.begin(), t.end(), [](const KwEntry &a, const KwEntry &b) { return a.name < b.name; });
        return t;
    }();
    return table;
}

KwEntry lookup(QByteArrayView name)
{
    const std::string_view key(name.data(), size_t(name.size()));
    const auto &t = keywords();
    auto it = std::lower_bound(t.begin(), t.end(), key,
                               [](const KwEntry &e, std::string_view k) { return e.name < k; });
    if (it != t.end() && it->name == key) return *it;
    // Every underline style (\uld, \uldb, \ulw, \ulwave, ...) shows as an underline; \ulc is
    // the underline's colour.
    if (key.size() > 2 && key.starts_with("ul") && key != "ulc") return {key, Kw::Ul};
    return {key, Kw::None};
}

bool isDestination(Kw kw)
{
    switch (kw) {
    case Kw::Upr: case Kw::Ud: case Kw::SkipDest: case Kw::KeepDest: case Kw::Fonttbl:
    case Kw::Colortbl: case Kw::Pict: case Kw::Object: case Kw::Result:
        return true;
    default:
        return false;
    }
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An attribute the document never states is the base format's; \b0 and the like state "off".
enum class Tri : signed char { Unset = -1, Off = 0, On = 1 };

Tri tri(bool on)
{
    return on ? Tri::On : Tri::Off;
}

struct CharProps {
    int font = -1; // -1: the document's default font
    int size = -1; // half-points; -1: the base format's
    int fg = -1;   // colour table index; -1: automatic
    int bg = -1;
    signed char valign = -1; // -1 unset, 0 normal, 1 superscript, 2 subscript
    Tri bold = Tri::Unset;
    Tri italic = Tri::Unset;
    Tri underline = Tri::Unset;
    Tri strike = Tri::Unset;
    bool hidden = false;
    friend bool operator==(const CharProps &, const CharProps &) = default;
};

size_t qHash(const CharProps &p, size_t seed = 0)
{
    return qHashMulti(seed, p.font, p.size, p.fg, p.bg, p.valign, int(p.bold), int(p.italic),
                      int(p.underline), int(p.strike));
}

struct ParaProps {
    Qt::Alignment align = {};
    bool inTable = false;
    bool pageBreakBefore = false;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0; // twips
};

enum class Dest : unsigned char { Body, FontTable, ColorTable, Pict, Upr, Object };

struct Group {
    CharProps chr;
    ParaProps para;
    Dest dest = Dest::Body;
    Dest outer = Dest::Body; // what the \ud child of \upr, the \result child of \object read as
    bool fresh = true;       // nothing but \* read in this group yet
    bool starred = false;
    int uc = 1;
};

struct Run {
    qsizetype start = 0;
    CharProps props;
    int image = -1;
};

struct Para {
    QString text;
    std::vector<Run> runs;
    ParaProps props;
    CharProps mark; // the paragraph mark's own format, which an empty line shows in
    bool pageBreak = false;
};

struct Cell {
    std::vector<Para> paras;
};

struct Row {
    std::vector<Cell> cells;
};

struct Table {
    std::vector<Row> rows;
};

using Item = std::variant<Para, Table>;

struct Font {
    QString name;
    int codePage = 0; // 0: the document's
};

struct Image {
    QByteArray data;
    QString url;
    qreal width = 0;
    qreal height = 0;
};

struct Picture {
    bool active = false;
    qsizetype depth = 0;
    Kw kind = Kw::None;
    int wgoal = 0, hgoal = 0, scalex = 100, scaley = 100;
    int nibble = -1;
    QByteArray data;
};

class Reader {
public:
    explicit Reader(QByteArrayView data) : m_tok(data) { m_groups.reserve(kMaxDepth + 1); }

    void parse();
    void build(QTextDocument *doc, const QTextCharFormat &base);

private:
    Group &top() { return m_groups.back(); }
    qsizetype depth() const { return m_groups.size(); }
    bool inBody() const { return m_groups.back().dest == Dest::Body && !m_groups.back().chr.hidden; }

    bool consumeFallback(Token &t);
    void skipped(const Token &t);
    void startSkip(bool pushed);
    void open();
    void popGroup();
    void word(const Token &t);
    void symbol(char c);
    void hex(int value);
    void text(QByteArrayView bytes);
    void binary(QByteArrayView bytes);
    void unicode(int value);

    void setCharsetCodePage(int cp)
    {
        m_charsetCp = cp;
        m_cpFont = INT_MIN;
    }
    int codePageOf(int font);
    int currentCodePage();
    void syncTokenizer();

    void addBytes(QByteArrayView bytes);
    void flushBytes();
    void emitText(QStringView s);
    void emitChar(char32_t c);
    void flushHighSurrogate();

    void endParagraph(bool intoCell);
    void endCell();
    void endRow();
    void closeTable();
    void finishDocument();

    void startFontEntry(int number);
    void flushFontBytes();
    void finishFontEntry();
    void finishColor();
    void pictureText(QByteArrayView bytes);
    void finishPicture();

    QTextCharFormat charFormat(const CharProps &p);
    QTextBlockFormat blockFormat(const Para &p) const;
    void insertPara(QTextCursor &c, const Para &p, bool freshBlock);
    bool insertTable(QTextCursor &c, const Table &t, bool freshBlock);
    QColor color(int index) const;

    Tokenizer m_tok;
    std::vector<Group> m_groups;
    bool m_started = false;

    bool m_skipping = false;
    bool m_skipPushed = false;
    qsizetype m_skipNest = 0;
    int m_ucSkip = 0;

    int m_charsetCp = 1252;
    int m_ansiCpg = 0;
    int m_deff = -1;
    QHash<int, Font> m_fonts;
    int m_cpFont = INT_MIN; // memo of currentCodePage()
    int m_cp = 1252;
    int m_tokDbcs = 0;
    CodePageDecoder m_decoder;

    bool m_fontEntry = false;
    int m_fontNumber = 0;
    int m_fontCp = 0;
    qsizetype m_fontDepth = 0;
    QByteArray m_fontBytes;
    QString m_fontName;

    std::vector<QColor> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;

    Picture m_pict;
    std::vector<Image> m_images;

    QByteArray m_bytes; // body bytes waiting to be decoded together
    int m_bytesCp = 0;
    char16_t m_highSurrogate = 0;
    int m_footnotes = 0;

    Para m_para;
    Cell m_cell;
    Row m_row;
    Table m_table;
    std::vector<Item> m_items;

    QTextCharFormat m_base;
    QHash<CharProps, QTextCharFormat> m_formats;
};

void Reader::parse()
{
    for (;;) {
        Token t = m_tok.next();
        if (t.type == Token::End) break;
        if (m_skipping) {
            skipped(t);
        } else if (m_ucSkip > 0 && consumeFallback(t)) {
            continue;
        } else {
            switch (t.type) {
            case Token::GroupOpen: open(); break;
            case Token::GroupClose:
                flushBytes();
                if (depth() == 1) finishDocument();
                if (!m_groups.empty()) popGroup();
                break;
            case Token::Word: word(t); break;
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
    while (depth() > 1) popGroup();
    if (!m_groups.empty()) {
        finishDocument();
        popGroup();
    }
}

// The fallback text after \uN: as many tokens as \uc says, a group brace ending it early.
bool Reader::consumeFallback(Token &t)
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

void Reader::skipped(const Token &t)
{
    if (t.type == Token::GroupOpen) {
        ++m_skipNest;
    } else if (t.type == Token::GroupClose && m_skipNest-- == 0) {
        m_skipping = false;
        if (m_skipPushed) popGroup();
    }
}

void Reader::startSkip(bool pushed)
{
    flushBytes();
    m_skipping = true;
    m_skipPushed = pushed;
    m_skipNest = 0;
    m_ucSkip = 0;
}

void Reader::open()
{
    flushBytes();
    if (depth() >= kMaxDepth) {
        startSkip(false);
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

void Reader::popGroup()
{
    const qsizetype d = depth();
    const Dest dest = top().dest;
    if (dest == Dest::FontTable && m_fontEntry && m_fontDepth >= d) finishFontEntry();
    if (dest == Dest::ColorTable && (m_red >= 0 || m_green >= 0 || m_blue >= 0)) {
        // The parent may be the colour table too: only its own group ends the last entry.
        if (d < 2 || m_groups[d - 2].dest != Dest::ColorTable) finishColor();
    }
    const bool pictureEnds = m_pict.active && m_pict.depth == d;
    m_groups.pop_back();
    if (pictureEnds) finishPicture();
}

void Reader::word(const Token &t)
{
    Group &g = top();
    const KwEntry e = lookup(t.text);
    const bool starred = g.starred;
    const bool fresh = g.fresh;
    g.starred = false;
    g.fresh = false;
    // The document's own group is never skipped, whatever stands in it.
    const bool nested = depth() > 1;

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
    case Kw::Uc: g.uc = qMax(0, p); break;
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
        if (nested) startSkip(true);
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
            g.outer = g.dest;
            g.dest = Dest::Object;
        }
        break;
    case Kw::F:
        if (g.dest == Dest::FontTable) {
            startFontEntry(p);
        } else {
            flushBytes();
            g.chr.font = p;
        }
        break;
    case Kw::Fcharset:
        if (g.dest == Dest::FontTable && m_fontEntry && !m_fontCp) m_fontCp = codePageOfCharset(p);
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
        break;
    case Kw::B: flushBytes(); g.chr.bold = tri(on); break;
    case Kw::I: flushBytes(); g.chr.italic = tri(on); break;
    case Kw::Ul: flushBytes(); g.chr.underline = tri(on); break;
    case Kw::UlNone: flushBytes(); g.chr.underline = Tri::Off; break;
    case Kw::Strike: flushBytes(); g.chr.strike = tri(on); break;
    case Kw::Fs: flushBytes(); g.chr.size = p > 0 ? qMin(p, kMaxFontSize) : -1; break;
    case Kw::Cf: flushBytes(); g.chr.fg = p; break;
    case Kw::Cb: flushBytes(); g.chr.bg = p; break;
    case Kw::Highlight: flushBytes(); g.chr.bg = p > 0 ? p : -1; break;
    case Kw::Super: flushBytes(); g.chr.valign = 1; break;
    case Kw::Sub: flushBytes(); g.chr.valign = 2; break;
    case Kw::NoSuperSub: flushBytes(); g.chr.valign = 0; break;
    case Kw::Up: flushBytes(); g.chr.valign = on ? 1 : 0; break;
    case Kw::Dn: flushBytes(); g.chr.valign = on ? 2 : 0; break;
    case Kw::V: flushBytes(); g.chr.hidden = on; break;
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
    case Kw::Intbl: g.para.inTable = true; break;
    case Kw::PageBB: g.para.pageBreakBefore = on; break;
    case Kw::Itap: g.para.inTable = p > 0; break;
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
    default:
        break;
    }

    if (g.dest != Dest::Body) return;
    switch (e.kw) {
    case Kw::Par:
        endParagraph(false);
        break;
    case Kw::Sect:
    case Kw::Page:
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
        if (!g.chr.hidden) emitText(QString::number(++m_footnotes));
        break;
    case Kw::Cell: endCell(); break;
    case Kw::NestCell: endParagraph(true); break;
    case Kw::Row: endRow(); break;
    default:
        break;
    }
}

void Reader::symbol(char c)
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

void Reader::hex(int value)
{
    Group &g = top();
    g.starred = false;
    g.fresh = false;
    if (value < 0) return;
    const char b = char(value);
    if (g.dest == Dest::Body) {
        if (!g.chr.hidden) addBytes(QByteArrayView(&b, 1));
    } else if (g.dest == Dest::FontTable) {
        if (m_fontEntry) m_fontBytes.append(b);
    }
}

void Reader::text(QByteArrayView bytes)
{
    Group &g = top();
    g.starred = false;
    g.fresh = false;
    switch (g.dest) {
    case Dest::Body:
        if (!g.chr.hidden) addBytes(bytes);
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

void Reader::binary(QByteArrayView bytes)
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
    if (dest != Dest::Body || top().chr.hidden) return;
    flushBytes();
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
    const int font = m_groups.empty() ? -1 : top().chr.font;
    if (font != m_cpFont) {
        m_cpFont = font;
        m_cp = codePageOf(font);
    }
    return m_cp;
}

void Reader::syncTokenizer()
{
    if (m_groups.empty()) return;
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
    emitText(s);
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
    const char32_t s[1] = {c};
    emitText(QString::fromUcs4(s, 1));
}

void Reader::emitText(QStringView s)
{
    if (s.isEmpty()) return;
    flushHighSurrogate();
    const CharProps &props = top().chr;
    if (m_para.runs.empty() || m_para.runs.back().image >= 0 || !(m_para.runs.back().props == props))
        m_para.runs.push_back({m_para.text.size(), props, -1});
    m_para.text.append(s);
}

void Reader::endParagraph(bool intoCell)
{
    flushBytes();
    flushHighSurrogate();
    Para p = std::move(m_para);
    m_para = Para{};
    const Group &g = top();
    p.props = g.para;
    p.mark = g.chr;
    if (intoCell || p.props.inTable) {
        m_cell.paras.push_back(std::move(p));
    } else {
        closeTable();
        m_items.emplace_back(std::move(p));
    }
}

void Reader::endCell()
{
    endParagraph(true);
    m_row.cells.push_back(std::move(m_cell));
    m_cell = Cell{};
}

void Reader::endRow()
{
    flushBytes();
    flushHighSurrogate();
    // Text after the last \cell still belongs to the row.
    if (!m_para.text.isEmpty()) endParagraph(true);
    if (!m_cell.paras.empty()) {
        m_row.cells.push_back(std::move(m_cell));
        m_cell = Cell{};
    }
    if (!m_row.cells.empty()) {
        m_table.rows.push_back(std::move(m_row));
        m_row = Row{};
    }
}

void Reader::closeTable()
{
    if (!m_cell.paras.empty()) {
        m_row.cells.push_back(std::move(m_cell));
        m_cell = Cell{};
    }
    if (!m_row.cells.empty()) {
        m_table.rows.push_back(std::move(m_row));
        m_row = Row{};
    }
    if (!m_table.rows.empty()) {
        m_items.emplace_back(std::move(m_table));
        m_table = Table{};
    }
}

void Reader::finishDocument()
{
    flushBytes();
    flushHighSurrogate();
    // The last \par ends the last paragraph; it does not open an empty one after it.
    if (!m_para.text.isEmpty()) endParagraph(false);
    closeTable();
}

void Reader::startFontEntry(int number)
{
    finishFontEntry();
    m_fontEntry = true;
    m_fontNumber = number;
    m_fontCp = 0;
    m_fontDepth = depth();
    m_fontBytes.clear();
    m_fontName.clear();
}

void Reader::flushFontBytes()
{
    if (m_fontBytes.isEmpty()) return;
    const int docCp = m_ansiCpg ? m_ansiCpg : m_charsetCp;
    m_decoder.decode(m_fontCp ? m_fontCp : docCp, m_fontBytes, &m_fontName);
    m_fontBytes.clear();
}

void Reader::finishFontEntry()
{
    if (!m_fontEntry) return;
    flushFontBytes();
    m_fontEntry = false;
    m_fonts.insert(m_fontNumber, Font{m_fontName.trimmed(), m_fontCp});
    m_fontName.clear();
    m_cpFont = INT_MIN;
}

void Reader::finishColor()
{
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colors.emplace_back(); // the automatic colour
    else
        m_colors.emplace_back(qMax(m_red, 0), qMax(m_green, 0), qMax(m_blue, 0));
    m_red = m_green = m_blue = -1;
}

void Reader::pictureText(QByteArrayView bytes)
{
    m_pict.data.reserve(m_pict.data.size() + bytes.size() / 2);
    for (char c : bytes) {
        const int v = hexValue(static_cast<unsigned char>(c));
        if (v < 0) continue;
        if (m_pict.nibble < 0) {
            m_pict.nibble = v;
        } else {
            m_pict.data.append(char(m_pict.nibble << 4 | v));
            m_pict.nibble = -1;
        }
    }
}

void Reader::finishPicture()
{
    Picture pict = std::move(m_pict);
    m_pict = Picture{};
    if (m_groups.empty() || !inBody()) return;
    // Only the kinds Qt can show are kept; what the bytes are counts, not what they claim.
    const QByteArray &d = pict.data;
    const char *suffix = nullptr;
    if (pict.kind == Kw::PngBlip || pict.kind == Kw::JpegBlip) {
        if (d.startsWith("\x89PNG")) suffix = "png";
        else if (d.startsWith("\xFF\xD8")) suffix = "jpg";
    }
    if (!suffix) return;

    Image img;
    img.data = d;
    img.url = QStringLiteral("tovi-image:%1.%2").arg(m_images.size() + 1).arg(QLatin1StringView(suffix));
    QSize natural;
    if (pict.wgoal <= 0 || pict.hgoal <= 0) {
        QBuffer buffer(&img.data);
        QImageReader reader(&buffer);
        natural = reader.size();
    }
    const qreal sx = pict.scalex > 0 ? pict.scalex / 100.0 : 1.0;
    const qreal sy = pict.scaley > 0 ? pict.scaley / 100.0 : 1.0;
    const qreal w = pict.wgoal > 0 ? pict.wgoal / 15.0 : qMax(natural.width(), 0);
    const qreal h = pict.hgoal > 0 ? pict.hgoal / 15.0 : qMax(natural.height(), 0);
    img.width = std::clamp(w * sx, 0.0, kMaxImageSide);
    img.height = std::clamp(h * sy, 0.0, kMaxImageSide);
    m_images.push_back(std::move(img));

    flushBytes();
    m_para.runs.push_back({m_para.text.size(), top().chr, int(m_images.size() - 1)});
    m_para.text.append(QChar::ObjectReplacementCharacter);
}

QColor Reader::color(int index) const
{
    if (index < 0 || size_t(index) >= m_colors.size()) return {};
    return m_colors[size_t(index)];
}

QTextCharFormat Reader::charFormat(const CharProps &p)
{
    auto it = m_formats.constFind(p);
    if (it != m_formats.constEnd()) return *it;

    QTextCharFormat f = m_base;
    auto font = m_fonts.constFind(p.font >= 0 ? p.font : m_deff);
    if (font != m_fonts.constEnd() && !font->name.isEmpty()) {
        f.setFontFamilies({font->name});
        // Qt's format table hashes a string list by its type alone, so documents with
        // thousands of fonts would make every insertion compare against all of them; the
        // single-family property, a plain string, keeps the formats apart.
        f.setProperty(QTextFormat::FontFamily, font->name);
    }
    if (p.size > 0) f.setFontPointSize(p.size / 2.0);
    if (p.bold != Tri::Unset) f.setFontWeight(p.bold == Tri::On ? QFont::Bold : QFont::Normal);
    if (p.italic != Tri::Unset) f.setFontItalic(p.italic == Tri::On);
    if (p.underline != Tri::Unset) f.setFontUnderline(p.underline == Tri::On);
    if (p.strike != Tri::Unset) f.setFontStrikeOut(p.strike == Tri::On);
    if (p.valign >= 0) {
        f.setVerticalAlignment(p.valign == 1   ? QTextCharFormat::AlignSuperScript
                               : p.valign == 2 ? QTextCharFormat::AlignSubScript
                                               : QTextCharFormat::AlignNormal);
    }
    if (const QColor c = color(p.fg); c.isValid()) f.setForeground(c);
    else f.clearForeground();
    if (const QColor c = color(p.bg); c.isValid()) f.setBackground(c);
    else f.clearBackground();
    m_formats.insert(p, f);
    return f;
}

QTextBlockFormat Reader::blockFormat(const Para &p) const
{
    QTextBlockFormat f;
    const ParaProps &pp = p.props;
    if (pp.align) f.setAlignment(pp.align);
    // Twips to pixels at 96 dpi: 1440 twips are an inch of 96 pixels.
    if (pp.li) f.setLeftMargin(pp.li / 15.0);
    if (pp.ri) f.setRightMargin(pp.ri / 15.0);
    if (pp.fi) f.setTextIndent(pp.fi / 15.0);
    if (pp.sb) f.setTopMargin(pp.sb / 15.0);
    if (pp.sa) f.setBottomMargin(pp.sa / 15.0);
    if (p.pageBreak || pp.pageBreakBefore) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return f;
}

void Reader::insertPara(QTextCursor &c, const Para &p, bool freshBlock)
{
    const QTextBlockFormat bf = blockFormat(p);
    const QTextCharFormat mark = charFormat(p.mark);
    if (freshBlock) {
        c.setBlockFormat(bf);
        c.setBlockCharFormat(mark);
    } else {
        c.insertBlock(bf, mark);
    }
    for (size_t i = 0; i < p.runs.size(); ++i) {
        const Run &r = p.runs[i];
        if (r.image >= 0) {
            const Image &img = m_images[size_t(r.image)];
            QTextImageFormat f;
            f.setName(img.url);
            if (img.width > 0) f.setWidth(img.width);
            if (img.height > 0) f.setHeight(img.height);
            c.insertImage(f);
            continue;
        }
        const qsizetype end = i + 1 < p.runs.size() ? p.runs[i + 1].start : p.text.size();
        c.insertText(p.text.mid(r.start, end - r.start), charFormat(r.props));
    }
}

bool Reader::insertTable(QTextCursor &c, const Table &t, bool freshBlock)
{
    qsizetype columns = 0;
    for (const Row &r : t.rows) columns = qMax(columns, qsizetype(r.cells.size()));
    const qsizetype rows = qsizetype(t.rows.size());

    if (columns > kMaxColumns || rows * columns > kMaxTableCells) {
        // Too big for a grid: each row becomes lines of tab-separated cells.
        for (const Row &r : t.rows) {
            std::vector<Para> lines;
            for (const Cell &cell : r.cells) {
                for (size_t i = 0; i < cell.paras.size(); ++i) {
                    const Para &p = cell.paras[i];
                    if (lines.empty() || i > 0) {
                        lines.push_back(p);
                        continue;
                    }
                    Para &line = lines.back();
                    line.runs.push_back({line.text.size(), line.mark, -1});
                    line.text.append(u'\t');
                    for (const Run &run : p.runs)
                        line.runs.push_back({line.text.size() + run.start, run.props, run.image});
                    line.text.append(p.text);
                }
            }
            for (const Para &line : lines) {
                insertPara(c, line, freshBlock);
                freshBlock = false;
            }
        }
        return false;
    }

    QTextTableFormat tf;
    tf.setCellSpacing(0);
    tf.setCellPadding(2);
    tf.setBorderCollapse(true);
    tf.setBorder(1);
    QTextTable *table = c.insertTable(int(rows), int(columns), tf);
    for (qsizetype r = 0; r < rows; ++r) {
        const Row &row = t.rows[size_t(r)];
        for (qsizetype col = 0; col < qsizetype(row.cells.size()); ++col) {
            QTextCursor cc = table->cellAt(int(r), int(col)).firstCursorPosition();
            bool first = true;
            for (const Para &p : row.cells[size_t(col)].paras) {
                insertPara(cc, p, first);
                first = false;
            }
        }
    }
    c.setPosition(table->lastPosition() + 1);
    return true;
}

void Reader::build(QTextDocument *doc, const QTextCharFormat &base)
{
    m_base = base;
    m_formats.clear();
    doc->clear();
    for (const Image &img : m_images)
        doc->addResource(QTextDocument::ImageResource, QUrl(img.url), img.data);
    QTextCursor c(doc);
    c.beginEditBlock();
    bool freshBlock = true;
    for (const Item &item : m_items) {
        if (const Para *p = std::get_if<Para>(&item)) {
            insertPara(c, *p, freshBlock);
            freshBlock = false;
        } else {
            freshBlock = insertTable(c, std::get<Table>(item), freshBlock);
        }
    }
    if (freshBlock && m_items.empty()) c.setBlockCharFormat(base);
    c.endEditBlock();
}

} // namespace

void read(QByteArrayView rtf, QTextDocument *doc, const QTextCharFormat &base)
{
    if (!isRtf(rtf)) throw streamReadFailed();
    Reader reader(rtf);
    reader.parse();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    reader.build(doc, base);
    doc->setUndoRedoEnabled(undo);
    doc->clearUndoRedoStacks();
    doc->setModified(false);
}

} // namespace tovi::rtf
