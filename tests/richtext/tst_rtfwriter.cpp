#include "richtext/rtfreader.h"
#include "richtext/rtfwriter.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A character format built in one expression: Fmt(u"Arial"_s, 9).bold().color(Qt::red).
struct Fmt : QTextCharFormat {
    // The defaults repeat the font that setUp gives the document, so a plain Fmt() run needs no
    // font words beyond those in P. Fmt adds no fields to QTextCharFormat, so nothing is lost when
    // one is stored in a Run as its base class.
    explicit Fmt(const QString &family = u"ＭＳ 明朝"_s, qreal points = 10.5)
    {
        setFontFamilies({family});
        setFontPointSize(points);
    }
    // Like the setters below, this returns Fmt & and not the base type, so that further calls can
    // follow in the same expression.
    Fmt &bold()
    {
        setFontWeight(QFont::Bold);
        return *this;
    }
    Fmt &italic()
    {
        setFontItalic(true);
        return *this;
    }
    Fmt &underline()
    {
        setFontUnderline(true);
        return *this;
    }
    Fmt &strike()
    {
        setFontStrikeOut(true);
        return *this;
    }
    Fmt &super()
    {
        // Shares one property with sub(), so of the two the later call wins.
        setVerticalAlignment(AlignSuperScript);
        return *this;
    }
    Fmt &sub()
    {
        setVerticalAlignment(AlignSubScript);
        return *this;
    }
    Fmt &color(const QColor &c)
    {
        setForeground(c);
        return *this;
    }
    Fmt &background(const QColor &c)
    {
        setBackground(c);
        return *this;
    }
    Fmt &stretch(int percent)
    {
        setFontStretch(percent);
        return *this;
    }
    Fmt &spacing(qreal pixels)
    {
        // Qt takes letter spacing as a percentage unless told otherwise, so without this type 2
        // would mean 2 percent and not 2 pixels.
        setFontLetterSpacingType(QFont::AbsoluteSpacing);
        setFontLetterSpacing(pixels);
        return *this;
    }
    Fmt &caps(QFont::Capitalization c)
    {
        setFontCapitalization(c);
        return *this;
    }
    // Hidden text as the reader marks it: a grey dotted underline unless it is underlined.
    Fmt &hidden()
    {
        setProperty(tovi::rtf::HiddenText, true);
        setUnderlineColor(QColor::fromRgba(tovi::rtf::kHiddenMarkColor));
        // Looks at the underline set so far, so underline() has to come before hidden() in a
        // chain. The other way round, the dotted style would be set first and then replaced by a
        // single underline.
        if (!fontUnderline()) setUnderlineStyle(DotLine);
        return *this;
    }
    // Given kHiddenMarkColor, this looks just like the mark that hidden() makes but lacks the
    // HiddenText property. That lets a row check that the property decides, not the look.
    Fmt &dotted(const QColor &c)
    {
        setUnderlineStyle(DotLine);
        setUnderlineColor(c);
        return *this;
    }
};

// What height means depends on type: pixels for FixedHeight and MinimumHeight, a percentage for
// ProportionalHeight, and nothing for SingleHeight.
QTextBlockFormat lineHeight(qreal height, QTextBlockFormat::LineHeightTypes type)
{
    QTextBlockFormat f;
    f.setLineHeight(height, type);
    return f;
}

struct Run {
    QString text;
    QTextCharFormat format = Fmt();
};

// Trailing parts can be left out of the braces: {} is an empty paragraph with default formats, and
// {{}, {}, Fmt(...)} is an empty one whose mark has a font of its own.
struct Para {
    QList<Run> runs;
    QTextBlockFormat format = {};
    QTextCharFormat mark = {}; // of an empty paragraph
};

using Doc = QList<Para>;

QTextBlockFormat aligned(Qt::Alignment a)
{
    QTextBlockFormat f;
    f.setAlignment(a);
    return f;
}

// Documents start in ＭＳ 明朝 10.5 pt, so an empty paragraph has a known font.
void setUp(QTextDocument &doc)
{
    QFont font(u"ＭＳ 明朝"_s);
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
}

// Fills a fresh document. One cursor walks forward through it, so what it wrote last decides the
// character format that a paragraph without a mark of its own starts from.
void build(QTextDocument &doc, const Doc &paras)
{
    setUp(doc);
    QTextCursor c(&doc);
    for (qsizetype i = 0; i < paras.size(); ++i) {
        // An unset mark takes over the format at the cursor, that of the text before it, as when
        // Return is pressed in an editor. This is why an empty paragraph after ordinary text adds
        // no font words to the expected output.
        const QTextCharFormat mark = paras[i].mark.properties().isEmpty() ? c.charFormat() : paras[i].mark;
        if (i > 0) {
            c.insertBlock(paras[i].format, mark);
        } else {
            // A new QTextDocument already holds one block, so the first paragraph formats that
            // block. Inserting one here too would leave an extra empty paragraph at the top.
            c.setBlockFormat(paras[i].format);
            c.setBlockCharFormat(mark);
        }
        for (const Run &r : paras[i].runs) c.insertText(r.text, r.format);
    }
}

// Inside the test class the slot of the same name hides this function, so calls there are written
// ::header, and likewise ::body.
QByteArray header(const QByteArray &rtf) { return rtf.left(rtf.indexOf("\\viewkind4\\uc1")); }

