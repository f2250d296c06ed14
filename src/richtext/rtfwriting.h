#pragma once

// What the parts of the RTF writer share: the Writer, the state of the characters it has
// written, and the small encoders of numbers and bytes its tokens are made of. Private to
// src/richtext; the public face is rtfwriter.h.

#include "base/cp932.h"
#include "richtext/annotations.h"
#include "richtext/rtfruby.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextFormat>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

class QBrush;
class QTextDocument;
class QTextFrame;
class QTextTable;
class QTextTableCell;

namespace tovi::rtf::writing {

// Readers ignore line breaks between tokens; short lines keep the files diffable and safe for
// tools that choke on very long lines.
constexpr qsizetype kMaxLine = 200;
constexpr qreal kTwipsPerPixel = 15.0;
// Columns without a width share the text width of an A4 page with 25 mm margins.
constexpr int kTableTwips = 9071;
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

// The table, made on first use.
const Cp932Table &cp932Table();

inline int twips(qreal pixels) { return qRound(pixels * kTwipsPerPixel); }

inline bool breaksBefore(const QTextBlock &block)
{
    return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

inline bool breaksAfter(const QTextBlock &block)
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

inline int putInt(char *buf, int v)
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

inline int putHexByte(char *buf, unsigned b)
{
    buf[0] = '\\';
    buf[1] = '\'';
    buf[2] = kHex[(b >> 4) & 0xF];
    buf[3] = kHex[b & 0xF];
    return 4;
}

// \uN takes a signed 16-bit value.
inline int putUnicode(char *buf, char16_t c)
{
    buf[0] = '\\';
    buf[1] = 'u';
    return 2 + putInt(buf + 2, c > 0x7FFF ? int(c) - 0x10000 : int(c));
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
    int emphasis = 0; // an annotation::Emphasis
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
    // The body: paragraphs, fields, character formatting and text (rtfwriter.cpp).
    CharState stateOf(const QTextCharFormat &f);
    const CharState &stateOf(const QTextFragment &fragment);
    void units(const QTextFrame *frame, std::vector<Unit> &out) const;
    void writeSeparator();
    void writeParagraph(const QTextBlock &block, int level, bool pageBreakBefore = false);
    void openField(const FieldKey &key);
    void closeField();
    // 縦中横 runs as groups of their own, rubies as EQ fields (rtfwriteannotations.cpp).
    void openUpright(int id);
    void closeUpright();
    void writeRuby(QTextBlock::iterator &it, const QTextCharFormat &format);
    void writeRubyField(const RubyField &field, int monoIndex);
    void writeRubyArgument(QStringView argument);
    void writeLineSpacing(const QTextBlockFormat &bf);
    void writeListLabel(const QTextBlock &block);
    void setState(const CharState &s);
    void writeShapeAndHidden(const CharState &s);
    void writeText(QStringView text);
    void writeUnicode(char16_t c, quint16 bytes, int size);

    // The font and colour tables, and the header that holds them (rtfwriteheader.cpp).
    QString familyOf(const QTextCharFormat &f) const;
    int fontIndex(const QString &family);
    QByteArray familyClass(const QString &family) const;
    int colorIndex(const QBrush &brush);
    void writeHeader();

    // Tables (rtfwritetables.cpp).
    void writeTable(const QTextTable *table, int level = 1, int width = kTableTwips);
    void writeRowDefinition(const QTextTable *table, int row, const std::vector<int> &widths);
    void writeCell(const QTextTableCell &cell, int level, int width);

    // Pictures (rtfwritepictures.cpp).
    void writePicture(const QTextImageFormat &f);
    void writeKeptPicture(const QTextImageFormat &f);
    void writeHex(const QByteArray &data);

    // Tokens and lines of the output (rtfwriter.cpp).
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
    // The state of each character format the document holds, by its index.
    std::vector<std::optional<CharState>> m_states;
    CharState m_scratchState;
    // The family class words of the fonts of the file the document was read from.
    QVariantHash m_fontClasses;
    // The field being written, and the state outside its group, which its end restores.
    FieldKey m_field;
    CharState m_outsideField;
    int m_ucOutsideField = 1;
    bool m_keepLine = false;
    // The 縦中横 run being written, and the state outside its group.
    int m_upright = 0;
    CharState m_outsideUpright;
    int m_ucOutsideUpright = 1;
};

} // namespace tovi::rtf::writing
