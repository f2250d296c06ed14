#include "richtext/rtfreader.h"

#include "base/cp932.h"
#include "base/error.h"
#include "richtext/rtfcodepage.h"
#include "richtext/rtftokenizer.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace tovi::rtf {

bool isRtf(QByteArrayView bytes)
{
    return bytes.startsWith("{\\rtf");
}

namespace {

// Deeper groups are not pushed, so that the state stack stays small; their text is read all
// the same (mail programs nest a group per HTML tag, thousands deep).
constexpr qsizetype kMaxDepth = 256;
constexpr size_t kMaxOverflowUc = 1024;
// Word's own column limit; wider rows are read as tab-separated text.
constexpr qsizetype kMaxColumns = 63;
constexpr qsizetype kMaxTableCells = qsizetype(1) << 20;
// Word's largest font size, in half-points.
constexpr int kMaxFontSize = 3276;
constexpr int kMaxIndent = 1 << 20; // twips
constexpr qreal kMaxImageSide = 20000; // pixels
constexpr int kMaxTableDepth = 32;
constexpr int kMaxSpacing = 1 << 14; // quarter points
// Placeholders of pictures Qt cannot draw are drawn no larger; the document scales them.
constexpr int kMaxPlaceholderSide = 1024;

enum class Kw : unsigned char {
    None,
    Ansi, Mac, Pc, Pca, Ansicpg, Deff, Uc, U, Upr, Ud,
    SkipDest, KeepDest, Fonttbl, Colortbl, Pict, Object, Result,
    F, Fcharset, Cpg, Red, Green, Blue,
    Plain, B, I, Ul, UlNone, Strike, Fs, Cf, Cb, Highlight, Super, Sub, NoSuperSub, Up, Dn, V,
    Pard, Ql, Qr, Qc, Qj, Fi, Li, Ri, Sb, Sa, Intbl, Itap,
    Par, Line, Tab, Page, PageBB, Sect, Cell, Row, NestCell, NestRow, Char, Chftn,
    PngBlip, JpegBlip, OtherBlip, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
    // Line spacing, letter shapes and case; table geometry; picture words kept as they came.
    Sl, SlMult, CharScaleX, Expnd, ExpndTw, Caps, Scaps,
    Trowd, Cellx, Clmgf, Clmrg, Clvmgf, Clvmrg,
    PicW, PicH, PicWord,
    // Fields: the group, its instruction and its result; the mark of a form feed; a font
    // table entry's family class.
    Field, FldInst, FldRslt, FormFeedMark, FontClass,
    // Associated character properties and the kinds of text they belong to.
    Loch, Hich, Dbch, Ltrch, Rtlch, AF, AFs, AB, AI, AUl, AUlNone,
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
    "falt", "fchars", "filetbl", "fname", "fontemb", "fontfile", "footer", "footerf",
    "footerl", "footerr", "footnote", "ftncn", "ftnsep", "ftnsepc", "generator", "header",
    "headerf", "headerl", "headerr", "info", "latentstyles", "lchars", "listoverridetable",
    "listpicture", "listtable", "mmathPr", "nonesttables", "nonshppict", "objalias", "objclass",
    "objdata", "objname", "objsect", "objtime", "panose", "passwordhash", "pgdsctbl", "pgptbl",
    "picprop", "pn", "pnseclvl", "pntxta", "pntxtb", "private", "protusertbl", "revtbl",
    "rsidtbl", "rxe", "shp", "shpgrp", "shpinst", "shprslt", "stylesheet", "tc", "tcn",
    "template", "themedata", "txe", "userprops", "wgrffmtfilter", "xe", "xform", "xmlnstbl",
};

// Skipped destinations that hold content of the document, which a save would lose, so the
// user is told. Headers and the like count only when they hold text: Word writes empty ones.
struct SkipReport {
    std::string_view destination;
    const char16_t *kind;
    bool onlyWithText;
};

constexpr SkipReport kReported[] = {
    {"annotation", u"コメント", true}, {"do", u"図形", false}, {"footer", u"フッター", true},
    {"footerf", u"フッター", true}, {"footerl", u"フッター", true}, {"footerr", u"フッター", true},
    {"footnote", u"脚注", true}, {"header", u"ヘッダー", true}, {"headerf", u"ヘッダー", true},
    {"headerl", u"ヘッダー", true}, {"headerr", u"ヘッダー", true}, {"shp", u"図形", false},
    {"shpgrp", u"図形", false},
};

constexpr char16_t kTextBox[] = u"テキストボックス";
constexpr char16_t kObject[] = u"オブジェクト";
constexpr char16_t kField[] = u"フィールド";
// Fields nested deeper than this are read as their result text alone.
constexpr size_t kMaxFieldDepth = 32;
constexpr qsizetype kMaxInstruction = 1 << 16; // characters

// Destinations whose content is read as document text.
constexpr std::string_view kKept[] = {
    "listtext", "nesttableprops", "pntext", "shppict",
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
            {"loch", Kw::Loch}, {"hich", Kw::Hich}, {"dbch", Kw::Dbch}, {"ltrch", Kw::Ltrch},
            {"rtlch", Kw::Rtlch}, {"af", Kw::AF}, {"afs", Kw::AFs}, {"ab", Kw::AB}, {"ai", Kw::AI},
            {"aul", Kw::AUl}, {"aulnone", Kw::AUlNone},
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
            {"sl", Kw::Sl}, {"slmult", Kw::SlMult}, {"charscalex", Kw::CharScaleX},
            {"expnd", Kw::Expnd}, {"expndtw", Kw::ExpndTw}, {"caps", Kw::Caps}, {"scaps", Kw::Scaps},
            {"trowd", Kw::Trowd}, {"cellx", Kw::Cellx}, {"clmgf", Kw::Clmgf}, {"clmrg", Kw::Clmrg},
            {"clvmgf", Kw::Clvmgf}, {"clvmrg", Kw::Clvmrg},
            {"picw", Kw::PicW}, {"pich", Kw::PicH}, {"picbmp", Kw::PicWord}, {"picbpp", Kw::PicWord},
            {"wbmbitspixel", Kw::PicWord}, {"wbmplanes", Kw::PicWord}, {"wbmwidthbytes", Kw::PicWord},
            {"field", Kw::Field}, {"fldinst", Kw::FldInst}, {"fldrslt", Kw::FldRslt},
            {"toviformfeed", Kw::FormFeedMark},
            {"fnil", Kw::FontClass}, {"froman", Kw::FontClass}, {"fswiss", Kw::FontClass},
            {"fmodern", Kw::FontClass}, {"fscript", Kw::FontClass}, {"fdecor", Kw::FontClass},
            {"ftech", Kw::FontClass}, {"fbidi", Kw::FontClass},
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
    if (key.size() > 3 && key.starts_with("aul") && key != "aulc") return {key, Kw::AUl};
    return {key, Kw::None};
}

bool isDestination(Kw kw)
{
    switch (kw) {
    case Kw::Upr: case Kw::Ud: case Kw::SkipDest: case Kw::KeepDest: case Kw::Fonttbl:
    case Kw::Colortbl: case Kw::Pict: case Kw::Object: case Kw::Result:
    case Kw::Field: case Kw::FldInst: case Kw::FldRslt: case Kw::FormFeedMark:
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
    int scaleX = 0;  // percent; 0: unset
    int spacing = 0; // twips between letters
    Tri caps = Tri::Unset;
    Tri smallCaps = Tri::Unset;
    friend bool operator==(const CharProps &, const CharProps &) = default;
};

size_t qHash(const CharProps &p, size_t seed = 0)
{
    return qHashMulti(seed, p.font, p.size, p.fg, p.bg, p.valign, int(p.bold), int(p.italic),
                      int(p.underline), int(p.strike));
}

struct ParaProps {
    Qt::Alignment align = {};
    int itap = 0; // table depth: 0 body, 1 a table, 2 a table in a cell, ...
    bool pageBreakBefore = false;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0; // twips
    int sl = 0; // twips: > 0 at least, < 0 exactly; with slMult 240ths of single spacing
    bool slMult = false;
};

// FieldInst: a field's instruction, text that goes to the field, not to the document.
enum class Dest : unsigned char { Body, FontTable, ColorTable, Pict, Upr, Object, FieldInst };

// Text is of three kinds, each with its own font, size, bold, italic and underline: \loch
// text (ASCII), \hich text (other single-byte characters) and \dbch text (Japanese and the
// other wide characters). The plain \fs \b \i \ul set them for every kind; \f sets the font
// of the kind \loch, \hich or \dbch selected (Word's "\loch\af2\hich\af2\dbch\f3"), of
// every kind when none is; the associated \af \afs \ab \ai \aul set the selected kind's
// (LibreOffice's "\loch\f1\b\dbch\ab"). The \loch values are CharProps; \hich and \dbch
// text take them where they have none of their own. \rtlch and \ltrch select no kind: the
// associated properties of right-to-left text have no place here.
enum class TextKind : signed char { None = -1, Loch, Hich, Dbch };

struct KindProps {
    std::optional<int> font, size;
    std::optional<Tri> bold, italic, underline;
    bool any() const { return font || size || bold || italic || underline; }
};

struct AssocProps {
    KindProps hich, dbch;
    TextKind selected = TextKind::None;
    // The font the last plain \f named, whatever kind was selected: Word writes \f for the
    // kind of the text that follows, so \'xx bytes are in its code page.
    int bytesFont = -1;
    bool any() const { return hich.any() || dbch.any(); }
    KindProps *own(TextKind k) { return k == TextKind::Hich ? &hich : k == TextKind::Dbch ? &dbch : nullptr; }
    const KindProps *own(TextKind k) const
    {
        return k == TextKind::Hich ? &hich : k == TextKind::Dbch ? &dbch : nullptr;
    }
};

struct Group {
    CharProps chr;
    AssocProps assoc;
    ParaProps para;
    Dest dest = Dest::Body;
    Dest outer = Dest::Body; // what the \ud child of \upr, the \result child of \object read as
    bool fresh = true;       // nothing but \* read in this group yet
    bool starred = false;
    int uc = 1;
    int field = -1; // the field whose result the text is, an index of Reader::m_fields
};

struct Run {
    qsizetype start = 0;
    CharProps props;
    int image = -1;
    int field = -1;
};

struct Para {
    QString text;
    std::vector<Run> runs;
    ParaProps props;
    CharProps mark; // the paragraph mark's own format, which an empty line shows in
    bool pageBreak = false;
};

// One cell of a row definition (\trowd ... \cellx).
struct CellDef {
    int right = 0; // twips
    bool merged = false;  // \clmrg: part of the cell to its left
    bool vMerged = false; // \clvmrg: part of the cell above
};

struct Table;

// A paragraph of a cell or, when table is set, a table nested in the cell.
struct CellItem {
    Para para;
    std::unique_ptr<Table> table;
};

struct Cell {
    std::vector<CellItem> items;
};

struct Row {
    std::vector<Cell> cells;
    std::vector<CellDef> defs;
};

struct Table {
    std::vector<Row> rows;
};

// The table being read at one depth, with the row and cell it is in.
struct TableLevel {
    Table table;
    Row row;
    Cell cell;
    std::vector<CellDef> defs;
    CellDef next;
};

using Item = std::variant<Para, Table>;

struct Font {
    QString name;
    int codePage = 0; // 0: the document's
    QByteArray family; // the class word, "\fnil", ...; empty when the entry names none
};

// A \field group being read: its instruction so far and, once its result opens, the index of
// what the result's text refers to.
struct OpenField {
    qsizetype depth = 0;
    QString instruction;
    int result = -1;
    bool broken = false; // a field inside the instruction: it cannot be written back
};

// A field whose result has been read. It is kept on the result's characters unless the result
// is empty, spans paragraphs, or holds another field.
struct FieldResult {
    QString instruction;
    bool kept = true;
    bool used = false;
};

struct Image {
    QByteArray data;
    QString url;
    qreal width = 0;
    qreal height = 0;
    // A picture Qt cannot draw: shown as placeholder, written back from data and header.
    QImage placeholder;
    QByteArray header;
};

struct Picture {
    bool active = false;
    qsizetype depth = 0;
    Kw kind = Kw::None;
    int wgoal = 0, hgoal = 0, scalex = 100, scaley = 100;
    int picw = 0, pich = 0;
    int nibble = -1;
    QByteArray data;
    QByteArray header; // the picture's own control words, as read
};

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

class Reader {
public:
    explicit Reader(QByteArrayView data) : m_tok(data) { m_groups.reserve(kMaxDepth + 1); }

    void parse();
    void build(QTextDocument *doc, const QTextCharFormat &base);
    QStringList skippedKinds() const { return m_skippedKinds; }

private:
    Group &top() { return m_groups.back(); }
    qsizetype depth() const { return m_groups.size(); }
    bool inBody() const { return m_groups.back().dest == Dest::Body; }

    bool consumeFallback(Token &t);
    void skipped(const Token &t);
    void startSkip(bool pushed);
    void open();
    void popGroup();
    void closeGroup();
    bool overflowWord(const KwEntry &e, bool starred);
    void word(const Token &t);
    // Which kinds of text a property word sets: every kind (\fs \b \i \ul), the selected
    // one or else every kind (\f), the selected one or none (\af \afs \ab \ai \aul).
    enum class To { All, SelectedOrAll, Selected };
    template <typename T>
    void setKindProp(Group &g, T CharProps::*plain, std::optional<T> KindProps::*own, T value, To to);
    int textFont() const;
    void appendRun(QStringView s, const CharProps &props);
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
    // singleByte: the text is bytes of a single-byte code page, whose letters past ASCII are
    // all \hich text.
    void emitText(QStringView s, bool singleByte = false);
    void emitChar(char32_t c);
    void flushHighSurrogate();

    void endParagraph(bool intoCell);
    void endParagraphAt(int level);
    void endCell(int level);
    void endRow(int level);
    TableLevel &tableLevel(int level);
    void closeTables(int keep);
    void finishDocument();
    void noteSkipped(const QString &kind);
    void startReport(QByteArrayView destination);
    void reportToken(const Token &t);
    void endReport();

    void openField();
    void closeField();
    void fieldText(QStringView s);
    QTextCharFormat withField(QTextCharFormat f, int field) const;

    void startFontEntry(int number);
    void flushFontBytes();
    void finishFontEntry();
    void finishColor();
    void pictureText(QByteArrayView bytes);
    void finishPicture();

    QTextCharFormat charFormat(const CharProps &p);
    void setFontClasses(QTextDocument *doc) const;
    QTextBlockFormat blockFormat(const Para &p) const;
    void insertPara(QTextCursor &c, const Para &p, bool freshBlock);
    bool insertTable(QTextCursor &c, const Table &t, bool freshBlock);
    void insertCell(QTextCursor &c, const Cell &cell, bool freshBlock);
    void keepUndrawable(const Picture &pict);
    void appendPicture();
    QColor color(int index) const;

    Tokenizer m_tok;
    std::vector<Group> m_groups;
    bool m_started = false;
    // Groups opened past kMaxDepth: counted, not pushed; their text reads with the deepest
    // group's formatting. \uc, which decides what text is, stays scoped: m_overflowUcs holds
    // the values to restore as they close (a bounded number; m_overflowUc is the value at the
    // limit, restored when the last of them closes).
    qsizetype m_overflow = 0;
    int m_overflowUc = 1;
    std::vector<std::pair<qsizetype, int>> m_overflowUcs;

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
    QByteArray m_fontFamily;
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
    std::vector<TableLevel> m_levels; // [0]: the outermost table
    std::optional<Para> m_trailing;    // the empty paragraph after a last table
    std::vector<Item> m_items;

    std::vector<OpenField> m_openFields;
    std::vector<FieldResult> m_fields;
    // A {\*\toviformfeed} mark stood just before this token: a \page here is the form feed
    // character the document held, not a page break between paragraphs.
    bool m_formFeedMark = false;
    bool m_formFeedNext = false;

    QStringList m_skippedKinds;
    const SkipReport *m_report = nullptr; // of the group being skipped
    bool m_reportText = false;
    bool m_reportTextBox = false;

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
            m_formFeedNext = std::exchange(m_formFeedMark, false);
            switch (t.type) {
            case Token::GroupOpen: open(); break;
            case Token::GroupClose:
                flushBytes();
                if (depth() == 1 && !m_overflow) finishDocument();
                if (!m_groups.empty()) closeGroup();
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
    m_overflow = 0;
    m_overflowUcs.clear();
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
    if (m_report) reportToken(t);
    if (t.type == Token::GroupOpen) {
        ++m_skipNest;
    } else if (t.type == Token::GroupClose && m_skipNest-- == 0) {
        m_skipping = false;
        endReport();
        if (m_skipPushed) closeGroup();
    }
}

void Reader::noteSkipped(const QString &kind)
{
    if (!m_skippedKinds.contains(kind)) m_skippedKinds.append(kind);
}

void Reader::startReport(QByteArrayView destination)
{
    const std::string_view name(destination.data(), size_t(destination.size()));
    m_report = nullptr;
    for (const SkipReport &r : kReported)
        if (r.destination == name) m_report = &r;
    m_reportText = false;
    m_reportTextBox = false;
}

void Reader::reportToken(const Token &t)
{
    switch (t.type) {
    case Token::Text:
        for (char c : t.text)
            if (c != ' ') m_reportText = true;
        break;
    case Token::Hex: m_reportText = true; break;
    case Token::Word:
        if (t.text == "u") m_reportText = true;
        // A shape with text of its own, in the current and in the old drawing-object form.
        if (t.text == "shptxt" || t.text == "dptxbx") m_reportTextBox = true;
        break;
    default: break;
    }
}

void Reader::endReport()
{
    if (!m_report) return;
    if (m_reportTextBox) noteSkipped(QString::fromUtf16(kTextBox));
    else if (m_reportText || !m_report->onlyWithText) noteSkipped(QString::fromUtf16(m_report->kind));
    m_report = nullptr;
}

void Reader::startSkip(bool pushed)
{
    flushBytes();
    m_skipping = true;
    m_skipPushed = pushed;
    m_skipNest = 0;
    m_ucSkip = 0;
    m_report = nullptr;
}

void Reader::open()
{
    flushBytes();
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
    const bool fieldEnds = !m_openFields.empty() && m_openFields.back().depth == d;
    m_groups.pop_back();
    if (pictureEnds) finishPicture();
    if (fieldEnds) closeField();
}

void Reader::openField()
{
    flushBytes();
    if (m_openFields.size() >= kMaxFieldDepth) return;
    m_openFields.push_back({depth(), {}, -1, false});
}

void Reader::closeField()
{
    const OpenField f = std::move(m_openFields.back());
    m_openFields.pop_back();
    const bool said = !f.instruction.trimmed().isEmpty();
    if (f.result < 0) {
        if (said) noteSkipped(QString::fromUtf16(kField));
        return;
    }
    FieldResult &r = m_fields[size_t(f.result)];
    // Without characters of its result there is nothing to hold the instruction.
    if (!r.used) r.kept = false;
    if (!r.kept && said) noteSkipped(QString::fromUtf16(kField));
}

void Reader::fieldText(QStringView s)
{
    if (m_openFields.empty()) return;
    QString &instruction = m_openFields.back().instruction;
    if (instruction.size() + s.size() > kMaxInstruction) {
        m_openFields.back().broken = true;
        return;
    }
    instruction.append(s);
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
bool Reader::overflowWord(const KwEntry &e, bool starred)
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

void Reader::hex(int value)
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

void Reader::text(QByteArrayView bytes)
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
    const char32_t s[1] = {c};
    emitText(QString::fromUcs4(s, 1));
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
    const std::array<CharProps, 3> kinds = {g.chr, resolve(g, TextKind::Hich), resolve(g, TextKind::Dbch)};
    if (kinds[1] == kinds[0] && kinds[2] == kinds[0]) {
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
    if (m_para.runs.empty() || m_para.runs.back().image >= 0 || !(m_para.runs.back().props == props) ||
        m_para.runs.back().field != field) {
        m_para.runs.push_back({m_para.text.size(), props, -1, field});
        if (field >= 0) m_fields[size_t(field)].used = true;
    }
    m_para.text.append(s);
}

// The font whose code page \'xx bytes and raw text are in.
int Reader::textFont() const
{
    return m_groups.back().assoc.bytesFont;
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

void Reader::endParagraph(bool intoCell)
{
    const int level = top().para.itap;
    endParagraphAt(intoCell ? qMax(level, 1) : level);
}

// Ends the paragraph into the table at `level` (0: the body), which ends the tables nested
// deeper than that.
void Reader::endParagraphAt(int level)
{
    flushBytes();
    flushHighSurrogate();
    Para p = std::move(m_para);
    m_para = Para{};
    const Group &g = top();
    // A result that spans paragraphs would come back as one field per paragraph.
    if (g.field >= 0) m_fields[size_t(g.field)].kept = false;
    p.props = g.para;
    p.mark = g.chr;
    closeTables(level);
    if (level > 0) {
        tableLevel(level).cell.items.push_back({std::move(p), nullptr});
    } else {
        m_items.emplace_back(std::move(p));
    }
}

void Reader::endCell(int level)
{
    endParagraphAt(level);
    TableLevel &l = tableLevel(level);
    l.row.cells.push_back(std::move(l.cell));
    l.cell = Cell{};
}

void Reader::endRow(int level)
{
    flushBytes();
    flushHighSurrogate();
    // Text after the last \cell still belongs to the row.
    if (!m_para.text.isEmpty()) endParagraphAt(level);
    if (qsizetype(m_levels.size()) < level) return;
    closeTables(level);
    TableLevel &l = m_levels[size_t(level - 1)];
    if (!l.cell.items.empty()) {
        l.row.cells.push_back(std::move(l.cell));
        l.cell = Cell{};
    }
    if (!l.row.cells.empty()) {
        l.row.defs = l.defs;
        l.table.rows.push_back(std::move(l.row));
        l.row = Row{};
    }
}

// The table at `level`, and the ones around it, opened where they are not yet.
TableLevel &Reader::tableLevel(int level)
{
    while (qsizetype(m_levels.size()) < level) m_levels.emplace_back();
    return m_levels[size_t(level - 1)];
}

// Ends the tables deeper than `keep`: each goes into the cell around it, the outermost into
// the body.
void Reader::closeTables(int keep)
{
    while (qsizetype(m_levels.size()) > keep) {
        TableLevel l = std::move(m_levels.back());
        m_levels.pop_back();
        if (!l.cell.items.empty()) l.row.cells.push_back(std::move(l.cell));
        if (!l.row.cells.empty()) {
            l.row.defs = l.defs;
            l.table.rows.push_back(std::move(l.row));
        }
        if (l.table.rows.empty()) continue;
        if (m_levels.empty())
            m_items.emplace_back(std::move(l.table));
        else
            m_levels.back().cell.items.push_back({{}, std::make_unique<Table>(std::move(l.table))});
    }
}

void Reader::finishDocument()
{
    flushBytes();
    flushHighSurrogate();
    // The last \par ends the last paragraph; it does not open an empty one after it.
    if (!m_para.text.isEmpty()) endParagraph(false);
    closeTables(0);
    // The paragraph after a last table, which the document has anyway, keeps its format, and
    // so does the one empty paragraph of a document without text.
    if (m_para.text.isEmpty() && (m_items.empty() || std::holds_alternative<Table>(m_items.back()))) {
        m_trailing = std::move(m_para);
        m_trailing->props = top().para;
        m_trailing->mark = top().chr;
        m_para = Para{};
    }
}

void Reader::startFontEntry(int number)
{
    finishFontEntry();
    m_fontEntry = true;
    m_fontNumber = number;
    m_fontCp = 0;
    m_fontFamily.clear();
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
    m_fonts.insert(m_fontNumber, Font{m_fontName.trimmed(), m_fontCp, m_fontFamily});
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
    if (!suffix) {
        // Bytes that claim to be PNG or JPEG and are not are broken, not of another kind.
        if (pict.kind == Kw::OtherBlip && !d.isEmpty()) keepUndrawable(pict);
        return;
    }

    Image img;
    img.data = d;
    {
        // A cut PNG or a broken JPEG shows as the others Qt cannot draw, and keeps its bytes.
        QBuffer buffer(&img.data);
        QImageReader reader(&buffer);
        if (reader.read().isNull()) {
            keepUndrawable(pict);
            return;
        }
    }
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
    appendPicture();
}

// A picture Qt cannot draw keeps its bytes for the writer and shows as a framed rectangle of
// its size.
void Reader::keepUndrawable(const Picture &pict)
{
    // \picw and \pich are hundredths of a millimetre for metafiles, pixels for bitmaps.
    const bool metafile = pict.header.contains("\\wmetafile") || pict.header.contains("\\emfblip") ||
                          pict.header.contains("\\pmmetafile");
    const qreal natural = metafile ? 96 / 2540.0 : 1.0;
    const qreal sx = pict.scalex > 0 ? pict.scalex / 100.0 : 1.0;
    const qreal sy = pict.scaley > 0 ? pict.scaley / 100.0 : 1.0;
    qreal w = pict.wgoal > 0 ? pict.wgoal / 15.0 : qMax(pict.picw, 0) * natural;
    qreal h = pict.hgoal > 0 ? pict.hgoal / 15.0 : qMax(pict.pich, 0) * natural;
    if (w <= 0) w = 32;
    if (h <= 0) h = 32;
    Image img;
    img.data = pict.data;
    img.header = pict.header;
    img.url = QStringLiteral("tovi-image:%1.placeholder").arg(m_images.size() + 1);
    img.width = std::clamp(w * sx, 1.0, kMaxImageSide);
    img.height = std::clamp(h * sy, 1.0, kMaxImageSide);
    const qreal scale = qMin(1.0, kMaxPlaceholderSide / qMax(img.width, img.height));
    QImage frame(qMax(1, qRound(img.width * scale)), qMax(1, qRound(img.height * scale)), QImage::Format_RGB32);
    frame.fill(QColor(0xF4, 0xF4, 0xF4));
    {
        QPainter painter(&frame);
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(frame.rect().adjusted(0, 0, -1, -1));
        painter.drawLine(frame.rect().topLeft(), frame.rect().bottomRight());
        painter.drawLine(frame.rect().bottomLeft(), frame.rect().topRight());
    }
    img.placeholder = frame;
    m_images.push_back(std::move(img));

    flushBytes();
    appendPicture();
}

void Reader::appendPicture()
{
    const int field = top().field;
    m_para.runs.push_back({m_para.text.size(), top().chr, int(m_images.size() - 1), field});
    m_para.text.append(QChar::ObjectReplacementCharacter);
    if (field >= 0) m_fields[size_t(field)].used = true;
}

QColor Reader::color(int index) const
{
    if (index < 0 || size_t(index) >= m_colors.size()) return {};
    return m_colors[size_t(index)];
}

// Letter width, letter spacing, case and hidden text.
void setShapeAndHidden(const CharProps &p, QTextCharFormat &f)
{
    if (p.scaleX > 0) f.setFontStretch(p.scaleX);
    if (p.spacing) {
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(p.spacing / 15.0);
    }
    if (p.caps == Tri::On) f.setFontCapitalization(QFont::AllUppercase);
    else if (p.smallCaps == Tri::On) f.setFontCapitalization(QFont::SmallCaps);
    else if (p.caps == Tri::Off || p.smallCaps == Tri::Off) f.setFontCapitalization(QFont::MixedCase);
    if (p.hidden) {
        // Marked by a grey underline, dotted unless the text is underlined itself; the writer
        // tells the marking from a real underline by its colour.
        f.setProperty(HiddenText, true);
        f.setUnderlineColor(QColor::fromRgba(kHiddenMarkColor));
        if (!f.fontUnderline()) f.setUnderlineStyle(QTextCharFormat::DotLine);
    }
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
    setShapeAndHidden(p, f);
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
    if (pp.sl < 0) f.setLineHeight(-pp.sl / 15.0, QTextBlockFormat::FixedHeight);
    else if (pp.sl > 0 && pp.slMult) f.setLineHeight(pp.sl * 100.0 / 240, QTextBlockFormat::ProportionalHeight);
    else if (pp.sl > 0) f.setLineHeight(pp.sl / 15.0, QTextBlockFormat::MinimumHeight);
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
            if (!img.placeholder.isNull()) {
                f.setProperty(PictureData, img.data);
                f.setProperty(PictureHeader, img.header);
            }
            c.insertImage(withField(f, r.field).toImageFormat());
            continue;
        }
        const qsizetype end = i + 1 < p.runs.size() ? p.runs[i + 1].start : p.text.size();
        c.insertText(p.text.mid(r.start, end - r.start), withField(charFormat(r.props), r.field));
    }
}

// The paragraphs of a cell, those of the tables nested in it included, in reading order.
void collectParas(const Cell &cell, std::vector<Para> &out)
{
    for (const CellItem &item : cell.items) {
        if (!item.table) {
            out.push_back(item.para);
            continue;
        }
        for (const Row &r : item.table->rows)
            for (const Cell &c : r.cells) collectParas(c, out);
    }
}

bool hasContent(const Cell &cell)
{
    for (const CellItem &item : cell.items)
        if (item.table || !item.para.text.isEmpty()) return true;
    return false;
}

void Reader::insertCell(QTextCursor &c, const Cell &cell, bool freshBlock)
{
    for (const CellItem &item : cell.items) {
        if (item.table) {
            freshBlock = insertTable(c, *item.table, freshBlock);
        } else {
            insertPara(c, item.para, freshBlock);
            freshBlock = false;
        }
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
                std::vector<Para> paras;
                collectParas(cell, paras);
                for (size_t i = 0; i < paras.size(); ++i) {
                    const Para &p = paras[i];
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
    // Column widths from the first row that defines every column, when they make sense.
    for (const Row &r : t.rows) {
        if (qsizetype(r.cells.size()) != columns || qsizetype(r.defs.size()) != columns) continue;
        QList<QTextLength> widths;
        int left = 0;
        for (const CellDef &d : r.defs) {
            if (d.right <= left) break;
            widths.append(QTextLength(QTextLength::FixedLength, (d.right - left) / 15.0));
            left = d.right;
        }
        if (widths.size() == columns) tf.setColumnWidthConstraints(widths);
        break;
    }

    // Merged cells: the grid position whose cell covers each position.
    const auto at = [columns](qsizetype r, qsizetype col) { return size_t(r * columns + col); };
    std::vector<qsizetype> origin(size_t(rows * columns));
    for (qsizetype r = 0; r < rows; ++r) {
        const Row &row = t.rows[size_t(r)];
        for (qsizetype col = 0; col < columns; ++col) {
            const bool defined = col < qsizetype(row.cells.size()) && col < qsizetype(row.defs.size());
            const CellDef d = defined ? row.defs[size_t(col)] : CellDef{};
            qsizetype o = qsizetype(at(r, col));
            if (d.merged && col > 0) o = origin[at(r, col - 1)];
            else if (d.vMerged && r > 0) o = origin[at(r - 1, col)];
            origin[at(r, col)] = o;
        }
    }
    std::vector<qsizetype> covered(origin.size(), 0);
    for (qsizetype o : origin) ++covered[size_t(o)];

    struct Merge {
        int row, column, rows, columns;
    };
    std::vector<Merge> merges;
    for (qsizetype p = 0; p < qsizetype(origin.size()); ++p) {
        if (origin[size_t(p)] != p || covered[size_t(p)] < 2) continue;
        const qsizetype r = p / columns, col = p % columns;
        qsizetype r1 = r, c1 = col;
        while (c1 + 1 < columns && origin[at(r, c1 + 1)] == p) ++c1;
        while (r1 + 1 < rows && origin[at(r1 + 1, col)] == p) ++r1;
        bool rectangle = covered[size_t(p)] == (r1 - r + 1) * (c1 - col + 1);
        for (qsizetype i = r; rectangle && i <= r1; ++i)
            for (qsizetype j = col; j <= c1; ++j) rectangle = rectangle && origin[at(i, j)] == p;
        if (rectangle) {
            merges.push_back({int(r), int(col), int(r1 - r + 1), int(c1 - col + 1)});
        } else {
            // A shape no grid can hold: its cells stay apart.
            for (qsizetype &o : origin)
                if (o == p) o = qsizetype(&o - origin.data());
        }
    }

    QTextTable *table = c.insertTable(int(rows), int(columns), tf);
    // Cells are filled before they are merged: the first paragraph's mark format goes where
    // the cell keeps its span.
    for (qsizetype r = 0; r < rows; ++r) {
        const Row &row = t.rows[size_t(r)];
        for (qsizetype col = 0; col < qsizetype(row.cells.size()); ++col) {
            if (origin[at(r, col)] != qsizetype(at(r, col))) continue;
            QTextCursor cc = table->cellAt(int(r), int(col)).firstCursorPosition();
            insertCell(cc, row.cells[size_t(col)], true);
        }
    }
    for (const Merge &m : merges) table->mergeCells(m.row, m.column, m.rows, m.columns);
    for (qsizetype r = 0; r < rows; ++r) {
        const Row &row = t.rows[size_t(r)];
        for (qsizetype col = 0; col < qsizetype(row.cells.size()); ++col) {
            const qsizetype o = origin[at(r, col)];
            if (o == qsizetype(at(r, col)) || !hasContent(row.cells[size_t(col)])) continue;
            // Text in a covered cell is not lost: it joins the cell that covers it.
            QTextCursor cc = table->cellAt(int(o / columns), int(o % columns)).lastCursorPosition();
            insertCell(cc, row.cells[size_t(col)], false);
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
    for (const Image &img : m_images) {
        if (img.placeholder.isNull()) doc->addResource(QTextDocument::ImageResource, QUrl(img.url), img.data);
        else doc->addResource(QTextDocument::ImageResource, QUrl(img.url), img.placeholder);
    }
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
    if (freshBlock && m_trailing) insertPara(c, *m_trailing, true);
    else if (freshBlock && m_items.empty()) c.setBlockCharFormat(base);
    c.endEditBlock();
    setFontClasses(doc);
}

void Reader::setFontClasses(QTextDocument *doc) const
{
    QVariantHash classes;
    for (const Font &f : m_fonts)
        if (!f.name.isEmpty() && !f.family.isEmpty()) classes.insert(f.name, f.family);
    doc->setProperty(kFontClasses, classes);
}

QTextCharFormat Reader::withField(QTextCharFormat f, int field) const
{
    if (field < 0 || !m_fields[size_t(field)].kept) return f;
    const QString &instruction = m_fields[size_t(field)].instruction;
    f.setProperty(FieldInstruction, instruction);
    f.setProperty(FieldNumber, field + 1);
    if (const std::optional<QString> href = hyperlinkAddress(instruction)) {
        f.setAnchor(true);
        f.setAnchorHref(*href);
    }
    return f;
}

} // namespace

std::optional<QString> hyperlinkAddress(QStringView instruction)
{
    // Field code syntax: words and switches apart by spaces; in a "quoted" argument \\ and \"
    // stand for \ and ".
    struct Arg {
        QString text;
        bool isSwitch = false;
    };
    std::vector<Arg> args;
    for (qsizetype i = 0; i < instruction.size();) {
        if (instruction[i].isSpace()) {
            ++i;
            continue;
        }
        Arg arg;
        if (instruction[i] == u'"') {
            for (++i; i < instruction.size() && instruction[i] != u'"'; ++i) {
                if (instruction[i] == u'\\' && i + 1 < instruction.size() &&
                    (instruction[i + 1] == u'\\' || instruction[i + 1] == u'"'))
                    ++i;
                arg.text.append(instruction[i]);
            }
            ++i;
        } else {
            for (; i < instruction.size() && !instruction[i].isSpace() && instruction[i] != u'"'; ++i)
                arg.text.append(instruction[i]);
            arg.isSwitch = arg.text.startsWith(u'\\');
        }
        args.push_back(std::move(arg));
    }
    if (args.empty() || args[0].isSwitch || args[0].text.compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString target, bookmark;
    for (size_t i = 1; i < args.size(); ++i) {
        if (!args[i].isSwitch) {
            if (target.isEmpty()) target = args[i].text;
            continue;
        }
        // \l names a bookmark; \o a tip and \t a frame, which take an argument too.
        const QString sw = args[i].text.toLower();
        if ((sw == u"\\l" || sw == u"\\o" || sw == u"\\t") && i + 1 < args.size() && !args[i + 1].isSwitch) {
            if (sw == u"\\l") bookmark = args[i + 1].text;
            ++i;
        }
    }
    if (target.isEmpty() && bookmark.isEmpty()) return std::nullopt;
    return bookmark.isEmpty() ? target : target + u'#' + bookmark;
}

ReadResult read(QByteArrayView rtf, QTextDocument *doc, const QTextCharFormat &base)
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
    return {reader.skippedKinds()};
}

} // namespace tovi::rtf