// What follows the header, without the closing brace.
QByteArray body(const QByteArray &rtf)
{
    // The marker is 14 characters long. If it is missing, indexOf gives -1 and start becomes 13,
    // which the next line catches. The message is returned in place of the body, so the failing
    // comparison prints the whole output.
    const qsizetype start = rtf.indexOf("\\viewkind4\\uc1") + 14;
    if (start < 14 || !rtf.endsWith('}')) return "not an RTF document: " + rtf;
    return rtf.mid(start, rtf.size() - start - 1);
}

// The opening of every first run in the default ＭＳ 明朝 10.5 pt.
const QByteArray P = R"(\pard\hich\af0\dbch\af0\loch\f0\fs21)";
// Joined to the raw strings with + because a raw string would keep \r\n as four literal
// characters, and the output holds real line ends.
const QByteArray CRLF = "\r\n";

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return bytes;
}

// Colours change from pixel to pixel, so that swapped or lost pixels show up in a comparison. In a
// 24 by 18 image the pixel at (12, 9) is red 127, green 127, blue 108. RGB32 has no transparency
// to lose.
QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * y) % 256));
    return image;
}

} // namespace

// Lets a Doc or a builder function travel through a QTest data column. The macro specialises a Qt
// template, so it must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Doc)
Q_DECLARE_METATYPE(std::function<void(QTextDocument &)>)

class tst_RtfWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void header_data();
    void header();
    void body_data();
    void body();
    void table();
    void tableLayouts_data();
    void tableLayouts();
    void listLabels_data();
    void listLabels();
    void keptPicture();
    void picture_data();
    void picture();
    void lineBreaks_data();
    void lineBreaks();
};

void tst_RtfWriter::header_data()
{
    QTest::addColumn<Doc>("doc");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray start = R"({\rtf1\ansi\ansicpg932\deff0\deflang1041{\fonttbl)";
    QTest::newRow("Japanese name as code page 932 bytes under charset 128")
        << Doc{{{{u"a"_s}}}}
        << start + R"({\f0\froman\fcharset128 \'82\'6c\'82\'72 \'96\'be\'92\'a9;}})" + CRLF + R"({\colortbl;})" + CRLF;
    // Without any runs, the font comes from the mark of the single empty paragraph, which falls
    // back to the document's default font.
    QTest::newRow("empty document names the default font")
        << Doc{{}}
        << start + R"({\f0\froman\fcharset128 \'82\'6c\'82\'72 \'96\'be\'92\'a9;}})" + CRLF + R"({\colortbl;})" + CRLF;
    // Six runs give four entries, since the second Arial and the second ＭＳ ゴシック find theirs again.
    // The default ＭＳ 明朝 is absent because no text here uses it. The first line already holds 189
    // characters before \f3, whose entry would take it past the 200 that lineBreaks allows, so the
    // break falls between two entries.
    QTest::newRow("fonts once each in order of first use, ASCII Japanese names under charset 128")
        << Doc{{{{u"a"_s, Fmt(u"ＭＳ ゴシック"_s)},
                 {u"b"_s, Fmt(u"Arial"_s)},
                 {u"c"_s, Fmt(u"MS Mincho"_s)},
                 {u"d"_s, Fmt(u"Arial"_s)},
                 {u"e"_s, Fmt(u"ＭＳ Ｐゴシック"_s)},
                 {u"f"_s, Fmt(u"ＭＳ ゴシック"_s)}}}}
        << start + R"({\f0\fmodern\fcharset128 \'82\'6c\'82\'72 \'83\'53\'83\'56\'83\'62\'83\'4e;})"
                   R"({\f1\fswiss\fcharset0 Arial;}{\f2\froman\fcharset128 MS Mincho;})" +
               CRLF + R"({\f3\fswiss\fcharset128 \'82\'6c\'82\'72 \'82\'6f\'83\'53\'83\'56\'83\'62\'83\'4e;}})" + CRLF +
               R"({\colortbl;})" + CRLF;
    QTest::newRow("a font name keeps a letter code page 932 lacks as \\u, not as its best fit")
        << Doc{{{{u"a"_s, Fmt(u"Café"_s)}}}}
        << start + R"({\f0\fnil\fcharset128 Caf\u233?;}})" + CRLF + R"({\colortbl;})" + CRLF;
    // The runs b and c end up sharing \f1: one gets ＭＳ 明朝 from the document, the other names it.
    QTest::newRow("a run without a font name takes the default font, no nameless entry")
        << Doc{{{{u"a"_s, Fmt(u"Arial"_s)}, {u"b"_s, Fmt(QString())}, {u"c"_s, Fmt(u"ＭＳ 明朝"_s)}}}}
        << start + R"({\f0\fswiss\fcharset0 Arial;}{\f1\froman\fcharset128 \'82\'6c\'82\'72 \'96\'be\'92\'a9;}})" + CRLF +
               R"({\colortbl;})" + CRLF;
    // The empty entry before the first semicolon is index 0, the automatic colour, so red is 1,
    // yellow 2, dark blue 3 and black 4. The second red adds nothing, and neither does the run
    // without a colour. Black that was set explicitly is an entry of its own, not the automatic
    // colour.
    QTest::newRow("colour table: automatic first, then each text and background colour once")
        << Doc{{{{u"r"_s, Fmt().color(Qt::red)},
                 {u"y"_s, Fmt().background(Qt::yellow)},
                 {u"b"_s, Fmt().color(Qt::red).background(QColor(0, 0, 0x80))},
                 {u"k"_s, Fmt().color(Qt::black)},
                 {u"a"_s}}}}
        << start + R"({\f0\froman\fcharset128 \'82\'6c\'82\'72 \'96\'be\'92\'a9;}})" + CRLF +
               R"({\colortbl;\red255\green0\blue0;\red255\green255\blue0;\red0\green0\blue128;\red0\green0\blue0;})" +
               CRLF;
}

