/*
 * Builds rich text documents, writes them out as RTF, reads the bytes into a second document and
 * checks that both look the same and that writing again gives the same bytes. The comparison goes
 * through describe(), which flattens a document into lines of text with the help of where(),
 * picture() and field(), so two documents are equal when their lines are. The main test gets its
 * documents from functions stored as data rows, each run on a new Editor. Page breaks have a short
 * notation of their own, written by buildPages() and read back by pages(). The other tests cover
 * what a plain comparison does not: list labels turned into text, font table entries, and typing,
 * deleting and undo around fields.
 */
#include "richtext/editor.h"
#include "richtext/rtfreader.h"
#include "richtext/rtfwriter.h"

#include <QHashSeed>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <functional>

using namespace tovi;
using namespace Qt::StringLiterals;

// Where a block stands: in which cell of which table, tables nested in cells included, with
// the cell's span and the table's column widths.
static QString where(const QTextBlock &b)
{
    QString s;
    // Goes from the innermost frame outwards and stops at the root frame, the one without a
    // parent, so a paragraph outside any table yields an empty string.
    for (QTextFrame *f = b.document()->frameAt(b.position()); f && f->parentFrame(); f = f->parentFrame()) {
        auto *t = qobject_cast<QTextTable *>(f);
        if (!t) continue;
        const QTextTableCell cell = t->cellAt(b.position());
        QStringList widths;
        for (const QTextLength &len : t->format().columnWidthConstraints()) widths << QString::number(len.rawValue());
        // Put in front of what is there already, so the outermost table comes first and a nested
        // cell reads as a path from outside to inside.
        s = u" cell=%1,%2 span=%3x%4 widths=%5"_s.arg(cell.row()).arg(cell.column()).arg(cell.rowSpan())
                .arg(cell.columnSpan()).arg(widths.join(u','))
            + s;
    }
    return s;
}

// A picture's name, size and kept bytes.
static QString picture(const QTextCharFormat &cf)
{
    if (!cf.isImageFormat()) return {};
    const QTextImageFormat f = cf.toImageFormat();
    // The data is shown as hex, so bytes that are not text still compare exactly and can be read
    // in a failure message.
    return u" image=%1 %2x%3 %4 %5"_s.arg(f.name()).arg(f.width()).arg(f.height())
        .arg(QString::fromLatin1(f.property(rtf::PictureHeader).toByteArray()),
             QString::fromLatin1(f.property(rtf::PictureData).toByteArray().toHex()));
}

// The field a run is the result of, and where a hyperlink leads. A hyperlink made in the
// program has no instruction of its own until it is written as a field.
static QString field(const QTextCharFormat &cf)
{
    // Either mark is enough: a PAGE field has an instruction but no anchor, a link made with a
    // cursor has an anchor but no instruction.
    if (!cf.hasProperty(rtf::FieldInstruction) && !cf.isAnchor()) return {};
    QString instruction = cf.stringProperty(rtf::FieldInstruction);
    if (instruction.isEmpty()) {
        QString href = cf.anchorHref();
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // put before a quote would be doubled as well. So \"a" becomes \\\"a\". The replacements
        // change href in place, which is why the line below asks the format again for the plain
        // address.
        instruction = u"HYPERLINK \""_s + href.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s) + u'"';
    }
    return u" field=%1 href=%2"_s.arg(instruction, cf.anchorHref());
}

