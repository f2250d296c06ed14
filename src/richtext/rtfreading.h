#pragma once

// What the parts of the RTF reader share: the state of a read (the group stack with its
// character and paragraph properties), the document as read (paragraphs, runs, tables,
// pictures, fields) before it becomes a QTextDocument, and the Reader that holds both.
// Reading is two steps: parse() turns the tokens into that model, build() fills the
// document from it. Private to src/richtext; the public face is rtfreader.h.

#include "richtext/rtfcodepage.h"
#include "richtext/rtfreader.h"
#include "richtext/rtfreadkeywords.h"
#include "richtext/rtfruby.h"
#include "richtext/rtftokenizer.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace tovi::rtf::reading {

// Deeper groups are not pushed, so that the state stack stays small; their text is read all
// the same (mail programs nest a group per HTML tag, thousands deep).
constexpr qsizetype kMaxDepth = 256;
// Word's own column limit; wider rows are read as tab-separated text.
constexpr qsizetype kMaxColumns = 63;

// An attribute the document never states is the base format's; \b0 and the like state "off".
enum class Tri : signed char { Unset = -1, Off = 0, On = 1 };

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
    int upright = 0;         // the 縦中横 run (an annotation id); 0 for none
    signed char emphasis = 0; // an annotation::Emphasis
    friend bool operator==(const CharProps &, const CharProps &) = default;
};

inline size_t qHash(const CharProps &p, size_t seed = 0)
{
    return qHashMulti(seed, p.font, p.size, p.fg, p.bg, p.valign, int(p.bold), int(p.italic),
                      int(p.underline), int(p.strike), p.upright, int(p.emphasis));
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
    int ruby = -1; // an index of Reader::m_rubies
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
    // The mark of a mono ruby's field before this one: which of its characters it is.
    int monoIndex = -1;
    bool ruby = false; // an EQ ruby, whose base has been read from the instruction
};

// A ruby read from an EQ field: what its base characters get. Its size and raise are as the
// instruction says until the document is built, where they become 0 when they are what a
// ruby over that base has anyway.
struct ReadRuby {
    RubyField field;
    int id = 0;
    bool mono = false;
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

// A skipped destination whose content the user is told of (rtfreaddestinations.cpp).
struct SkipReport;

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

    // Tokens, groups, control words and the properties they set (rtfreader.cpp).
    bool consumeFallback(Token &t);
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

    // The code page of text, its characters, and the runs they make (rtfreadtext.cpp).
    int codePageOf(int font);
    int currentCodePage();
    void syncTokenizer();
    int textFont() const;

    void addBytes(QByteArrayView bytes);
    void flushBytes();
    // singleByte: the text is bytes of a single-byte code page, whose letters past ASCII are
    // all \hich text.
    void emitText(QStringView s, bool singleByte = false);
    void emitChar(char32_t c);
    void flushHighSurrogate();
    void appendRun(QStringView s, const CharProps &props);

    // Where an ended paragraph goes; tables as read, and as built (rtfreadtables.cpp).
    void endParagraph(bool intoCell);
    void endParagraphAt(int level);
    void endCell(int level);
    void endRow(int level);
    TableLevel &tableLevel(int level);
    void closeTables(int keep);
    void finishDocument();
    bool insertTable(QTextCursor &c, const Table &t, bool freshBlock);
    void insertCell(QTextCursor &c, const Cell &cell, bool freshBlock);

    // Destinations skipped whole, and what of them the user is told; the font and colour
    // tables (rtfreaddestinations.cpp).
    void skipped(const Token &t);
    void startSkip(bool pushed);
    void noteSkipped(const QString &kind);
    void startReport(QByteArrayView destination);
    void reportToken(const Token &t);
    void endReport();

    void startFontEntry(int number);
    void flushFontBytes();
    void finishFontEntry();
    void finishColor();

    // Fields: their instruction and result (rtfreadfields.cpp).
    void openField();
    void closeField();
    void fieldText(QStringView s);
    bool readRuby(OpenField &f);
    QTextCharFormat withRuby(QTextCharFormat f, int ruby) const;
    QTextCharFormat withField(QTextCharFormat f, int field) const;

    // Pictures: their bytes, and what the document shows for them (rtfreadpictures.cpp).
    void pictureText(QByteArrayView bytes);
    void finishPicture();
    void keepUndrawable(const Picture &pict);
    void appendPicture();

    // The QTextDocument made from what was read (rtfreaddocument.cpp).
    QTextCharFormat charFormat(const CharProps &p);
    QColor color(int index) const;
    void setFontClasses(QTextDocument *doc) const;
    QTextBlockFormat blockFormat(const Para &p) const;
    void insertPara(QTextCursor &c, const Para &p, bool freshBlock);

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
    std::vector<ReadRuby> m_rubies;
    int m_rubyRun = -1;   // the ruby the text being emitted is the base of
    int m_monoMark = -1;  // a mono ruby's mark just read, for the field that follows
    // The properties of each kind of text in the current group, worked out once per change of
    // group or properties: a body of Japanese text is a \u word per character.
    quint64 m_propsEpoch = 0;
    quint64 m_kindsEpoch = ~quint64(0);
    quint64 m_syncEpoch = ~quint64(0);
    std::array<CharProps, 3> m_kinds;
    bool m_kindsUniform = true;
    int m_defaultHalfPoints = 24; // the document's, for rubies over text of no stated size
    QString m_defaultFamily;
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

} // namespace tovi::rtf::reading