void tst_RtfWriter::header()
{
    QFETCH(Doc, doc);
    QFETCH(QByteArray, expected);
    QTextDocument d;
    build(d, doc);
    QCOMPARE(::header(tovi::rtf::write(&d)), expected);
}

void tst_RtfWriter::body_data()
{
    QTest::addColumn<Doc>("doc");
    QTest::addColumn<QByteArray>("expected");

    // A negative \sl means exactly and a positive one at least: 20 px give -300 and 16 px give
    // 240. With \slmult1 the value counts 240ths of a single line, so 150 percent gives 360.
    // Single spacing needs no word, as \pard has already reset it. The font words appear once
    // because \pard leaves character formatting alone.
    QTest::newRow("line spacing exactly, at least and in 240ths of single")
        << Doc{{{{u"x"_s}}, lineHeight(20, QTextBlockFormat::FixedHeight)},
               {{{u"y"_s}}, lineHeight(16, QTextBlockFormat::MinimumHeight)},
               {{{u"z"_s}}, lineHeight(150, QTextBlockFormat::ProportionalHeight)},
               {{{u"s"_s}}, lineHeight(0, QTextBlockFormat::SingleHeight)}}
        << QByteArray(R"(\pard\sl-300\slmult0\hich\af0\dbch\af0\loch\f0\fs21 x\par)") + CRLF +
               R"(\pard\sl240\slmult0 y\par)" + CRLF + R"(\pard\sl360\slmult1 z\par)" + CRLF + R"(\pard s)";
    // The 2 px are written in two units: 1.5 pt is 6 quarter points for \expnd and 30 twips for
    // \expndtw. MixedCase is Qt's name for no capitals effect, so it just switches the last one
    // off.
    QTest::newRow("letter width, letter spacing and capitals switched on and off")
        << Doc{{{{u"a"_s, Fmt().stretch(150)},
                 {u"b"_s, Fmt().spacing(2)},
                 {u"c"_s, Fmt().caps(QFont::AllUppercase)},
                 {u"d"_s, Fmt().caps(QFont::SmallCaps)},
                 {u"e"_s, Fmt().caps(QFont::MixedCase)}}}}
        << P + R"(\charscalex150 a\charscalex100\expnd6\expndtw30 b\expnd0\expndtw0\caps c\caps0\scaps d\scaps0 e)";
    QTest::newRow("hidden text: its marking is no underline, its own underline is")
        << Doc{{{{u"a"_s, Fmt().hidden()}, {u"b"_s, Fmt().underline().hidden()}, {u"c"_s}}}}
        << P + R"(\v a\ul b\ulnone\v0 c)";
    QTest::newRow("a grey dotted underline on visible text is an underline")
        << Doc{{{{u"x"_s, Fmt().dotted(QColor::fromRgba(tovi::rtf::kHiddenMarkColor))}, {u"y"_s}}}}
        << P + R"(\ul x\ulnone y)";
    QTest::newRow("ASCII as is, backslash and braces escaped")
        << Doc{{{{uR"(a\{b} c)"_s}}}} << P + R"( a\\\{b\} c)";
    // A letter, digit or hyphen straight after \b would be read as part of the control word, as in
    // \b1, and a space would be swallowed as its delimiter. That is why the bold space comes out
    // as two: the first ends \b, the second is text. A full stop or a bracket ends the word by
    // itself.
    QTest::newRow("space after a control word only before a letter, digit, hyphen or space")
        << Doc{{{{u"1"_s, Fmt().bold()}, {u"-"_s}, {u" "_s, Fmt().bold()}, {u"x"_s}, {u"."_s, Fmt().bold()},
                 {u"("_s}}}}
        << P + R"(\b 1\b0 -\b  \b0 x\b.\b0()";
    QTest::newRow("Japanese as \\u with its two bytes under \\uc2")
        << Doc{{{{u"あ漢字"_s}}}} << P + R"(\uc2\u12354\'82\'a0\u28450\'8a\'bf\u23383\'8e\'9a)";
    QTest::newRow("\\uc follows the byte count: half-width katakana, circled digit")
        << Doc{{{{u"あｱ①ｲ"_s}}}} << P + R"(\uc2\u12354\'82\'a0\uc1\u-143\'b1\uc2\u9312\'87\'40\uc1\u-142\'b2)";
    QTest::newRow("outside code page 932: surrogate pair falls back to ?, the rest to their best fit")
        << Doc{{{{u"漢𠮷é—"_s}}}} << P + R"(\uc2\u28450\'8a\'bf\uc1\u-10174?\u-8265?\u233\'65\uc2\u8212\'81\'5c)";
    QTest::newRow("tab, line break, no-break space")
        << Doc{{{{u"a\tb\u2028c\u00A0d"_s}}}} << P + R"( a\tab b\line c\~d)";
    QTest::newRow("indents, space before and after in twips, negative first line")
        << Doc{{{{u"x"_s}}, [] {
                     QTextBlockFormat f;
                     // 20.2 px times 15 is 303 twips. Cutting the pixels to a whole number before
                     // scaling would give 300, which this value is there to tell apart.
                     f.setLeftMargin(20.2);
                     f.setTextIndent(-10);
                     f.setRightMargin(30);
                     f.setTopMargin(4);
                     f.setBottomMargin(8);
                     return f;
                 }()}}
        << QByteArray(R"(\pard\li303\fi-150\ri450\sb60\sa120\hich\af0\dbch\af0\loch\f0\fs21 x)");
    QTest::newRow("left alignment is the default and not written")
        << Doc{{{{u"x"_s}}, aligned(Qt::AlignLeft)}} << P + " x";
    QTest::newRow("centre, right and justified paragraphs")
        << Doc{{{{u"c"_s}}, aligned(Qt::AlignHCenter)},
               {{{u"r"_s}}, aligned(Qt::AlignRight)},
               {{{u"j"_s}}, aligned(Qt::AlignJustify)}}
        << QByteArray(R"(\pard\qc\hich\af0\dbch\af0\loch\f0\fs21 c\par)") + CRLF + R"(\pard\qr r\par)" + CRLF + R"(\pard\qj j)";
    // Superscript gives way to subscript directly, without \nosupersub between them, because both
    // words set the same attribute. The word appears once the text returns to the baseline.
    QTest::newRow("bold, italic, underline, strike, super- and subscript switched on and off")
        << Doc{{{{u"a"_s, Fmt().bold()},
                 {u"b"_s, Fmt().italic()},
                 {u"c"_s, Fmt().underline()},
                 {u"d"_s, Fmt().strike()},
                 {u"e"_s, Fmt().super()},
                 {u"f"_s, Fmt().sub()},
                 {u"g"_s}}}}
        << P + R"(\b a\b0\i b\i0\ul c\ulnone\strike d\strike0\super e\sub f\nosupersub g)";
    QTest::newRow("attributes carry into the next paragraph without being repeated")
        << Doc{{{{u"a"_s, Fmt().bold()}}}, {{{u"b"_s, Fmt().bold()}, {u"c"_s}}}}
        << P + R"(\b a\par)" + CRLF + R"(\pard b\b0 c)";
    // The numbers are places in the colour table: red is 1, yellow 2, and 0 is the automatic
    // colour. The background is set by \cb and \chcbpat together, and both have to be reset.
    QTest::newRow("text colour, automatic colour, background and none")
        << Doc{{{{u"r"_s, Fmt().color(Qt::red)},
                 {u"a"_s},
                 {u"y"_s, Fmt().background(Qt::yellow)},
                 {u"n"_s}}}}
        << P + R"(\cf1 r\cf0 a\cb2\chcbpat2 y\cb0\chcbpat0 n)";
    // Half points turn 9, 20 and 10.5 pt into 18, 40 and 21. The font words name every slot, so
    // Japanese and Latin text change font together. The last run keeps its font and changes the
    // size alone, so they are not repeated.
    QTest::newRow("font switched in every slot, size in half points")
        << Doc{{{{u"a"_s, Fmt(u"ＭＳ ゴシック"_s, 9)}, {u"b"_s, Fmt(u"ＭＳ 明朝"_s, 20)}, {u"c"_s, Fmt(u"ＭＳ 明朝"_s, 10.5)}}}}
        << QByteArray(R"(\pard\hich\af0\dbch\af0\loch\f0\fs18 a\hich\af1\dbch\af1\loch\f1\fs40 b\fs21 c)");
    QTest::newRow("last paragraph not empty: no closing \\par")
        << Doc{{{{u"a"_s}}}, {{{u"b"_s}}}} << P + R"( a\par)" + CRLF + R"(\pard b)";
    // Without this \par the text would end like that of the row above and the empty paragraph
    // would be lost.
    QTest::newRow("empty last paragraph is closed by its own \\par")
        << Doc{{{{u"a"_s}}}, {}} << P + R"( a\par)" + CRLF + R"(\pard\par)";
    // Both font and size of b differ from those of the mark before it, so the full opening in P
    // comes back.
    QTest::newRow("empty paragraph sets the font of its mark")
        << Doc{{{{u"a"_s}}}, {{}, {}, Fmt(u"ＭＳ ゴシック"_s, 20)}, {{{u"b"_s}}}}
        << P + R"( a\par)" + CRLF + R"(\pard\hich\af1\dbch\af1\loch\f1\fs40\par)" + CRLF + P + " b";
    // The exception to the rule above: here the bare \pard already is the one paragraph, and a
    // \par would make two of it.
    QTest::newRow("a single empty paragraph has no \\par") << Doc{{}} << P;
    const QTextBlockFormat breakBefore = [] {
        QTextBlockFormat f;
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        return f;
    }();
    QTest::newRow("page break before a paragraph: \\par, then \\pagebb on the next")
        << Doc{{{{u"a"_s}}}, {{{u"b"_s}}, breakBefore}} << P + R"( a\par)" + CRLF + R"(\pard\pagebb b)";
    QTest::newRow("page break after an empty paragraph keeps its \\par")
        << Doc{{{{u"a"_s}}}, {}, {{{u"b"_s}}, breakBefore}}
        << P + R"( a\par)" + CRLF + R"(\pard\par)" + CRLF + R"(\pard\pagebb b)";
    QTest::newRow("page break before the first paragraph") << Doc{{{{u"a"_s}}, breakBefore}}
                                                          << QByteArray(R"(\pard\pagebb\hich\af0\dbch\af0\loch\f0\fs21 a)");
    QTest::newRow("\\uc stated again after each \\pard, for readers that reset it there and those that keep it")
        << Doc{{{{u"あ"_s}}}, {{{u"い"_s}}}, {{{u"ｱ"_s}}}}
        << P + R"(\uc2\u12354\'82\'a0\par)" + CRLF + R"(\pard\uc2\u12356\'82\'a2\par)" + CRLF + R"(\pard\uc1\u-143\'b1)";
    // The text holds a null character, so the view is given its length of 11; otherwise it would
    // end before the last one. The \* in front of \toviformfeed makes readers that don't know the
    // word skip its group and act on the \page alone.
    QTest::newRow("form feed as \\page after a mark, other control characters as \\u with ?")
        << Doc{{{{QStringView(u"a\fb\u0001c\u001Fd\u007Fe\u0000f", 11).toString()}}}}
        << P + R"( a{\*\toviformfeed}\page b\uc1\u1?c\u31?d\u127?e\u0?f)";
    // Marks a format as the result of a field. Runs with the same number belong to one field, so
    // the number has to differ where two fields touch. The format is taken by value and a changed
    // copy is returned.
    const auto field = [](const QString &instruction, int number, QTextCharFormat f = Fmt()) {
        f.setProperty(tovi::rtf::FieldInstruction, instruction);
        f.setProperty(tovi::rtf::FieldNumber, number);
        return f;
    };
    const auto link = [](const QString &href, QTextCharFormat f = Fmt()) {
        f.setAnchor(true);
        f.setAnchorHref(href);
        return f;
    };
    // The closing brace restores the formatting from before the group, so no \b0 stands before x.
    // Writing one would be redundant, and losing track of the restored state would leave later
    // text wrong.
    QTest::newRow("a field around its result, the result's formatting ending with its group")
        << Doc{{{{u"p."_s}, {u"12"_s, field(u"PAGE"_s, 1, Fmt().bold())}, {u"x"_s}}}}
        << P + R"( p.{\field{\*\fldinst PAGE}{\fldrslt \b 12}}x)";
    // Escaping happens twice. The field syntax puts a backslash before a quote or a backslash,
    // then RTF doubles each backslash: a quote ends up as \\" and the one backslash as four.
    QTest::newRow("a Qt anchor as a HYPERLINK field, quote and backslash escaped")
        << Doc{{{{u"see "_s}, {u"リンク"_s, link(uR"(http://a.example/?q="x"&p=C:\d)"_s)}}}}
        << P + R"( see {\field{\*\fldinst HYPERLINK "http://a.example/?q=\\"x\\"&p=C:\\\\d"}{\fldrslt \uc2\u12522\'83\'8a\u12531\'83\'93\u12463\'83\'4e}})";
    QTest::newRow("a field's instruction in code page 932 and \\u, in one line")
        << Doc{{{{u"x"_s}, {u"漢字"_s, field(u"EQ \\o\\ad(\\s\\up 9(かんじ),漢字)"_s, 1)}}}}
        << P + R"( x{\field{\*\fldinst EQ \\o\\ad(\\s\\up 9(\uc2\u12363\'82\'a9\u12435\'82\'f1\u12376\'82\'b6),\u28450\'8a\'bf\u23383\'8e\'9a)}{\fldrslt )" + CRLF +
               R"(\uc2\u28450\'8a\'bf\u23383\'8e\'9a}})";
    // Instruction and formatting are the same in both runs, so the field number alone keeps them
    // from being written as one field with the result 12.
    QTest::newRow("two fields side by side with one instruction stay two")
        << Doc{{{{u"x"_s}, {u"1"_s, field(u"SEQ x"_s, 1)}, {u"2"_s, field(u"SEQ x"_s, 2)}}}}
        << P + R"( x{\field{\*\fldinst SEQ x}{\fldrslt 1}}{\field{\*\fldinst SEQ x}{\fldrslt 2}})";
    // U+FFFD is 65533 and written as -3, U+FFFC is 65532 and written as -4. The picture character
    // is the one Qt uses for inline objects, so it has to be told apart from an image by its
    // format.
    QTest::newRow("lone surrogates as U+FFFD, U+FFFC that is no picture as text")
        << Doc{{{{u"a"_s + QChar(0xD800) + u"b"_s + QChar(0xDC00) + u"c\uFFFCd"_s}}}}
        << P + R"( a\uc1\u-3?b\u-3?c\u-4?d)";
}