// A document described as the user sees it: paragraphs with their alignment and indents, and
// runs of text with the attributes the program sets.
static QStringList describe(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // Margins are pixels in Qt and are compared in whole points, 40 px giving 30, so
        // differences lost in rounding do not count. The line height is compared as it stands.
        out << u"¶ align=%1 left=%2 first=%3 right=%4"_s.arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                   .arg(qRound(bf.leftMargin() * 0.75))
                   .arg(qRound(bf.textIndent() * 0.75))
                   .arg(qRound(bf.rightMargin() * 0.75)) +
                   u" line=%1:%2 break=%3"_s.arg(bf.lineHeightType()).arg(bf.lineHeight())
                       .arg(int(bf.pageBreakPolicy())) + where(b);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const QStringList families = cf.fontFamilies().toStringList();
            // A run without a family or size of its own is described with the document's default
            // font. Both documents therefore need the same default font, or such runs would
            // differ.
            const QString family = families.isEmpty() ? doc.defaultFont().family() : families.first();
            const qreal size = cf.hasProperty(QTextFormat::FontPointSize) ? cf.fontPointSize() : doc.defaultFont().pointSizeF();
            out << u"  [%1] font=%2 size=%3 b=%4 i=%5 u=%6 fg=%7 bg=%8"_s.arg(f.text(), family)
                       .arg(size)
                       .arg(cf.fontWeight() >= QFont::Bold)
                       .arg(cf.fontItalic())
                       .arg(cf.fontUnderline())
                       .arg(cf.hasProperty(QTextFormat::ForegroundBrush) ? cf.foreground().color().name() : u"auto"_s)
                       .arg(cf.hasProperty(QTextFormat::BackgroundBrush) ? cf.background().color().name() : u"none"_s) +
                   u" x=%1 sp=%2 caps=%3 v=%4 ul=%5"_s.arg(cf.fontStretch())
                       .arg(cf.fontLetterSpacing())
                       .arg(int(cf.fontCapitalization()))
                       .arg(cf.boolProperty(rtf::HiddenText))
                       .arg(int(cf.underlineStyle())) +
                   picture(cf) + field(cf);
        }
        // A block without fragments has no run to carry a format, so the format of the block's own
        // character is described instead.
        if (b.begin() == b.end()) {
            // An empty paragraph shows in the format of its mark.
            const QTextCharFormat mark = b.charFormat();
            const QStringList families = mark.fontFamilies().toStringList();
            out << u"  mark font=%1 size=%2 b=%3"_s.arg(families.isEmpty() ? doc.defaultFont().family() : families.first())
                       .arg(mark.hasProperty(QTextFormat::FontPointSize) ? mark.fontPointSize() : doc.defaultFont().pointSizeF())
                       .arg(mark.fontWeight() >= QFont::Bold);
        }
    }
    // Adjacent runs with the same look are one run to the reader of a file.
    for (qsizetype i = out.size() - 1; i > 0; --i) {
        if (!out[i].startsWith(u"  [") || !out[i - 1].startsWith(u"  [")) continue;
        const qsizetype a = out[i].indexOf(u"] "), b = out[i - 1].indexOf(u"] ");
        // Everything from "] " on is the look of the run, its field and picture included. Text
        // starts at index 3, after two spaces and the bracket: "  [cd] …" has a = 5, so mid(3, 2)
        // gives "cd", which goes in front of the "] " of the line before.
        if (out[i].mid(a) != out[i - 1].mid(b)) continue;
        out[i - 1] = out[i - 1].left(b) + out[i].mid(3, a - 3) + out[i - 1].mid(b);
        out.removeAt(i);
    }
    return out;
}

// A cursor without a selection reports the format of the character before it, so to ask about the
// character at index n, pass n + 1.
static QTextCharFormat formatAt(QTextDocument *doc, int pos)
{
    QTextCursor c(doc);
    c.setPosition(pos);
    return c.charFormat();
}

using Build = std::function<void(Editor &)>;
// Lets a std::function be kept in a QVariant, which is how Qt Test stores the values of a data
// row.
Q_DECLARE_METATYPE(Build)

class tst_RtfRoundTrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name ending in _data and calls the test once
    // for each row that one adds.
    void roundTrip_data();
    void roundTrip();
    void listLabelsSurvive();
    void pageBreaksAndFormFeeds_data();
    void pageBreaksAndFormFeeds();
    void fontFamilyClassKept();
    void fieldResultWhileEditing();
};

// Appends text at the end and calls format while exactly that text is selected, so the setters
// called there act on the new text alone. The end is asked of the editor again after the
// insertion, not computed from text, whose "\r\n" pairs need not count as two there. The last step
// puts the caret at the end, clear of the formatted text.
static void run(Editor &e, const QString &text, const std::function<void()> &format = {})
{
    const int start = e.textLength();
    e.setSelStart(start);
    e.setSelText(text);
    e.select(start, e.textLength() - start);
    if (format) format();
    e.setSelStart(e.textLength());
}