void tst_RtfWriter::body()
{
    QFETCH(Doc, doc);
    QFETCH(QByteArray, expected);
    QTextDocument d;
    build(d, doc);
    QCOMPARE(::body(tovi::rtf::write(&d)), expected);
}

void tst_RtfWriter::table()
{
    // A 100 px first column, the rest of the width for the others; the top-left cell spans two
    // columns, the right-hand cell has two paragraphs.
    QTextDocument d;
    build(d, Doc{{{{u"前"_s}}}});
    QTextCursor c(&d);
    c.movePosition(QTextCursor::End);
    QTextTableFormat tf;
    // The two default QTextLength values are variable and share what is left. The full width is
    // 9070 twips, so after the 1500 of the first column each gets 3785: the cells end at 1500,
    // 5285 and 9070.
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100), QTextLength(), QTextLength()});
    QTextTable *t = c.insertTable(2, 3, tf);
    t->mergeCells(0, 0, 1, 2);
    const Fmt f;
    t->cellAt(0, 0).firstCursorPosition().insertText(u"表"_s, f);
    QTextCursor right = t->cellAt(0, 2).firstCursorPosition();
    right.insertText(u"x"_s, f);
    // Starts a second paragraph inside the cell. In the RTF the first one ends with \par and the
    // last with \cell, so a cell never needs both at its end.
    right.insertBlock();
    right.insertText(u"y"_s, Fmt().bold());
    for (int col = 0; col < 3; ++col) t->cellAt(1, col).firstCursorPosition().insertText(QString::number(col), f);

    // The merged pair is still two cells in RTF: \clmgf starts it, \clmrg continues it, and the
    // covered cell is written with no text. Bold from y carries over into the next row, which
    // opens with \b0. The empty paragraph that Qt keeps after a table ends as a bare \pard without
    // \par.
    const QByteArray expected =
        P + R"(\uc2\u21069\'91\'4f\par)" + CRLF +
        R"(\trowd\trgaph108\clmgf\cellx1500\clmrg\cellx5285\cellx9070)" + CRLF +
        R"(\pard\intbl\uc2\u-30616\'95\'5c\cell\pard\intbl\cell\pard\intbl x\par)" + CRLF + R"(\pard\intbl\b y\cell\row)" + CRLF +
        R"(\trowd\trgaph108\cellx1500\cellx5285\cellx9070)" + CRLF +
        R"(\pard\intbl\b0 0\cell\pard\intbl 1\cell\pard\intbl 2\cell\row)" + CRLF + R"(\pard)";
    QCOMPARE(::body(tovi::rtf::write(&d)), expected);
}

using Build = std::function<void(QTextDocument &)>;

void tst_RtfWriter::tableLayouts_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("expected");

    // Makes a table format with one fixed-width column for each number of pixels.
    const auto widths = [](std::initializer_list<qreal> px) {
        QTextTableFormat tf;
        QList<QTextLength> list;
        for (qreal w : px) list << QTextLength(QTextLength::FixedLength, w);
        tf.setColumnWidthConstraints(list);
        return tf;
    };
    // The builder runs in tableLayouts, after this function has returned, so it must hold widths
    // by copy; a reference would dangle. In the expected text an inner row states its layout after
    // its cells, in \nesttableprops, with 40 and 60 px ending at 600 and 1500. The outer \trowd is
    // repeated before \row because the inner one came between.
    QTest::newRow("a table in a cell as a nested table") << Build([widths](QTextDocument &d) {
        build(d, Doc{{{{u"a"_s}}}});
        QTextCursor c(&d);
        c.movePosition(QTextCursor::End);
        QTextTable *outer = c.insertTable(1, 2, widths({100, 100}));
        QTextCursor in = outer->cellAt(0, 0).firstCursorPosition();
        in.insertText(u"o"_s, Fmt());
        QTextTable *inner = in.insertTable(1, 2, widths({40, 60}));
        inner->cellAt(0, 0).firstCursorPosition().insertText(u"n"_s, Fmt());
        inner->cellAt(0, 1).firstCursorPosition().insertText(u"m"_s, Fmt());
        outer->cellAt(0, 1).firstCursorPosition().insertText(u"x"_s, Fmt());
    }) << P + R"( a\par)" + CRLF + R"(\trowd\trgaph108\cellx1500\cellx3000)" + CRLF +
              R"(\pard\intbl o\par)" + CRLF +
              R"(\pard\intbl\itap2 n\nestcell\pard\intbl\itap2 m\nestcell\pard\intbl\itap2{\*\nesttableprops\trowd\trgaph108\cellx600\cellx1500\nestrow}{\nonesttables\par})" +
              CRLF + R"(\pard\intbl\cell\pard\intbl x\cell\trowd\trgaph108\cellx1500\cellx3000\row)" + CRLF + R"(\pard)";
    QTest::newRow("page break before the paragraph after a table") << Build([widths](QTextDocument &d) {
        build(d, Doc{{{{u"a"_s}}}});
        QTextCursor c(&d);
        c.movePosition(QTextCursor::End);
        QTextTable *t = c.insertTable(1, 1, widths({100}));
        t->cellAt(0, 0).firstCursorPosition().insertText(u"t"_s, Fmt());
        // insertTable has left the cursor in the first cell. Without this move the page break and
        // the b would go into the table and not into the paragraph after it.
        c.movePosition(QTextCursor::End);
        QTextBlockFormat bf;
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.setBlockFormat(bf);
        c.insertText(u"b"_s, Fmt());
    }) << P + R"( a\par)" + CRLF + R"(\trowd\trgaph108\cellx1500)" + CRLF + R"(\pard\intbl t\cell\row)" + CRLF +
              R"(\pard\pagebb b)";
}