void tst_RtfRoundTrip::roundTrip_data()
{
    // Rows hold functions, not documents: nothing is built until roundTrip() calls the function
    // with its own Editor.
    QTest::addColumn<Build>("build");
    QTest::newRow("empty document") << Build([](Editor &) {});
    QTest::newRow("every character attribute") << Build([](Editor &e) {
        run(e, u"書体:ゴナB/級数:13Q"_s, [&] { e.setSelColor(rgb(255, 0, 0)); e.setSelFontSize(11); });
        run(e, u"太字"_s, [&] { e.setSelStyle(FontStyle::Bold); e.setSelFontName(u"ＭＳ 明朝"_s); });
        run(e, u"斜体と下線"_s, [&] { e.setSelStyle(FontStyle::Italic | FontStyle::Underline); e.setSelFontSize(20); });
        run(e, u"自動の色"_s, [&] { e.setSelColor(clWindowText); e.setSelFontName(u"ＭＳ Ｐゴシック"_s); });
        run(e, u"背景"_s, [&] {
            QTextCharFormat f;
            f.setBackground(QColor(0, 255, 255));
            // Merging adds the background and leaves the other attributes of the selected text
            // alone; setting the format would drop them.
            e.textCursor().mergeCharFormat(f);
            e.setSelColor(rgb(0, 0, 255));
        });
        run(e, u"Arial 9pt"_s, [&] { e.setSelFontName(u"Arial"_s); e.setSelFontSize(9); });
    });
    QTest::newRow("paragraph attributes") << Build([](Editor &e) {
        // The text ends in a line break, so there are five paragraphs: the four formatted below
        // and an empty one the loop does not touch.
        run(e, u"中央\r\n右\r\n字下げ\r\nぶら下げ\r\n"_s);
        struct P { ParaAlignment a; int first, left, right; };
        const P ps[] = {{ParaAlignment::Center, 0, 0, 0}, {ParaAlignment::Right, 0, 0, 36},
                        {ParaAlignment::Left, 24, 12, 0}, {ParaAlignment::Left, 30, -18, 6}};
        for (int i = 0; i < 4; ++i) {
            e.setSelStart(e.lineIndex(i));
            e.setParaAlignment(ps[i].a);
            e.setParaFirstIndent(ps[i].first);
            e.setParaLeftIndent(ps[i].left);
            e.setParaRightIndent(ps[i].right);
        }
    });
    QTest::newRow("empty paragraphs first, between and last") << Build([](Editor &e) {
        // Six paragraphs, of which the first, third, fourth and last are empty.
        run(e, u"\r\n一\r\n\r\n\r\n二\r\n"_s);
    });
    QTest::newRow("characters that need escapes or lie outside code page 932") << Build([](Editor &e) {
        // The final \par is text, not a control word, and must come back as four characters. 𠮷 and
        // 😀 each take two UTF-16 units.
        run(e, u"{braces} back\\slash\ttab ①⑳ ｶﾀｶﾅ 髙 𠮷 é 😀 ～ \\par"_s);
    });
    QTest::newRow("one- and two-byte fallbacks alternating across paragraphs") << Build([](Editor &e) {
        // In code page 932 あ takes two bytes and ｱ one, while é has no place in it, so the kind of
        // fallback changes from one paragraph to the next.
        run(e, u"あ\r\nｱ\r\nい\r\nｲb\r\né\r\nう"_s);
    });
    QTest::newRow("control characters, NUL and U+FFFC that is no picture") << Build([](Editor &e) {
        // The length of 13 is given because the text holds a NUL: measured from the literal alone,
        // the view would end after "d".
        run(e, QStringView(u"a\u0001b\u001Fc\u007Fd\u0000e\uFFFCf\u000Bあ", 13).toString());
    });
    QTest::newRow("line spacing of every kind") << Build([](Editor &e) {
        run(e, u"一\r\n二\r\n三\r\n四"_s);
        // Fixed and minimum heights are lengths, proportional ones are percentages, 150 being one
        // and a half lines.
        const std::pair<qreal, QTextBlockFormat::LineHeightTypes> spacing[] = {
            {20, QTextBlockFormat::FixedHeight}, {16, QTextBlockFormat::MinimumHeight},
            {150, QTextBlockFormat::ProportionalHeight}, {115, QTextBlockFormat::ProportionalHeight}};
        for (int i = 0; i < 4; ++i) {
            QTextCursor c(e.document()->findBlockByNumber(i));
            QTextBlockFormat f;
            f.setLineHeight(spacing[i].first, spacing[i].second);
            c.mergeBlockFormat(f);
        }
    });
    QTest::newRow("letter width and spacing, capitals, hidden text") << Build([](Editor &e) {
        // Runs set on an empty format and merges the result into the new text, so each run gets
        // just the attributes its row names.
        const auto with = [&e](const QString &text, const std::function<void(QTextCharFormat &)> &set) {
            run(e, text, [&] {
                QTextCharFormat f;
                set(f);
                e.textCursor().mergeCharFormat(f);
            });
        };
        with(u"長体"_s, [](QTextCharFormat &f) { f.setFontStretch(80); });
        with(u"字間"_s, [](QTextCharFormat &f) {
            // The type has to be set too: by default Qt takes letter spacing as a percentage, and
            // 3 would mean 3 % instead of 3 pixels.
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(3);
        });
        with(u"Caps"_s, [](QTextCharFormat &f) { f.setFontCapitalization(QFont::AllUppercase); });
        with(u"Small"_s, [](QTextCharFormat &f) { f.setFontCapitalization(QFont::SmallCaps); });
        with(u"隠し"_s, [](QTextCharFormat &f) {
            // What makes text hidden here is the property; the coloured dotted line is only its
            // mark on screen. The next run has the same property and colour with a single
            // underline, and the two must stay distinct: describe() gives u=0 ul=3 for this one
            // and u=1 ul=1 for the other.
            f.setProperty(rtf::HiddenText, true);
            f.setUnderlineColor(QColor::fromRgba(rtf::kHiddenMarkColor));
            f.setUnderlineStyle(QTextCharFormat::DotLine);
        });
        with(u"隠し下線"_s, [](QTextCharFormat &f) {
            f.setProperty(rtf::HiddenText, true);
            f.setUnderlineColor(QColor::fromRgba(rtf::kHiddenMarkColor));
            f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        });
        // Plain text at the end shows whether the attributes before it were closed.
        run(e, u"戻る"_s);
    });
    QTest::newRow("tables: widths, merged cells, a nested table, a page break after") << Build([](Editor &e) {
        run(e, u"前"_s);
        QTextCursor c(e.document());
        c.movePosition(QTextCursor::End);
        QTextTableFormat tf;
        tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 60),
                                      QTextLength(QTextLength::FixedLength, 80)});
        QTextTable *t = c.insertTable(3, 3, tf);
        // The first merge covers rows 0 and 1 of columns 0 and 1, the second columns 1 and 2 of
        // row 2. Five cells remain, and the one at 2,0 stays empty.
        t->mergeCells(0, 0, 2, 2);
        t->mergeCells(2, 1, 1, 2);
        t->cellAt(0, 0).firstCursorPosition().insertText(u"塊"_s);
        t->cellAt(0, 2).firstCursorPosition().insertText(u"右"_s);
        t->cellAt(2, 1).firstCursorPosition().insertText(u"横"_s);
        QTextCursor in = t->cellAt(1, 2).firstCursorPosition();
        in.insertText(u"外"_s);
        // Columns without a width come back with the width they were written with.
        QTextTableFormat ntf;
        ntf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 30), QTextLength(QTextLength::FixedLength, 40)});
        // The nested table follows text in the same cell, so the cell holds a paragraph, then a
        // table, then the paragraph Qt keeps after a table.
        QTextTable *nested = in.insertTable(2, 2, ntf);
        nested->mergeCells(0, 0, 2, 1);
        nested->cellAt(0, 0).firstCursorPosition().insertText(u"内"_s);
        nested->cellAt(1, 1).firstCursorPosition().insertText(u"奥"_s);
        // Qt keeps a paragraph after a table, so the end of the document is outside both tables
        // and the page break lands on the paragraph that follows the outer one.
        c.movePosition(QTextCursor::End);
        QTextBlockFormat bf;
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.setBlockFormat(bf);
        c.insertText(u"次の頁"_s);
    });
    QTest::newRow("a picture kept as it was read") << Build([](Editor &e) {
        // The first picture states a goal size; the second has only its own size and a horizontal
        // scale of 50 percent.
        rtf::read("{\\rtf1 a{\\pict\\wmetafile8\\picw2117\\pich1323\\picwgoal1200\\pichgoal750 0100090000ff}b"
                  "{\\pict\\dibitmap0\\picw4\\pich3\\picscalex50\\picbpp24 2800}}",
                  e.document());
    });
    QTest::newRow("kind words in groups of their own, a cut PNG and a broken JPEG") << Build([](Editor &e) {
        // The PNG stops right after the name of its first chunk, and the JPEG has little more than
        // its opening marker. Neither can be decoded, so their bytes have to survive without an
        // image being made of them.
        rtf::read("{\\rtf1 a{\\pict{\\wmetafile8}\\picwgoal300\\pichgoal150 0100}"
                  "{\\pict\\pngblip\\picwgoal150\\pichgoal150 89504e470d0a1a0a0000000d49484452}"
                  "{\\pict{\\jpegblip}\\picw8\\pich6 ffd8ffe0555555}b}",
                  e.document());
    });
    QTest::newRow("fields and hyperlinks") << Build([](Editor &e) {
        // Covers an address with a query, two equal PAGE fields side by side, an instruction with
        // escaped backslashes and code page 932 bytes, and a link whose result is a picture
        // instead of text.
        rtf::read("{\\rtf1\\ansi\\ansicpg932 a{\\field{\\*\\fldinst {HYPERLINK \"http://example.com/?a=1\"}}{\\fldrslt {\\ul link}}}"
                  " p.{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}"
                  "{\\field{\\*\\fldinst EQ \\\\o\\\\ad(\\\\s\\\\up 9(\\'82\\'a9\\'82\\'f1),\\'8a\\'bf)}{\\fldrslt \\'8a\\'bf}}"
                  "{\\field{\\*\\fldinst HYPERLINK \\\\l \"mark\"}{\\fldrslt {\\pict\\wmetafile8 01}}}}",
                  e.document());
        // A hyperlink made in the program: an anchor alone.
        QTextCursor c(e.document());
        c.movePosition(QTextCursor::End);
        QTextCharFormat f;
        f.setAnchor(true);
        // An address with both backslashes and quotes, so the instruction written for it needs
        // both escapes that field() applies.
        f.setAnchorHref(uR"(C:\文書\"a".rtf)"_s);
        c.insertText(u" 手作り"_s, f);
    });
    // As a file read leaves them: the format of an empty paragraph is its mark's.
    const auto markLast = [](Editor &e) {
        QTextCursor c(e.document());
        c.movePosition(QTextCursor::End);
        QTextBlockFormat bf;
        bf.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(bf);
        QTextCharFormat mark;
        mark.setFontWeight(QFont::Bold);
        mark.setFontPointSize(20);
        mark.setFontFamilies({u"ＭＳ ゴシック"_s});
        c.setBlockCharFormat(mark);
    };
    // markLast is captured by value: the rows run after this function has returned, when a
    // reference to the local lambda would dangle.
    QTest::newRow("an only, empty paragraph keeps its format") << Build([markLast](Editor &e) { markLast(e); });
    QTest::newRow("an empty last paragraph keeps its format") << Build([markLast](Editor &e) {
        run(e, u"一\r\n"_s);
        markLast(e);
    });
    QTest::newRow("a long paragraph") << Build([](Editor &e) {
        QString s;
        // Makes 2290 characters in one paragraph and one format: ten pieces of 6 characters,
        // ninety of 7 and two hundred of 8. However the writer lays them out, they must come back
        // as one run.
        for (int i = 0; i < 300; ++i) s += u"長い段落%1。"_s.arg(i);
        run(e, s, [&] { e.setSelStyle(FontStyle::Bold); });
    });
}