void tst_RtfWriter::tableLayouts()
{
    QFETCH(Build, build);
    QFETCH(QByteArray, expected);
    QTextDocument d;
    // Calls the function fetched from the row, which hides the free function build inside this
    // slot.
    build(d);
    QCOMPARE(::body(tovi::rtf::write(&d)), expected);
}

void tst_RtfWriter::listLabels_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QByteArray>("expected");
    // The labels end in \tab and use the font of the item. \li600 is 40 px, Qt's default indent
    // width, for a list one level deep.
    QTest::newRow("numbers") << int(QTextListFormat::ListDecimal)
                             << QByteArray(R"(\pard\li600\hich\af0\dbch\af0\loch\f0\fs21 1.\tab one\par)") + CRLF +
                                    R"(\pard\li600 2.\tab two)";
    QTest::newRow("upper-case letters") << int(QTextListFormat::ListUpperAlpha)
                                        << QByteArray(R"(\pard\li600\hich\af0\dbch\af0\loch\f0\fs21 A.\tab one\par)") +
                                               CRLF + R"(\pard\li600 B.\tab two)";
    QTest::newRow("bullets") << int(QTextListFormat::ListDisc)
                             << QByteArray(R"(\pard\li600\hich\af0\dbch\af0\loch\f0\fs21\uc2\u9679\'81\'9c\tab one\par)") +
                                    CRLF + R"(\pard\li600\uc2\u9679\'81\'9c\tab two)";
    QTest::newRow("squares") << int(QTextListFormat::ListSquare)
                             << QByteArray(R"(\pard\li600\hich\af0\dbch\af0\loch\f0\fs21\uc2\u9632\'81\'a1\tab one\par)") +
                                    CRLF + R"(\pard\li600\uc2\u9632\'81\'a1\tab two)";
}

void tst_RtfWriter::listLabels()
{
    // No list table to make them again from: the labels are written as text.
    QFETCH(int, style);
    QFETCH(QByteArray, expected);
    QTextDocument d;
    build(d, Doc{{{{u"one"_s}}}, {{{u"two"_s}}}});
    QTextCursor c(&d);
    // The cursor is still at the start, so createList takes the first paragraph alone; the second
    // is added by hand.
    QTextList *list = c.createList(QTextListFormat::Style(style));
    list->add(d.findBlockByNumber(1));
    QCOMPARE(::body(tovi::rtf::write(&d)), expected);
}

void tst_RtfWriter::keptPicture()
{
    // A picture the reader kept as it came goes out with its own words and bytes; what is
    // shown in its place is not written.
    QTextDocument d;
    build(d, Doc{{{{u"a"_s}}}});
    const QUrl url(u"tovi-image:1.placeholder"_s);
    QImage placeholder(80, 50, QImage::Format_RGB32);
    placeholder.fill(Qt::gray);
    d.addResource(QTextDocument::ImageResource, url, placeholder);
    QTextImageFormat f;
    f.setName(url.toString());
    f.setWidth(80);
    f.setHeight(50);
    // The words go out unchanged after \pict. Their goal sizes of 1200 and 750 twips match the 80
    // by 50 px of the placeholder.
    f.setProperty(tovi::rtf::PictureHeader, QByteArray(R"(\wmetafile8\picw2117\pich1323\picwgoal1200\pichgoal750)"));
    // The length is given because the data contains null bytes, and a plain string would end at
    // the first of them.
    f.setProperty(tovi::rtf::PictureData, QByteArray("\x01\x00\x09\x00\xab", 5));
    QTextCursor c(&d);
    c.movePosition(QTextCursor::End);
    c.insertImage(f);
    c.insertText(u"b"_s, Fmt());
    QCOMPARE(::body(tovi::rtf::write(&d)),
             P + R"( a{\pict\wmetafile8\picw2117\pich1323\picwgoal1200\pichgoal750 )" + CRLF + "01000900ab" + CRLF + "}b");
}

void tst_RtfWriter::picture_data()
{
    QTest::addColumn<QVariant>("resource");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("height");
    QTest::addColumn<QByteArray>("expected");

    const QImage image = gradient(24, 18);
    const QByteArray png = pngOf(image);
    QByteArray jpeg;
    {
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        image.save(&buf, "JPEG");
    }
    // \picw and \pich give the image's own 24 by 18 pixels, the goals give the shown size in
    // twips: 40 px become 600 and 20 px become 300.
    QTest::newRow("PNG bytes at the given size") << QVariant(png) << 40.0 << 20.0
                                                  << QByteArray(R"({\pict\pngblip\picw24\pich18\picwgoal600\pichgoal300)");
    // The missing height is worked out from the image: 40 times 18 / 24 is 30 px, or 450 twips.
    QTest::newRow("PNG bytes, width only: height follows the aspect")
        << QVariant(png) << 40.0 << 0.0 << QByteArray(R"({\pict\pngblip\picw24\pich18\picwgoal600\pichgoal450)");
    QTest::newRow("PNG bytes at their own size")
        << QVariant(png) << 0.0 << 0.0 << QByteArray(R"({\pict\pngblip\picw24\pich18\picwgoal360\pichgoal270)");
    QTest::newRow("JPEG bytes kept as JPEG")
        << QVariant(jpeg) << 48.0 << 36.0 << QByteArray(R"({\pict\jpegblip\picw24\pich18\picwgoal720\pichgoal540)");
    QTest::newRow("an image object is written as PNG")
        << QVariant::fromValue(image) << 0.0 << 0.0 << QByteArray(R"({\pict\pngblip\picw24\pich18\picwgoal360\pichgoal270)");
    // The invalid QVariant means that picture() adds no resource, and the empty text here selects
    // its early return.
    QTest::newRow("no such resource: no picture") << QVariant() << 40.0 << 20.0 << QByteArray();
}