void tst_RtfRoundTrip::roundTrip()
{
    QFETCH(Build, build);
    Editor e;
    build(e);
    // A variable named rtf does not get in the way of rtf::write: before "::" the language looks
    // up only namespaces, types and templates.
    const QByteArray rtf = rtf::write(e.document());
    QTextDocument back;
    // Set before the comparison because describe() falls back to the default font for runs that
    // name none.
    back.setDefaultFont(e.document()->defaultFont());
    rtf::read(rtf, &back);
    QCOMPARE(describe(back), describe(*e.document()));
    // What was read writes the same file again.
    QCOMPARE(rtf::write(&back), rtf);
}

void tst_RtfRoundTrip::listLabelsSurvive()
{
    // A list goes out with its labels as text; read back it is that text, and it writes the
    // same file again.
    Editor e;
    run(e, u"一つ\r\n二つ"_s);
    QTextCursor c(e.document());
    // A new cursor stands at the start, so the list begins with block 0 and block 1 is added to
    // it.
    c.createList(QTextListFormat::ListDecimal)->add(e.document()->findBlockByNumber(1));
    const QByteArray rtf = rtf::write(e.document());
    QTextDocument back;
    back.setDefaultFont(e.document()->defaultFont());
    rtf::read(rtf, &back);
    // describe() is of no use here, since a list and its labels as text differ by design. The text
    // and the bytes are compared instead.
    QCOMPARE(back.toPlainText(), u"1.\t一つ\n2.\t二つ"_s);
    // One list level is one indent step, 40 pixels by default in Qt, and becomes the margin of a
    // plain paragraph.
    QCOMPARE(back.begin().blockFormat().leftMargin(), 40.0);
    QCOMPARE(rtf::write(&back), rtf);
}