void tst_RtfWriter::picture()
{
    QFETCH(QVariant, resource);
    QFETCH(qreal, width);
    QFETCH(qreal, height);
    QFETCH(QByteArray, expected);

    QTextDocument d;
    build(d, Doc{{{{u"a"_s}}}});
    const QUrl url(u"tovi-image:1.png"_s);
    if (resource.isValid()) d.addResource(QTextDocument::ImageResource, url, resource);
    QTextImageFormat f;
    f.setName(url.toString());
    // A size of 0 in the row stands for a property that is left unset, which is not the same as an
    // image format with width 0.
    if (width > 0) f.setWidth(width);
    if (height > 0) f.setHeight(height);
    QTextCursor c(&d);
    c.movePosition(QTextCursor::End);
    c.insertImage(f);
    c.insertText(u"b"_s, Fmt());

    const QByteArray out = ::body(tovi::rtf::write(&d));
    if (expected.isEmpty()) {
        QCOMPARE(out, P + " ab");
        return;
    }
    QVERIFY2(out.startsWith(P + " a" + expected + " \r\n"), out.constData());
    QVERIFY2(out.endsWith("\r\n}b"), out.right(40).constData());
    // Cuts off P, the " a", the picture's opening and its " \r\n" in front, then "\n}b" at the
    // end. The last carriage return stays, so every line can be checked for one in the same way.
    const QByteArrayList lines = out.mid(P.size() + 2 + expected.size() + 3).chopped(3).split('\n');
    QVERIFY(lines.size() > 1);
    QByteArray hex;
    for (const QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        const QByteArray digits = line.chopped(1);
        // 128 digits are 64 bytes of picture a line. The + in the pattern also rules out empty
        // lines.
        QVERIFY2(digits.size() <= 128 && QRegularExpression(u"^[0-9a-f]+$"_s).match(QString::fromLatin1(digits)).hasMatch(),
                 digits.constData());
        hex += digits;
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    // Encoded bytes must come back untouched. An image object has no bytes of its own to compare,
    // so its PNG is decoded and the pixels are compared, in RGB32 because equality needs a common
    // format.
    if (resource.typeId() == QMetaType::QByteArray) {
        QCOMPARE(bytes, resource.toByteArray());
    } else {
        QVERIFY(bytes.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32), resource.value<QImage>());
    }
}

void tst_RtfWriter::lineBreaks_data()
{
    QTest::addColumn<Doc>("doc");
    QTest::addColumn<QByteArray>("unbroken");

    // Each row names the body as it would be without line breaks, long enough to need several. The
    // letters offer no control word to break after, so the break falls between plain characters.
    QTest::newRow("long ASCII paragraph") << Doc{{{{QString(450, u'x')}}}} << P + " " + QByteArray(450, 'x');
    QTest::newRow("long Japanese paragraph")
        << Doc{{{{QString(300, u'あ')}}}} << P + R"(\uc2)" + QByteArray(R"(\u12354\'82\'a0)").repeated(300);
    QList<Run> toggles;
    for (int i = 0; i < 150; ++i) toggles << Run{u"a"_s, Fmt().bold()} << Run{u"b"_s};
    QTest::newRow("control words before letters") << Doc{{toggles}} << P + QByteArray(R"(\b a\b0 b)").repeated(150);
    // Red is the text colour of one run and the background of the next, with one table entry for
    // both. The first round has no background to switch off, so it is spelled out and the other 59
    // are repeated.
    QList<Run> spans;
    for (int i = 0; i < 60; ++i) spans << Run{u"ｱ漢 "_s, Fmt().color(Qt::red)} << Run{u"-1"_s, Fmt().background(Qt::red)};
    QTest::newRow("mixed bytes and colour changes")
        << Doc{{spans}}
        << P + R"(\cf1\uc1\u-143\'b1\uc2\u28450\'8a\'bf \cf0\cb1\chcbpat1 -1)" +
               QByteArray(R"(\cf1\cb0\chcbpat0\uc1\u-143\'b1\uc2\u28450\'8a\'bf \cf0\cb1\chcbpat1 -1)").repeated(59);
}

void tst_RtfWriter::lineBreaks()
{
    QFETCH(Doc, doc);
    QFETCH(QByteArray, unbroken);
    QTextDocument d;
    build(d, doc);
    const QByteArray out = ::body(tovi::rtf::write(&d));

    // A break may only fall where readers ignore it: never inside a control word or a \'xx,
    // and after a control word only behind its delimiting space.
    const QByteArrayList lines = out.split('\n');
    QVERIFY(lines.size() > 2);
    // Matches a line end that cuts something in two: a control word with no space behind it, a \'
    // with fewer than two digits, or a lone backslash.
    static const QRegularExpression badEnd(uR"((\\[a-z]+-?\d*|\\'[0-9a-f]?|\\)$)"_s);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every line but the last still has the carriage return in front of the split; it must not
        // count towards the length or hide a bad ending from the pattern.
        const QByteArray line = i + 1 < lines.size() ? lines[i].chopped(1) : lines[i];
        QVERIFY2(line.size() <= 200, qPrintable(u"line %1 has %2 characters"_s.arg(i).arg(line.size())));
        if (i + 1 < lines.size())
            QVERIFY2(!badEnd.match(QString::fromLatin1(line)).hasMatch(), line.right(30).constData());
    }
    // Joined again, with the space that ends a control word kept only where the next character
    // needs it, the lines are the unbroken output.
    QString joined = QString::fromLatin1(out);
    joined.replace(QRegularExpression(uR"((\\[a-z]+-?\d*) \r\n(?=[-a-zA-Z0-9 ]))"_s), u"\\1 "_s);
    joined.replace(QRegularExpression(uR"((\\[a-z]+-?\d*) \r\n)"_s), u"\\1"_s);
    joined.remove(u"\r\n"_s);
    QCOMPARE(joined.toLatin1(), unbroken);
}

QTEST_MAIN(tst_RtfWriter)
#include "tst_rtfwriter.moc"