// Paragraphs apart by "\n"; one that starts with "^" has a page break before it. Form feeds
// are text.
static void buildPages(QTextDocument &doc, const QString &layout)
{
    QTextCursor c(&doc);
    const QStringList paras = layout.split(u'\n');
    for (qsizetype i = 0; i < paras.size(); ++i) {
        QString text = paras[i];
        // A fresh format for each paragraph, passed on explicitly: insertBlock() without one would
        // copy the format of the paragraph before, and its page break with it.
        QTextBlockFormat bf;
        if (text.startsWith(u'^')) {
            bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            text.remove(0, 1);
        }
        // A new document already has one paragraph, which the first entry takes. Inserting a block
        // for it would leave an empty paragraph in front.
        if (i) c.insertBlock(bf);
        else c.setBlockFormat(bf);
        c.insertText(text);
    }
}

// The inverse of buildPages(): gives back the layout string, as long as no paragraph's own text
// starts with "^".
static QString pages(const QTextDocument &doc)
{
    QStringList paras;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        paras << (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore ? u"^"_s : QString()) + b.text();
    return paras.join(u'\n');
}

void tst_RtfRoundTrip::pageBreaksAndFormFeeds_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("an empty paragraph before a page break") << u"text\n\n^next"_s;
    QTest::newRow("two empty paragraphs before a page break") << u"text\n\n\n^next"_s;
    QTest::newRow("a page break before the first paragraph") << u"^first\nsecond"_s;
    QTest::newRow("a page break before an empty last paragraph") << u"a\n^"_s;
    // Three empty paragraphs, each with a break before it, so no text is there to hold the breaks
    // apart.
    QTest::newRow("only page breaks") << u"^\n^\n^"_s;
    QTest::newRow("page breaks in a row") << u"a\n^b\n^c"_s;
    QTest::newRow("a form feed inside a paragraph") << u"a\fb"_s;
    QTest::newRow("a paragraph holding only a form feed") << u"a\n\f\nb"_s;
    QTest::newRow("a document of one form feed") << u"\f"_s;
    QTest::newRow("form feeds at the ends and doubled") << u"\fa\f\f\nb\f"_s;
    // A break that belongs to the paragraph, directly followed by a form feed that is text.
    // Neither may turn into the other or swallow it.
    QTest::newRow("a form feed after a page break") << u"a\n^\fb"_s;
    QTest::newRow("empty paragraphs last") << u"a\n\n"_s;
}

void tst_RtfRoundTrip::pageBreaksAndFormFeeds()
{
    // Writing and reading again is the identity, and stays so when done twice.
    QFETCH(QString, layout);
    QTextDocument doc;
    buildPages(doc, layout);
    // Checks the two helpers against each other first, so a later failure comes from writing or
    // reading.
    QCOMPARE(pages(doc), layout);
    QByteArray rtf = rtf::write(&doc);
    for (int round = 1; round <= 2; ++round) {
        QTextDocument back;
        rtf::read(rtf, &back);
        QCOMPARE(back.blockCount(), doc.blockCount());
        QCOMPARE(pages(back), layout);
        const QByteArray again = rtf::write(&back);
        QCOMPARE(again, rtf);
        rtf = again;
    }
}

void tst_RtfRoundTrip::fontFamilyClassKept()
{
    // The class of a font table entry is the file's, not a guess from the name.
    const QByteArray in = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 Helvetica;}{\\f1\\fdecor\\fcharset0 Fancy Sans;}}"
                          "\\f0 a\\f1 b}";
    QTextDocument doc;
    rtf::read(in, &doc);
    const QByteArray out = rtf::write(&doc);
    QVERIFY2(out.contains("{\\f0\\fnil\\fcharset0 Helvetica;}"), out.constData());
    QVERIFY2(out.contains("{\\f1\\fdecor\\fcharset0 Fancy Sans;}"), out.constData());
    // Fonts the file did not name are still classed by their names.
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    QTextCharFormat arial;
    arial.setFontFamilies({u"Arial"_s});
    c.insertText(u"c"_s, arial);
    QVERIFY(rtf::write(&doc).contains("\\fswiss\\fcharset0 Arial;}"));

    // One name in two entries of two classes: the first entry's, on every read, whatever order
    // a hash keeps the entries in (a fresh seed for each read).
    const QByteArray twice = "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset0 Arial;}"
                             "{\\f2\\fnil\\fcharset0 Other;}}\\f1 a\\f2 b}";
    // Collects the distinct font tables of 24 reads; a single entry at the end means they were all
    // the same.
    QSet<QByteArray> written;
    for (int i = 0; i < 24; ++i) {
        QHashSeed::resetRandomGlobalSeed();
        QTextDocument again;
        rtf::read(twice, &again);
        const QByteArray out = rtf::write(&again);
        // Cuts from the start of the table up to, but without, the first "}}", which closes the
        // last entry and the table. The last entry thus loses its brace, and the search for
        // "Arial;}" below succeeds only because another font follows Arial.
        written << out.mid(out.indexOf("{\\fonttbl"), out.indexOf("}}") - out.indexOf("{\\fonttbl"));
    }
    QCOMPARE(written.size(), 1);
    QVERIFY2(written.begin()->contains("\\froman\\fcharset0 Arial;}"), written.begin()->constData());
}

void tst_RtfRoundTrip::fieldResultWhileEditing()
{
    // The field stays on its result's characters: typing inside the result is written inside
    // the field, deleting the whole result deletes the field, and undo brings it back.
    Editor e;
    e.show();
    rtf::read("{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt here}} p.{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}.}",
              e.document());
    // Leaves out the header with its font table, so the checks see the text and its fields only.
    // It writes the document anew on each call and so shows the state after the latest edit.
    const auto body = [&e] {
        const QByteArray rtf = rtf::write(e.document());
        return rtf.mid(rtf.indexOf("\\viewkind4"));
    };
    QTextCursor c(e.document());
    c.setPosition(6); // between "e" and "r" of "here"
    // The editor gets a copy of the cursor, so c has to be placed and handed over again before
    // each edit.
    e.setTextCursor(c);
    QTest::keyClicks(&e, u"XY"_s);
    QVERIFY2(body().contains("{\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt heXYre}}"), body().constData());
    // Position 7 asks about the character at index 6, the typed X.
    const QTextCharFormat typed = formatAt(e.document(), 7);
    QCOMPARE(typed.anchorHref(), u"http://x/"_s);

    // The text holds a single "1", the page number, so selecting that one character selects the
    // whole result.
    c.setPosition(e.document()->toPlainText().indexOf(u'1'));
    c.setPosition(c.position() + 1, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
    QTest::keyClick(&e, Qt::Key_Delete);
    QVERIFY2(!body().contains("PAGE"), body().constData());
    QCOMPARE(e.document()->toPlainText(), u"see heXYre p.."_s);
    e.document()->undo();
    QCOMPARE(e.document()->toPlainText(), u"see heXYre p.1."_s);
    // Undo has to restore the field along with the character; the text check above would pass with
    // a bare "1" too.
    QVERIFY2(body().contains("{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}."), body().constData());

    // Typed right after a result, the text is outside the field: after the link, with other
    // text following, and after the page number.
    const QString plain = e.document()->toPlainText();
    // "re p" starts at index 8, so this is position 10: after the last character of the link and
    // before the space.
    c.setPosition(plain.indexOf(u"re p") + 2);
    e.setTextCursor(c);
    QTest::keyClicks(&e, u"Z"_s);
    // Looked up again instead of in plain, because the Z has moved the page number one place on.
    c.setPosition(e.document()->toPlainText().indexOf(u'1') + 1);
    e.setTextCursor(c);
    QTest::keyClicks(&e, u"2"_s);
    QCOMPARE(e.document()->toPlainText(), u"see heXYreZ p.12."_s);
    QVERIFY2(body().contains("{\\fldrslt heXYre}}Z p.{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}2."), body().constData());
    // The Z stands at index 10, hence position 11. A typed character takes the format before it by
    // default, which would make it part of the link.
    QVERIFY(!formatAt(e.document(), 11).isAnchor()); // the Z
}

// The test class is defined in a .cpp file, so the code moc generates for it has to be included
// here, after the class.
QTEST_MAIN(tst_RtfRoundTrip)
#include "tst_rtfroundtrip.moc"
