/*
 * Feeds short literal RTF strings and two fixture files to rtf::read() and checks the
 * QTextDocument that comes out. The helpers at the top flatten a document into plain strings: its
 * text and tables, the character format at a marker, and its field runs, so that one string
 * comparison covers a whole result. Qt Test runs a slot once per row of its matching _data slot,
 * and a row is mostly an RTF string with the flattened result expected from it. Each read goes
 * into a QTextDocument local to the test, so the tests share no state and do not depend on their
 * order.
 */
#include "base/error.h"
#include "richtext/rtfreader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

// A block's text, an image showing as [img].
QString blockText(const QTextBlock &b)
{
    QString t = b.text();
    // A block's text holds one U+FFFC for each inline image, so the replacement counts pictures as
    // well as placing them: two side by side read as [img][img].
    t.replace(QChar::ObjectReplacementCharacter, u"[img]"_s);
    return t;
}

// A table as "[a|b][c|d]" for two rows of two cells, the paragraphs inside a cell joined by
// "/", a table nested in a cell in its place; a cell covered by a merged one is left out.
QString tableText(const QTextTable *table)
{
    QString s;
    for (int r = 0; r < table->rows(); ++r) {
        s += u'[';
        bool first = true;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // For a position covered by a merged cell, cellAt() returns the merged cell, whose
            // row() and column() are its top left corner. In a cell spanning columns 0 and 1,
            // position (0,1) answers column 0 and is passed over, so its text appears once.
            if (cell.row() != r || cell.column() != c) continue;
            // The bar depends on whether a cell was printed, not on the column number. With column
            // 0 covered from above, a row holding only c prints [c] and not [|c].
            if (!first) s += u'|';
            first = false;
            QStringList parts;
            // The iterator stops either at a child frame or at a block, never at both. An empty
            // cell still has one empty block, which adds an empty part and shows as nothing
            // between two bars.
            for (auto ci = cell.begin(); !ci.atEnd(); ++ci) {
                if (auto *nested = qobject_cast<QTextTable *>(ci.currentFrame())) parts << tableText(nested);
                else if (ci.currentBlock().isValid()) parts << blockText(ci.currentBlock());
            }
            s += parts.join(u'/');
        }
        s += u']';
    }
    return s;
}

// Paragraphs joined by "\n"; a table is one line.
QString docText(const QTextDocument &doc)
{
    QStringList lines;
    // This walks the top level only; the blocks inside a table belong to the table's frame. Qt
    // keeps a block before and after each table, so a document that is nothing but a table reads
    // as "\n[a]\n", with an empty line on both sides.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
            lines << tableText(table);
        } else {
            lines << blockText(it.currentBlock());
        }
    }
    return lines.join(u'\n');
}

// Loads and flattens in one step, leaving the document to the caller for further checks on
// formats, images or undo. The result of rtf::read() is dropped here, so tests of the skipped list
// call it directly. With the default base, family and size stay unset unless the RTF sets them,
// and describe() prints "-" for each.
QString read(const QByteArray &rtf, QTextDocument *doc, const QTextCharFormat &base = {})
{
    // Lookup of a name before :: considers namespaces, types and templates only, so the parameter
    // rtf does not hide the namespace rtf. Many tests below rely on the same rule for their local
    // variables.
    rtf::read(rtf, doc, base);
    return docText(*doc);
}

// For tests that compare text alone: the document lives only as long as the call, so nothing about
// its formats can be examined afterwards.
QString readText(const QByteArray &rtf)
{
    QTextDocument doc;
    return read(rtf, &doc);
}

// The format of the first fragment holding `marker`, as one line: family, size, the
// attributes that are on, and the colours ("fg=auto" when there is no foreground).
QString describe(const QTextCharFormat &f)
{
    QStringList parts;
    const QStringList families = f.fontFamilies().toStringList();
    // "-" means the property is not set at all, which differs from one set to a default value. An
    // untouched format therefore reads "- - fg=auto", and a row can tell that the reader left the
    // family or size alone.
    parts << (families.isEmpty() ? u"-"_s : families.join(u','));
    parts << (f.hasProperty(QTextFormat::FontPointSize) ? QString::number(f.fontPointSize()) + u"pt"_s : u"-"_s);
    // Only the exact weight Bold shows as b; another weight would print nothing.
    if (f.fontWeight() == QFont::Bold) parts << u"b"_s;
    if (f.fontItalic()) parts << u"i"_s;
    // fontUnderline() is true for the SingleUnderline style alone. Double and wave underlines in
    // the RTF are thus expected to become plain single ones, and the dotted line that marks hidden
    // text would not print as u.
    if (f.fontUnderline()) parts << u"u"_s;
    if (f.fontStrikeOut()) parts << u"s"_s;
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) parts << u"sup"_s;
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) parts << u"sub"_s;
    // Stretch and the two properties after it are tested by presence. A row that goes back to
    // normal, such as \charscalex150\charscalex100, passes only if the property is gone, not if it
    // is set to 100.
    if (f.hasProperty(QTextFormat::FontStretch)) parts << u"x%1"_s.arg(f.fontStretch());
    // Absolute spacing prints with "=" and percentage spacing with "%", so sp=2 is two pixels, and
    // a reader that stored a percentage would not match it.
    if (f.hasProperty(QTextFormat::FontLetterSpacing))
        parts << u"sp%1%2"_s.arg(f.fontLetterSpacingType() == QFont::AbsoluteSpacing ? u"="_s : u"%"_s)
                     .arg(f.fontLetterSpacing());
    if (f.hasProperty(QTextFormat::FontCapitalization)) {
        const auto caps = f.fontCapitalization();
        // Any set value other than the two named ones prints as mixed. That is how \caps0 is told
        // apart from text that never mentioned capitals, for which nothing is printed.
        parts << (caps == QFont::AllUppercase ? u"caps"_s : caps == QFont::SmallCaps ? u"scaps"_s : u"mixed"_s);
    }
    parts << (f.hasProperty(QTextFormat::ForegroundBrush) ? u"fg="_s + f.foreground().color().name() : u"fg=auto"_s);
    if (f.hasProperty(QTextFormat::BackgroundBrush)) parts << u"bg="_s + f.background().color().name();
    return parts.join(u' ');
}

// Walking by next() reaches blocks inside table cells and nested tables too, in document order.
// The marker must lie within one fragment, that is, one run of equal format, and the first
// fragment containing it wins, so a marker needs to be unique in its document. A long marker
// therefore also proves that its characters share one format.
QTextCharFormat formatOf(const QTextDocument &doc, const QString &marker)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(marker)) return it.fragment().charFormat();
    // Without a match the result is an empty format, which describe() prints as "- - fg=auto",
    // exactly like unformatted text. A test expecting that string has to make sure by other means
    // that the marker is there, as charFormats() does.
    return {};
}

// The runs that are field results, as "[text] instruction -> address" (the address of an
// anchor), joined by "; ". The field number shows where runs belong to different fields.
QString fieldRuns(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // Either sign is enough to list a run, so an anchor that lacks an instruction would
            // still appear, with nothing after its number, and would spoil the comparison.
            if (!f.hasProperty(rtf::FieldInstruction) && !f.isAnchor()) continue;
            QString run = u"[%1] #%2 %3"_s.arg(it.fragment().text().replace(QChar::ObjectReplacementCharacter, u"[img]"_s))
                              .arg(f.intProperty(rtf::FieldNumber))
                              .arg(f.stringProperty(rtf::FieldInstruction));
            if (f.isAnchor()) run += u" -> "_s + f.anchorHref();
            out << run;
        }
    }
    return out.join(u"; "_s);
}

// Encodes a plain red image in memory. Format_RGB32 has no alpha channel, so the same picture goes
// through JPEG and PNG alike. If Qt had no encoder for the format, the array would stay empty,
// which pictures_data() checks by looking at the first bytes.
QByteArray imageBytes(const char *format, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

QByteArray fixture(const char *name)
{
    // TOVI_TEST_DATA has to expand to a string literal, since it is joined to "/" at compile time.
    QFile f(QStringLiteral(TOVI_TEST_DATA "/") + QLatin1StringView(name));
    // QFAIL expands to a plain return, which a function returning a QByteArray cannot use. A
    // missing file therefore ends the whole program instead of failing one test.
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return f.readAll();
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot whose name ends in _data is not a test: it runs before the slot of the same name without
// the suffix and fills the table that QFETCH reads from. The two names have to match exactly for
// that pairing to work.
class tst_RtfReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isRtf_data();
    void isRtf();
    void notRtfThrows();

    void text_data();
    void text();
    void codePages_data();
    void codePages();
    void unicodeEscapes_data();
    void unicodeEscapes();
    void destinations_data();
    void destinations();
    void malformed_data();
    void malformed();

    void charFormats_data();
    void charFormats();
    void baseFormat();
    void associatedProperties_data();
    void associatedProperties();
    void libreOfficeJapaneseFixture();
    void blockFormats_data();
    void blockFormats();

    void pictures_data();
    void pictures();
    void droppedPictures_data();
    void droppedPictures();
    void undrawablePictures_data();
    void undrawablePictures();
    void skippedContent_data();
    void skippedContent();
    void fields_data();
    void fields();
    void hyperlinkAddress_data();
    void hyperlinkAddress();
    void hiddenText_data();
    void hiddenText();
    void lineSpacing_data();
    void lineSpacing();

    void tables_data();
    void tables();
    void tableCellFormats();
    void tableGeometry_data();
    void tableGeometry();
    void tooWideTableBecomesTabs();

    void deepNesting_data();
    void deepNesting();
    void wordJapaneseFixture();
    void replacesContentAndIsNotUndoable();
};

// The signature is the five bytes {\rtf at the very start, in lower case. Anything in front of
// them, even a space or a byte-order mark, makes the data something other than RTF.
void tst_RtfReader::isRtf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("rtf");
    QTest::newRow("rtf1") << QByteArray("{\\rtf1 x}") << true;
    // No version digit is needed: the five bytes alone are enough, while the four of the "cut
    // short" row are not.
    QTest::newRow("bare header") << QByteArray("{\\rtf") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("plain text") << QByteArray("rtf1 hello") << false;
    QTest::newRow("leading space") << QByteArray(" {\\rtf1 x}") << false;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\\rtf1 x}") << false;
    QTest::newRow("upper case") << QByteArray("{\\RTF1 x}") << false;
    QTest::newRow("cut short") << QByteArray("{\\rt") << false;
}

void tst_RtfReader::isRtf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, rtf);
    QCOMPARE(rtf::isRtf(bytes), rtf);
}

// The old text must survive a failed read, so the signature has to be checked before the document
// is cleared. The expected message comes from streamReadFailed() itself, so rewording it there
// does not break this test.
void tst_RtfReader::notRtfThrows()
{
    QTextDocument doc;
    doc.setPlainText(u"keep me"_s);
    try {
        rtf::read("Hello, world", &doc);
        // Reached only if read() returned normally; QFAIL then leaves the function before the
        // check on the old text.
        QFAIL("no error for text that is not RTF");
    } catch (const Error &e) {
        QCOMPARE(e.message(), streamReadFailed().message());
    }
    QCOMPARE(doc.toPlainText(), u"keep me"_s);
}

void tst_RtfReader::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("one paragraph") << QByteArray("{\\rtf1 a}") << u"a"_s;
    // \par ends a paragraph, it does not begin one. One at the very end therefore leaves no empty
    // paragraph behind, and "a\par" reads the same as "a"; a second one ends an empty paragraph
    // and gives "a\n".
    QTest::newRow("final par opens no paragraph") << QByteArray("{\\rtf1 a\\par}") << u"a"_s;
    QTest::newRow("two pars end with an empty paragraph") << QByteArray("{\\rtf1 a\\par\\par}") << u"a\n"_s;
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 a\\par b\\par c}") << u"a\nb\nc"_s;
    QTest::newRow("empty document") << QByteArray("{\\rtf1}") << u""_s;
    QTest::newRow("source line breaks are not text") << QByteArray("{\\rtf1 one\r\ntwo\nthree\\par}") << u"onetwothree"_s;
    // A backslash directly before a line break stands for \par, while the bare line breaks of the
    // row above are only layout of the source.
    QTest::newRow("backslash newline is a paragraph") << QByteArray("{\\rtf1 a\\\nb}") << u"a\nb"_s;
    // One space after a control word belongs to the word. After \b0 there are two, so the first is
    // eaten and the second is the space in "a b".
    QTest::newRow("space after a control word is eaten") << QByteArray("{\\rtf1 \\b a\\b0  b}") << u"a b"_s;
    // \line becomes U+2028, which breaks the line but stays inside the same block, so paragraph
    // formats and block numbers are not affected.
    QTest::newRow("line and tab") << QByteArray("{\\rtf1 a\\line b\\tab c}") << u"a\u2028b\tc"_s;
    // A page break is a property of a block in Qt, so a \page in running text has to split the
    // paragraph. In the next row the paragraph is still empty when \page arrives, and no split is
    // made.
    QTest::newRow("page inside a paragraph splits it") << QByteArray("{\\rtf1 a\\page b}") << u"a\nb"_s;
    QTest::newRow("page before par makes no extra paragraph") << QByteArray("{\\rtf1 a\\par\\page\\par b}") << u"a\n\nb"_s;
    QTest::newRow("sect ends the paragraph") << QByteArray("{\\rtf1 a\\sect b}") << u"a\nb"_s;
    QTest::newRow("sect after par makes no extra paragraph") << QByteArray("{\\rtf1 a\\par\\sect b\\par}") << u"a\nb"_s;
    // \~ is a no-break space and \_ the non-breaking hyphen U+2011. \-, \: and \| leave no
    // character at all, so b and c, g and h, h and i end up next to each other.
    QTest::newRow("control symbols")
        << QByteArray("{\\rtf1 a\\~b\\-c\\_d\\{e\\}f\\\\g\\:h\\|i}") << u"a\u00A0bc\u2011d{e}f\\ghi"_s;
    // The last two words, \ltrmark and \rtlmark, produce nothing, so the full stop follows
    // directly after U+200C.
    QTest::newRow("named characters")
        << QByteArray("{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet"
                      "\\emspace\\enspace\\qmspace\\zwj\\zwnj\\ltrmark\\rtlmark.}")
        << u"\u2014\u2013\u2018\u2019\u201C\u201D\u2022\u2003\u2002\u2005\u200D\u200C."_s;
    // An unknown word disappears with its number, its sign and its one delimiting space: after
    // \foo12 the b follows at once.
    QTest::newRow("unknown control words are ignored") << QByteArray("{\\rtf1 a\\foo12 b\\bar-3 c}") << u"abc"_s;
    QTest::newRow("hidden text is kept") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d}") << u"ahiddenbcd"_s;
    // \chftn takes the next number of a running count, whether the mark is hidden or not.
    QTest::newRow("hidden footnote mark numbers too")
        << QByteArray("{\\rtf1 a{\\v\\chftn}b{\\chftn}}") << u"a1b2"_s;
    // The \chftn inside each skipped footnote must not advance the count; if it did, the mark
    // after b would read 3 instead of 2.
    QTest::newRow("footnote mark numbers, footnote text skipped")
        << QByteArray("{\\rtf1 a{\\super\\chftn}{\\*\\footnote\\chftn note}b{\\super\\chftn}{\\*\\footnote x}}")
        << u"a1b2"_s;
    // The length 13 is given because the literal contains a NUL, at which the constructor taking a
    // bare pointer would stop. The tab is kept as text and the NUL is dropped.
    QTest::newRow("literal tab and NUL") << QByteArray("{\\rtf1 a\tb\0c}", 13) << u"a\tbc"_s;
}

void tst_RtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

// Bytes above 127 are decoded by the code page of the current font: from \cpg if present, else
// from \fcharset, else from the document's own code page, with 1252 when nothing is named. Bytes
// of a pair may arrive as \'xx escapes, as raw bytes or as a mix, so they have to be collected
// before decoding.
void tst_RtfReader::codePages_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    // Six escapes make three characters: 82 b1, 82 cc and 95 b6 are two-byte pairs. Decoding each
    // escape by itself would break every one of them.
    QTest::newRow("shift_jis pairs in a charset 128 font")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 M;}}\\f1 \\'82\\'b1\\'82\\'cc\\'95\\'b6}") << u"この文"_s;
    QTest::newRow("shift_jis under ansicpg932 without a charset")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0 M;}}\\f0 \\'82\\'b1\\'82\\'cc\\'95\\'b6}") << u"この文"_s;
    QTest::newRow("shift_jis under ansicpg932 without a font table")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}") << u"日本"_s;
    // The second byte of a pair may be an ordinary letter. 82 followed by the letter a (61) is the
    // full-width B, and 83 followed by A (41) is the katakana a.
    QTest::newRow("lead byte then a literal trail") << QByteArray("{\\rtf1\\ansicpg932 \\'82a\\'83A}") << u"Ｂア"_s;
    QTest::newRow("vendor row of code page 932") << QByteArray("{\\rtf1\\ansicpg932 \\'87\\'40\\'fb\\'fc}") << u"①髙"_s;
    QTest::newRow("half-width katakana") << QByteArray("{\\rtf1\\ansicpg932 \\'b1\\'b2}") << u"ｱｲ"_s;
    // The second byte of the pair 95 5C is a backslash. The parser has to know it is inside a pair
    // before it looks for control words, or the character is lost and its tail read as markup.
    QTest::newRow("raw shift_jis with a backslash trail")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 M;}}\\f0 \x95\x5C\x8E\xA6\r\n}") << u"表示"_s;
    // The same with braces: 83 7B and 83 7D end in the bytes for { and }, which would open and
    // close groups if taken alone.
    QTest::newRow("raw shift_jis with a brace trail")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 M;}}\\f0 \x83\x7B\x83\x7D}") << u"ボマ"_s;
    // E9 is é in code page 1252 but the first byte of a pair in 932. \fcharset0 must therefore win
    // over the document's \ansicpg932 for this font.
    QTest::newRow("1252 font in a 932 document")
        << QByteArray("{\\rtf1\\ansicpg932{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 M;}}\\f0 caf\\'e9 \\f1 \\'82\\'a0}")
        << u"café あ"_s;
    QTest::newRow("ansi default") << QByteArray("{\\rtf1\\ansi caf\\'e9 \\'85}") << u"café …"_s;
    QTest::newRow("no charset word reads as 1252") << QByteArray("{\\rtf1 \\'e9}") << u"é"_s;
    QTest::newRow("mac roman document") << QByteArray("{\\rtf1\\mac \\'8e\\'d2\\'d3}") << u"é“”"_s;
    QTest::newRow("pc document") << QByteArray("{\\rtf1\\pc \\'82\\'c4}") << u"é─"_s;
    QTest::newRow("charset 204 cyrillic")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset204 C;}}\\f2 \\'cf\\'f0\\'e8}") << u"При"_s;
    QTest::newRow("charset 238 central european")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset238 C;}}\\f2 \\'e8\\'9a}") << u"čš"_s;
    QTest::newRow("charset 134 gbk")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset134 S;}}\\f2 \\'d6\\'d0\\'ce\\'c4}") << u"中文"_s;
    QTest::newRow("charset 136 big5")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset136 M;}}\\f2 \\'a4\\'a4\\'a4\\'e5}") << u"中文"_s;
    QTest::newRow("charset 129 korean")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset129 G;}}\\f2 \\'c7\\'d1}") << u"한"_s;
    QTest::newRow("charset 161 greek")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset161 G;}}\\f2 \\'e1\\'e2}") << u"αβ"_s;
    QTest::newRow("symbol charset as 1252") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset2 Symbol;}}\\f2 \\'b7}") << u"·"_s;
    // E4 is ä under charset 0 and д in code page 1251, so the result shows which of the two words
    // was obeyed.
    QTest::newRow("cpg overrides charset")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset0\\cpg1251 C;}}\\f2 \\'e4}") << u"д"_s;
    QTest::newRow("charset 1 is the document's")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f2\\fcharset1 D;}}\\f2 \\'82\\'a0}") << u"あ"_s;
    // \deff names a font before the table that defines it has been read, so its code page can be
    // looked up only once the text begins.
    QTest::newRow("deff font decodes text without f")
        << QByteArray("{\\rtf1\\ansi\\deff3{\\fonttbl{\\f3\\fcharset128 M;}}\\'82\\'a0}") << u"あ"_s;
    // The same byte E4 is read three times. Bytes collected so far have to be decoded before a
    // font change or a closing brace takes effect, and the brace brings \f0 back for the third.
    QTest::newRow("font switch inside a word")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 C;}}\\f0 \\'e4{\\f1 \\'e4}\\'e4}")
        << u"äдä"_s;
    // A first byte with no partner before \par becomes U+FFFD in the paragraph it stands in. The
    // unassigned pair 85 40 gives one U+FFFD, not two, and the x after it is untouched.
    QTest::newRow("unassigned bytes") << QByteArray("{\\rtf1\\ansicpg932 \\'82\\par \\'85\\'40x}") << u"\uFFFD\n\uFFFDx"_s;
    QTest::newRow("invalid hex escape swallows its digits") << QByteArray("{\\rtf1 x\\u345\\'3?x\\par}") << u"xřx"_s;
    QTest::newRow("invalid hex escape alone") << QByteArray("{\\rtf1 a\\'zzb\\'4}") << u"ab"_s;
}

void tst_RtfReader::codePages()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

void tst_RtfReader::unicodeEscapes_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("uc1 default skips one") << QByteArray("{\\rtf1 \\u12354?b}") << u"あb"_s;
    QTest::newRow("uc0 skips nothing") << QByteArray("{\\rtf1\\uc0 \\u12354 b}") << u"あb"_s;
    QTest::newRow("uc2 skips two hex bytes") << QByteArray("{\\rtf1\\uc2 \\u12354\\'82\\'a0b}") << u"あb"_s;
    // The fallback is one double-byte character written as \'82 and a plain a. That makes two
    // units, so the skipping ends just before b.
    QTest::newRow("uc2 skips a hex and a letter") << QByteArray("{\\rtf1\\ansicpg932\\uc2 \\u65330\\'82ab}") << u"Ｒb"_s;
    QTest::newRow("skip counts literal characters") << QByteArray("{\\rtf1\\uc3 \\u12354abcd}") << u"あd"_s;
    // \'3f and \tab use up the two units. The skipped \tab must not leave a tab character behind.
    QTest::newRow("skip counts a control word") << QByteArray("{\\rtf1\\uc2 \\u12354\\'3f\\tab b}") << u"あb"_s;
    QTest::newRow("skip stops at a group brace") << QByteArray("{\\rtf1\\uc2 {\\u12354}ab}") << u"あab"_s;
    QTest::newRow("skip stops at a closing brace") << QByteArray("{\\rtf1\\uc2 a{\\u12354?}b}") << u"aあb"_s;
    QTest::newRow("uc is scoped to its group") << QByteArray("{\\rtf1 {\\uc2 \\u12354??}\\u12354?x}") << u"ああx"_s;
    QTest::newRow("uc set after u in a group") << QByteArray("{\\rtf1\\ansicpg932\\uc1\\u24180\\'94\\uc2 \\u24180\\'94\\'4e x}")
                                               << u"年年 x"_s;
    // The number is a signed 16-bit value, so 65536 is added to a negative one: -3913 becomes
    // 61623, which is U+F0B7.
    QTest::newRow("negative value") << QByteArray("{\\rtf1 \\u-3913?\\u-197?}") << u"\uF0B7\uFF3B"_s;
    // The view is given its length of 9 since the expected text contains a NUL, where counting the
    // length from the pointer would stop.
    QTest::newRow("control characters and NUL kept")
        << QByteArray("{\\rtf1 a\\u1?b\\u31?c\\u127?d\\u0?e}") << QStringView(u"a\u0001b\u001Fc\u007Fd\u0000e", 9).toString();
    // -10179 is D83D and -8704 is DE00, the two halves of U+1F600. The first half has to be held
    // back until the next escape arrives, past the fallback between them.
    QTest::newRow("surrogate pair") << QByteArray("{\\rtf1 \\u-10179?\\u-8704?x}") << u"😀x"_s;
    QTest::newRow("surrogate pair across uc2 fallbacks")
        << QByteArray("{\\rtf1\\uc2 \\u55357\\'3f\\'3f\\u56832\\'3f\\'3f}") << u"😀"_s;
    // D800 with no second half after it becomes U+FFFD, as does the single second half DC00 in the
    // next row, so no broken surrogate enters the document.
    QTest::newRow("lone high surrogate") << QByteArray("{\\rtf1\\uc0 a\\u-10240 b}") << u"a\uFFFDb"_s;
    QTest::newRow("lone low surrogate") << QByteArray("{\\rtf1\\uc0 a\\u-9216 b}") << u"a\uFFFDb"_s;
    QTest::newRow("long run of escapes") << QByteArray("{\\rtf1\\uc0 " + QByteArray("\\u12354 ").repeated(500) + "}")
                                         << u"あ"_s.repeated(500);
    QTest::newRow("parameter past ten digits clamps") << QByteArray("{\\rtf1 a\\u123456789012345 b}") << u"a"_s;
}

void tst_RtfReader::unicodeEscapes()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

// A group can open with a word naming a destination, and that word decides whether the group's
// text belongs to the document. \* before an unknown word means the whole group may be skipped;
// without it only the word is ignored and the text stays.
void tst_RtfReader::destinations_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown starred destination skipped whole")
        << QByteArray("{\\rtf1 a{\\*\\unknownthing b{c}\\par d}e}") << u"ae"_s;
    // \* counts only as the first thing in a group. Here \b comes before it, so the group is
    // ordinary text.
    QTest::newRow("star inside a group is not a destination")
        << QByteArray("{\\rtf1 {\\b\\*\\cs7 kept}}") << u"kept"_s;
    QTest::newRow("unknown plain destination is text")
        << QByteArray("{\\rtf1 a{\\unknownthing b}c}") << u"abc"_s;
    QTest::newRow("document tables and info skipped")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s1 Heading;}}"
                      "{\\info{\\title T}{\\author A}}{\\*\\generator G;}{\\*\\listtable{\\list{\\listlevel x}}}"
                      "{\\*\\rsidtbl\\rsid1}{\\*\\themedata 0102}{\\*\\latentstyles\\lsdstimax1 x}body}")
        << u"body"_s;
    QTest::newRow("headers and footers skipped")
        << QByteArray("{\\rtf1{\\header h\\par}{\\footerl f\\par}{\\headerr r}text}") << u"text"_s;
    QTest::newRow("field keeps its result")
        << QByteArray("{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{\\ul here}}}.}")
        << u"see here."_s;
    QTest::newRow("field instruction without star")
        << QByteArray("{\\rtf1 {\\field{\\fldinst PAGE}{\\fldrslt 3}}}") << u"3"_s;
    QTest::newRow("upr reads the unicode branch")
        << QByteArray("{\\rtf1\\ansicpg932 {\\upr{\\'82\\'a0ansi}{\\*\\ud{\\u12354?uni}}}}") << u"あuni"_s;
    // The choice applies to a font table as well. Had the first table been used, \f0 would have
    // charset 0 and E4 would come out as ä.
    QTest::newRow("upr around the font table")
        << QByteArray("{\\rtf1\\ansi{\\upr{\\fonttbl{\\f0\\fcharset0 Old;}}{\\*\\ud{\\fonttbl{\\f0\\fcharset204 New;}}}}"
                      "\\f0 \\'e4}")
        << u"д"_s;
    QTest::newRow("object keeps its result")
        << QByteArray("{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result b}}c}") << u"abc"_s;
    // \listtext holds the number as it was displayed, written out for readers without lists, so it
    // is kept as text. The \pard and \plain inside it end with its group.
    QTest::newRow("listtext is the visible number")
        << QByteArray("{\\rtf1 {\\listtext\\pard\\plain 1.\\tab}one\\par{\\listtext 2.\\tab}two}") << u"1.\tone\n2.\ttwo"_s;
    QTest::newRow("pntext kept, pn levels skipped")
        << QByteArray("{\\rtf1 {\\*\\pn\\pnlvlblt{\\pntxtb x}}{\\pntext\\'b7\\tab}item}") << u"·\titem"_s;
    QTest::newRow("shape skipped, its picture alternative read")
        << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn t}{\\sv 1}}{\\shptxt box}}}{\\nonshppict x}b}") << u"ab"_s;
    // Text under \htmlrtf is kept and so is the \par there, which is why "four" starts a new
    // paragraph. Only the \htmltag groups are dropped.
    QTest::newRow("mail from HTML: htmltag skipped, text under htmlrtf kept as LibreOffice keeps it")
        << QByteArray("{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 one{\\*\\htmltag84 <b>}"
                      "\\htmlrtf {\\b\\htmlrtf0 two{\\*\\htmltag92 </b>}\\htmlrtf }\\htmlrtf0 three\\htmlrtf\\par\\htmlrtf0 "
                      "{\\*\\htmltag72 </p>}\\htmlrtf }\\htmlrtf0 four}")
        << u"onetwothree\nfour"_s;
    // The 24 bytes after the one delimiting space run from } through the second brace after
    // IMPORT. The third brace is the first one parsed again and closes the group, leaving b as
    // text. A count off by one would unbalance the braces.
    QTest::newRow("bin data skipped byte-exactly")
        << QByteArray("{\\rtf1 a{\\*\\shprslt\\bin24 }{\\par MUST NOT IMPORT}}}b}") << u"ab"_s;
    // The three bytes skipped are {, } and the backslash, so the b that follows is a letter and
    // not the word \b.
    QTest::newRow("bin outside a picture is dropped") << QByteArray("{\\rtf1 a\\bin3 {}\\b}") << u"ab"_s;
    QTest::newRow("negative bin length") << QByteArray("{\\rtf1 a\\bin-5 b}") << u"ab"_s;
    // A length beyond the end of the data takes all that is left, and the read ends normally with
    // the text before it.
    QTest::newRow("bin longer than the data") << QByteArray("{\\rtf1 a\\bin99999 bc}") << u"a"_s;
    // There is no outer cell here, so the nested row becomes a table at the top level: [x] and not
    // [[x]].
    QTest::newRow("nesttableprops text kept, nonesttables skipped")
        << QByteArray("{\\rtf1 {\\*\\nesttableprops\\trowd\\cellx10 x\\nestcell\\nestrow}{\\nonesttables x}}") << u"\n[x]\n"_s;
}

void tst_RtfReader::destinations()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

// Broken or cut off input raises no error once the signature is right. The reader keeps what it
// has understood up to that point, and the end of the data closes whatever is still open.
void tst_RtfReader::malformed_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing closing braces") << QByteArray("{\\rtf1 a\\par {\\b b") << u"a\nb"_s;
    // The first closing brace already matches the opening one of the document, and nothing after
    // it is looked at.
    QTest::newRow("stray closing brace ends the document") << QByteArray("{\\rtf1 a}}b\\par}") << u"a"_s;
    QTest::newRow("text after the document") << QByteArray("{\\rtf1 a\\par}trailing") << u"a"_s;
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << u"a"_s;
    QTest::newRow("hex cut off at the end") << QByteArray("{\\rtf1 a\\'8") << u"a"_s;
    QTest::newRow("unclosed destination") << QByteArray("{\\rtf1 a{\\*\\foo b") << u"a"_s;
    QTest::newRow("unclosed picture") << QByteArray("{\\rtf1 a{\\pict\\pngblip 8950") << u"a"_s;
    QTest::newRow("unclosed font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 M") << u""_s;
    // A skip count near the top of the int range is still ended by the brace, and d, outside the
    // group, is read normally.
    QTest::newRow("huge uc skips to the brace") << QByteArray("{\\rtf1 {\\uc2147483647 \\u12354 abc}d}") << u"あd"_s;
    // A name of 5000 letters is still one unknown word: none of its letters may spill into the
    // text, and the space after it is eaten as usual.
    QTest::newRow("word past its longest name") << QByteArray("{\\rtf1 \\" + QByteArray(5000, 'a') + " x}") << u"x"_s;
}

void tst_RtfReader::malformed()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

void tst_RtfReader::charFormats_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("format"); // of the text "X"

    // Font names are written in the bytes of the font's own charset, so \fcharset has to be known
    // before the name is decoded. The space between the two halves of a name follows a \'xx escape
    // and is therefore part of the name, and the groups for \panose and \falt must add nothing to
    // it.
    const QByteArray fonts = "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                             "{\\f1\\fmodern\\fcharset128\\fprq1{\\*\\panose 02020609040205080304}"
                             "\\'82\\'6c\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e{\\*\\falt MS Gothic};}"
                             "{\\f2\\fcharset128 \\'82\\'6c\\'82\\'72 \\'82\\'6f\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}";
    // The semicolon right after \colortbl ends an empty entry, number 0, which stands for the
    // automatic colour. Red is then 1 and blue 2.
    const QByteArray colors = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
    auto doc = [&](const QByteArray &body) { return "{\\rtf1\\ansi\\deff0" + fonts + colors + body + "}"; };

    QTest::newRow("deff font without f") << doc("X") << u"Arial - fg=auto"_s;
    QTest::newRow("japanese font name in hex, falt ignored") << doc("\\f1 X") << u"ＭＳ ゴシック - fg=auto"_s;
    QTest::newRow("proportional gothic name") << doc("\\f2 X") << u"ＭＳ Ｐゴシック - fg=auto"_s;
    // The question marks are the fallbacks of the two escapes and must be skipped inside a font
    // name just as in text.
    QTest::newRow("font name in u escapes")
        << QByteArray("{\\rtf1{\\fonttbl{\\f5\\fcharset128 \\u26126?\\u26397?;}}\\f5 X}") << u"明朝 - fg=auto"_s;
    QTest::newRow("font table without entry groups")
        << QByteArray("{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fnil Geneva;}\\f1 X}") << u"Geneva - fg=auto"_s;
    // \f9 replaces the default font although the table has no such entry, so no family is set, not
    // even Arial from \deff0.
    QTest::newRow("font not in the table keeps the base family") << doc("\\f9 X") << u"- - fg=auto"_s;
    // \fs counts half points: 21 is 10.5pt.
    QTest::newRow("half-point size") << doc("\\fs21 X") << u"Arial 10.5pt fg=auto"_s;
    QTest::newRow("whole size") << doc("\\fs48 X") << u"Arial 24pt fg=auto"_s;
    QTest::newRow("bold") << doc("\\b X") << u"Arial - b fg=auto"_s;
    QTest::newRow("bold off") << doc("\\b\\b0 X") << u"Arial - fg=auto"_s;
    QTest::newRow("italic") << doc("\\i X") << u"Arial - i fg=auto"_s;
    QTest::newRow("underline") << doc("\\ul X") << u"Arial - u fg=auto"_s;
    QTest::newRow("double underline") << doc("\\uldb X") << u"Arial - u fg=auto"_s;
    QTest::newRow("word underline") << doc("\\ulw X") << u"Arial - u fg=auto"_s;
    QTest::newRow("wave underline") << doc("\\ulwave X") << u"Arial - u fg=auto"_s;
    QTest::newRow("underline colour is no underline") << doc("\\ulc1 X") << u"Arial - fg=auto"_s;
    QTest::newRow("ulnone") << doc("\\ul\\ulnone X") << u"Arial - fg=auto"_s;
    QTest::newRow("ul0") << doc("\\ul\\ul0 X") << u"Arial - fg=auto"_s;
    QTest::newRow("strike") << doc("\\strike X") << u"Arial - s fg=auto"_s;
    QTest::newRow("strike0") << doc("\\strike\\strike0 X") << u"Arial - fg=auto"_s;
    QTest::newRow("superscript") << doc("\\super X") << u"Arial - sup fg=auto"_s;
    QTest::newRow("subscript") << doc("\\sub X") << u"Arial - sub fg=auto"_s;
    QTest::newRow("nosupersub") << doc("\\super\\nosupersub X") << u"Arial - fg=auto"_s;
    QTest::newRow("up") << doc("\\up6 X") << u"Arial - sup fg=auto"_s;
    QTest::newRow("dn") << doc("\\dn6 X") << u"Arial - sub fg=auto"_s;
    QTest::newRow("up0") << doc("\\up6\\up0 X") << u"Arial - fg=auto"_s;
    QTest::newRow("colour") << doc("\\cf1 X") << u"Arial - fg=#ff0000"_s;
    QTest::newRow("automatic colour") << doc("\\cf1\\cf0 X") << u"Arial - fg=auto"_s;
    QTest::newRow("colour index past the table") << doc("\\cf7 X") << u"Arial - fg=auto"_s;
    // The first entry has components of its own, so number 0 is a real colour here: green 128 is
    // 80 in hex.
    QTest::newRow("cf0 of a table without an automatic entry")
        << QByteArray("{\\rtf1{\\colortbl\\red0\\green128\\blue0;}\\cf0 X}") << u"- - fg=#008000"_s;
    QTest::newRow("colour entry missing components") << QByteArray("{\\rtf1{\\colortbl;\\red255;}\\cf1 X}")
                                                     << u"- - fg=#ff0000"_s;
    QTest::newRow("highlight") << doc("\\highlight2 X") << u"Arial - fg=auto bg=#0000ff"_s;
    QTest::newRow("highlight0") << doc("\\highlight2\\highlight0 X") << u"Arial - fg=auto"_s;
    QTest::newRow("cb") << doc("\\cb1 X") << u"Arial - fg=auto bg=#ff0000"_s;
    QTest::newRow("chcbpat") << doc("\\chcbpat2 X") << u"Arial - fg=auto bg=#0000ff"_s;
    QTest::newRow("everything") << doc("\\f1\\fs28\\b\\i\\ul\\strike\\super\\cf2\\highlight1 X")
                                << u"ＭＳ ゴシック 14pt b i u s sup fg=#0000ff bg=#ff0000"_s;
    // \plain goes back to the \deff font as well as clearing the attributes, hence Arial and not
    // the \f1 set before it.
    QTest::newRow("plain resets") << doc("\\f1\\fs28\\b\\i\\ul\\cf1\\cb2\\plain X") << u"Arial - fg=auto"_s;
    QTest::newRow("closing group restores") << doc("\\b{\\i\\cf1 a}X") << u"Arial - b fg=auto"_s;
    QTest::newRow("formats inside a group") << doc("\\b{\\i\\cf1 X}") << u"Arial - b i fg=#ff0000"_s;
    // The size is limited to 1638pt, so a wild number cannot reach the layout.
    QTest::newRow("size clamps") << doc("\\fs99999999 X") << u"Arial 1638pt fg=auto"_s;
    QTest::newRow("charscalex") << doc("\\charscalex150 X") << u"Arial - x150 fg=auto"_s;
    QTest::newRow("charscalex100 is normal") << doc("\\charscalex150\\charscalex100 X") << u"Arial - fg=auto"_s;
    QTest::newRow("charscalex clamps") << doc("\\charscalex5000 X") << u"Arial - x600 fg=auto"_s;
    // \expnd counts quarter points and the document pixels at 96 per inch: 6 quarters are 1.5pt,
    // which is 2 pixels.
    QTest::newRow("expnd in quarter points") << doc("\\expnd6 X") << u"Arial - sp=2 fg=auto"_s;
    // \expndtw counts twips, twentieths of a point: -15 is -0.75pt, which is -1 pixel.
    QTest::newRow("expndtw in twips") << doc("\\expndtw-15 X") << u"Arial - sp=-1 fg=auto"_s;
    QTest::newRow("expndtw after expnd wins") << doc("\\expnd4\\expndtw30 X") << u"Arial - sp=2 fg=auto"_s;
    QTest::newRow("expnd0 is normal") << doc("\\expnd4\\expnd0 X") << u"Arial - fg=auto"_s;
    QTest::newRow("caps") << doc("\\caps X") << u"Arial - caps fg=auto"_s;
    QTest::newRow("scaps") << doc("\\scaps X") << u"Arial - scaps fg=auto"_s;
    QTest::newRow("caps wins over scaps") << doc("\\scaps\\caps X") << u"Arial - caps fg=auto"_s;
    // \caps0 leaves an explicit mixed case on the text instead of removing the property, so
    // describe() has something to print.
    QTest::newRow("caps0") << doc("\\caps\\caps0 X") << u"Arial - mixed fg=auto"_s;
    QTest::newRow("plain resets letter shapes")
        << doc("\\charscalex80\\expnd4\\caps\\plain X") << u"Arial - fg=auto"_s;
}

void tst_RtfReader::charFormats()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, format);
    QTextDocument doc;
    rtf::read(rtf, &doc);
    // formatOf() gives an empty format when X is missing, and several rows would then fail with a
    // puzzling format or match by chance. Checking the text first rules that out.
    QVERIFY(docText(doc).contains(u'X'));
    QCOMPARE(describe(formatOf(doc, u"X"_s)), format);
}

void tst_RtfReader::baseFormat()
{
    // Text without attributes of its own takes the editor's font; the document's own
    // attributes go on top of it.
    QTextCharFormat base;
    base.setFontFamilies({u"ＭＳ 明朝"_s});
    base.setFontPointSize(10.5);
    base.setFontWeight(QFont::Bold);
    QTextDocument doc;
    // There is no \deff and A has no \f, so A keeps the base family, size and weight. B overrides
    // them one by one; its \b0 has to switch off the weight that came from the base, and 30 half
    // points make 15pt.
    rtf::read("{\\rtf1{\\fonttbl{\\f1 Arial;}}{\\colortbl;\\red9\\green9\\blue9;}A{\\f1\\fs30\\b0\\cf1 B}\\par}", &doc, base);
    QCOMPARE(describe(formatOf(doc, u"A"_s)), u"ＭＳ 明朝 10.5pt b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"B"_s)), u"Arial 15pt fg=#090909"_s);
    // A block has a character format of its own, stored apart from those of its fragments, so it
    // is checked separately.
    QCOMPARE(describe(doc.begin().charFormat()), u"ＭＳ 明朝 10.5pt b fg=auto"_s);
}

// A run can carry different fonts and attributes for different kinds of characters: \loch, \hich
// and \dbch select the kind that the following words apply to, and words such as \af, \afs and \ab
// set the associated values. The reader sorts each character into a kind and splits the run where
// the formats differ, so one group in the source may give several fragments.
void tst_RtfReader::associatedProperties_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("formats"); // "marker=format"

    // Arial, ＭＳ ゴシック and ＭＳ 明朝, named in code page 932 bytes.
    const QByteArray fonts = "{\\fonttbl{\\f1\\fswiss\\fcharset0 Arial;}"
                             "{\\f4\\fmodern\\fcharset128 \\'82\\'6c\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}"
                             "{\\f5\\froman\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}"
                             "{\\f6\\fnil\\fcharset0 Lohit Devanagari;}}";
    const QString gothic = u"ＭＳ ゴシック"_s, mincho = u"ＭＳ 明朝"_s;
    auto doc = [&](const QByteArray &body) { return "{\\rtf1\\ansi\\ansicpg932" + fonts + body + "}"; };

    // The values after \rtlch are for right-to-left text and have no effect. \dbch\af4 and \afs28
    // give the Japanese part its font and 14pt, while \loch\f1 and \fs24 give the Latin part Arial
    // at 12pt.
    QTest::newRow("LibreOffice: one run, Asian font, size and bold after \\dbch")
        << doc("{\\rtlch\\af6\\afs24\\ab \\ltrch\\hich\\af1\\dbch\\af4\\loch\\f1\\fs24\\b\\dbch\\ab\\dbch\\afs28 "
               "\\u26085\\'3f\\u26412\\'3f\\u35486\\'3ftext}")
        << QStringList{u"日本語="_s + gothic + u" 14pt b fg=auto"_s, u"text=Arial 12pt b fg=auto"_s};
    QTest::newRow("LibreOffice: Asian bold and italic only, Latin plain")
        << doc("{\\rtlch\\ab \\ltrch\\hich\\af1\\dbch\\af5\\loch\\f1\\fs20\\dbch\\ab\\dbch\\ai\\dbch\\afs32\\dbch\\aul "
               "\\u26126\\'3f\\u26397\\'3fLatin}")
        << QStringList{u"明朝="_s + mincho + u" 16pt b i u fg=auto"_s, u"Latin=Arial 10pt fg=auto"_s};
    // The first group names its Japanese font with \f4 following \dbch, not with \af4, and that
    // must beat the \af5 set outside. The size, 21 half points, comes from outside the group.
    QTest::newRow("Word: \\f after \\dbch is the font of the Japanese text")
        << doc("\\rtlch\\fcs1 \\af6\\afs22 \\ltrch\\fcs0 \\fs21\\loch\\af1\\hich\\af1\\dbch\\af5"
               "{\\rtlch\\fcs1 \\ab\\af6 \\ltrch\\fcs0 \\b\\loch\\af1\\hich\\af1\\dbch\\f4 \\'93\\'fa\\'96\\'7b}"
               "{\\rtlch\\fcs1 \\af6 \\ltrch\\fcs0 \\hich\\af1\\dbch\\af5\\loch\\f1 Latin}")
        << QStringList{u"日本="_s + gothic + u" 10.5pt b fg=auto"_s, u"Latin=Arial 10.5pt fg=auto"_s};
    QTest::newRow("Word: plain \\f after \\ltrch sets every kind")
        << doc("\\loch\\af1\\hich\\af1\\dbch\\af5{\\rtlch\\fcs1 \\af6 \\ltrch\\fcs0 \\f4\\fs20 \\'93\\'fa X}")
        << QStringList{u"日="_s + gothic + u" 10pt fg=auto"_s, u"X="_s + gothic + u" 10pt fg=auto"_s};
    // The last kind selected outside is \dbch, yet \b and \fs24 inside the group apply to the
    // Latin X too. A selection made before the group began does not narrow them.
    QTest::newRow("Word: size and bold after a selection inherited from outside")
        << doc("\\loch\\af1\\hich\\af1\\dbch\\af4{\\b\\fs24 \\hich\\af1\\dbch\\af4\\loch\\f1 X\\u26085\\'3f}")
        << QStringList{u"X=Arial 12pt b fg=auto"_s, u"日="_s + gothic + u" 12pt b fg=auto"_s};
    // The marker holds a Latin letter, a hiragana, a half-width katakana and an é. It is found
    // only if all four lie in one fragment, so equal formats for every kind must not split the
    // run.
    QTest::newRow("our own writer: every kind the same")
        << doc("\\hich\\af4\\dbch\\af4\\loch\\f4\\fs21\\b X\\uc2\\u12354\\'82\\'a0\\uc1\\u-143\\'b1\\u233?")
        << QStringList{u"Xあｱé="_s + gothic + u" 10.5pt b fg=auto"_s};
    QTest::newRow("half-width katakana, Hangul and Chinese are double-byte text, é high ANSI")
        << doc("\\hich\\af5\\dbch\\af4\\loch\\f1 a\\u-143?\\u-15032?\\u20320?\\u233?")
        << QStringList{u"a=Arial - fg=auto"_s, u"ｱ안你="_s + gothic + u" - fg=auto"_s, u"é="_s + mincho + u" - fg=auto"_s};
    // These quotes occur in Western and Japanese text alike, so the character alone does not
    // settle its kind. After \hich it takes Arial, after \dbch the Gothic font.
    QTest::newRow("a curly quote goes with the kind selected before it")
        << doc("{\\loch\\af9\\dbch\\af4\\hich\\f1 \\u8220\\'81\\'67}{\\loch\\af1\\hich\\af1\\dbch\\f4 \\u8221\\'81\\'68}")
        << QStringList{u"“=Arial - fg=auto"_s, u"”="_s + gothic + u" - fg=auto"_s};
    QTest::newRow("high ANSI byte of a single-byte font is hich text")
        << doc("\\f1\\loch\\af1\\hich\\af1\\dbch\\af4 caf\\'e9")
        << QStringList{u"café=Arial - fg=auto"_s};
    // No \deff is given here, so after \plain there is neither a family nor a size left to report.
    QTest::newRow("plain resets the associated properties")
        << doc("\\dbch\\af4\\ab\\afs40\\plain \\u26085\\'3f") << QStringList{u"日=- - fg=auto"_s};
    QTest::newRow("right-to-left associated properties have no place")
        << doc("\\f1\\rtlch\\af6\\afs40\\ab\\ai \\ltrch \\af5\\ab \\u26085\\'3fX")
        << QStringList{u"日=Arial - fg=auto"_s, u"X=Arial - fg=auto"_s};
    QTest::newRow("closing the group restores the associated properties")
        << doc("\\f1{\\dbch\\af4\\ab\\afs40 \\u26085\\'3f}\\u26412\\'3f")
        << QStringList{u"日="_s + gothic + u" 20pt b fg=auto"_s, u"本=Arial - fg=auto"_s};
    // The bytes before a word are text under the properties before it, those after under the new.
    QTest::newRow("a change between two characters of one group")
        << doc("\\loch\\af1\\hich\\af1\\dbch\\f4 \\'93\\'fa\\ab \\'96\\'7b")
        << QStringList{u"日="_s + gothic + u" - fg=auto"_s, u"本="_s + gothic + u" - b fg=auto"_s};
}

void tst_RtfReader::associatedProperties()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, formats);
    QTextDocument doc;
    rtf::read(body, &doc);
    for (const QString &f : formats) {
        // Only the part before the first = is the marker; the format after it contains more of
        // them, as in "fg=auto". The whole string is compared, so a failure shows which marker it
        // was.
        const QString marker = f.section(u'=', 0, 0);
        QCOMPARE(marker + u'=' + describe(formatOf(doc, marker)), f);
    }
}

void tst_RtfReader::libreOfficeJapaneseFixture()
{
    // Shaped like LibreOffice's output: the Asian font, size, bold and italic of Japanese runs
    // as \dbch associated properties, the Latin ones plain, a run of both in one group.
    QTextDocument doc;
    QCOMPARE(read(fixture("libreoffice-ja.rtf"), &doc), u"日本語text\n明朝plain\nかなmixed"_s);
    // The first line of the file, 日本語text, comes out as two fragments: 14pt Gothic here and 12pt
    // Arial in the next check.
    QCOMPARE(describe(formatOf(doc, u"日本語"_s)), u"ＭＳ ゴシック 14pt b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"text"_s)), u"Arial 12pt b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"明朝"_s)), u"ＭＳ 明朝 16pt i fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"plain"_s)), u"Arial 10pt fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"かな"_s)), u"ＭＳ ゴシック 14pt b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"mixed"_s)), u"Arial 12pt b fg=auto"_s);
}

// Lengths are given in points, a twentieth of the twips in the RTF: \li720 is 36, \fi-360 is -18
// and \ri1440 is 72. blockFormats() turns them into pixels.
void tst_RtfReader::blockFormats_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QList<qreal>>("points"); // left, first line, right, before, after
    QTest::addColumn<bool>("pageBreak");
    using P = QList<qreal>;
    const int left = int(Qt::AlignLeft);
    QTest::newRow("default") << QByteArray("{\\rtf1 a}") << 0 << left << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("qc") << QByteArray("{\\rtf1 \\qc a}") << 0 << int(Qt::AlignHCenter) << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("qr") << QByteArray("{\\rtf1 \\qr a}") << 0 << int(Qt::AlignRight) << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("qj") << QByteArray("{\\rtf1 \\qj a}") << 0 << int(Qt::AlignJustify) << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("ql after qc") << QByteArray("{\\rtf1 \\qc\\ql a}") << 0 << left << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("indents") << QByteArray("{\\rtf1 \\li720\\fi-360\\ri1440 a}") << 0 << left << P{36, -18, 72, 0, 0}
                             << false;
    QTest::newRow("lin and rin") << QByteArray("{\\rtf1 \\lin210\\rin105 a}") << 0 << left << P{10.5, 0, 5.25, 0, 0}
                                 << false;
    QTest::newRow("spacing") << QByteArray("{\\rtf1 \\sb240\\sa120 a}") << 0 << left << P{0, 0, 0, 12, 6} << false;
    // The paragraph takes the properties in force when its \par is reached, so words that come
    // after its text still count.
    QTest::newRow("format at par applies") << QByteArray("{\\rtf1 a\\qc\\li200\\par b}") << 0 << int(Qt::AlignHCenter)
                                           << P{10, 0, 0, 0, 0} << false;
    QTest::newRow("properties carry to the next paragraph")
        << QByteArray("{\\rtf1 \\qr a\\par b}") << 1 << int(Qt::AlignRight) << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("pard resets") << QByteArray("{\\rtf1 \\qc\\li720 a\\par\\pard b}") << 1 << left << P{0, 0, 0, 0, 0}
                                 << false;
    QTest::newRow("group restores paragraph properties")
        << QByteArray("{\\rtf1 {\\qc a\\par}b}") << 1 << left << P{0, 0, 0, 0, 0} << false;
    // The break is stored on the paragraph after \page, and the row "no page break before" checks
    // the other half: the first block stays without one.
    QTest::newRow("page break on the next paragraph")
        << QByteArray("{\\rtf1 a\\page b}") << 1 << left << P{0, 0, 0, 0, 0} << true;
    QTest::newRow("no page break before") << QByteArray("{\\rtf1 a\\page b}") << 0 << left << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("pagebb") << QByteArray("{\\rtf1 a\\par\\pagebb b}") << 1 << left << P{0, 0, 0, 0, 0} << true;
    // Block 0 is the empty one Qt keeps before the table, block 1 is the cell, and b is block 2.
    QTest::newRow("pagebb after a table")
        << QByteArray("{\\rtf1 \\intbl a\\cell\\row\\pard\\pagebb b}") << 2 << left << P{0, 0, 0, 0, 0} << true;
    // Nothing follows the table in the source, but Qt has a block there all the same. It takes the
    // paragraph properties in force at the end.
    QTest::newRow("format of the paragraph after a last table")
        << QByteArray("{\\rtf1 \\intbl a\\cell\\row\\pard\\qc\\li200}") << 2 << int(Qt::AlignHCenter) << P{10, 0, 0, 0, 0}
        << false;
    // The break has to be remembered across the \pard between \page and b, although \pard resets
    // the paragraph properties.
    QTest::newRow("page after a table") << QByteArray("{\\rtf1 \\intbl a\\cell\\row\\page\\pard b}") << 2 << left
                                        << P{0, 0, 0, 0, 0} << true;
}

void tst_RtfReader::blockFormats()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, block);
    QFETCH(int, alignment);
    QFETCH(QList<qreal>, points);
    QFETCH(bool, pageBreak);
    QTextDocument doc;
    rtf::read(rtf, &doc);
    // Block numbers run through the whole document, table cells included.
    const QTextBlockFormat f = doc.findBlockByNumber(block).blockFormat();
    // alignment() reports left when none has been set, so the rows expecting left do not tell
    // whether the reader stored it.
    QCOMPARE(int(f.alignment()), alignment);
    // A point is 1/72 inch and a pixel 1/96, so 36 points are expected as 48 pixels.
    const qreal px = 4.0 / 3.0;
    QCOMPARE(f.leftMargin(), points[0] * px);
    QCOMPARE(f.textIndent(), points[1] * px);
    QCOMPARE(f.rightMargin(), points[2] * px);
    QCOMPARE(f.topMargin(), points[3] * px);
    QCOMPARE(f.bottomMargin(), points[4] * px);
    QCOMPARE(f.pageBreakPolicy() == QTextFormat::PageBreak_AlwaysBefore, pageBreak);
}

void tst_RtfReader::pictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("text");

    // The same bytes are written into the RTF and expected back from the document, so the
    // encoder's exact output does not matter.
    const QByteArray png = imageBytes("PNG", {4, 3});
    const QByteArray jpeg = imageBytes("JPEG", {8, 6});
    // Makes sure the encoders delivered real files: a PNG starts with 89 and the letters PNG, a
    // JPEG with FF D8.
    QVERIFY(png.startsWith("\x89PNG") && jpeg.startsWith("\xFF\xD8"));
    auto hexLines = [](const QByteArray &b) {
        // As Word writes it: lines of 128 digits.
        QByteArray hex = b.toHex(), out;
        // 128 digits are 64 bytes, so the line breaks fall between whole bytes; the reader has to
        // pass over them.
        for (qsizetype i = 0; i < hex.size(); i += 128) out += hex.mid(i, 128) + "\r\n";
        return out;
    };
    auto doc = [](const QByteArray &pict) { return "{\\rtf1 a{\\pict" + pict + "}b}"; };
    // Goal sizes are in twips, 15 to the pixel: 1500 by 1125 is 100 by 75. The \picprop group
    // inside the picture must add nothing to its data.
    QTest::newRow("png in hex with goal size")
        << doc("{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\picw100\\pich75\\picwgoal1500\\pichgoal1125\\pngblip\r\n" + hexLines(png))
        << png << u"tovi-image:1.png"_s << QSizeF(100, 75) << u"a[img]b"_s;
    // After \bin comes the length, one space and then the raw file. The goal of 300 by 150 twips
    // gives 20 by 10 pixels although the image itself measures 4 by 3.
    QTest::newRow("png in bin") << doc("\\pngblip\\picwgoal300\\pichgoal150\\bin" + QByteArray::number(png.size()) + " " + png)
                                << png << u"tovi-image:1.png"_s << QSizeF(20, 10) << u"a[img]b"_s;
    // Image readers stop at the PNG's end, so bytes after it may be anything: here the
    // characters that would end or open a group if \bin data were parsed.
    const QByteArray tail = png + "}}\\par{\\'41\\";
    QTest::newRow("png in bin with braces and backslashes")
        << doc("\\pngblip\\bin" + QByteArray::number(tail.size()) + " " + tail) << tail << u"tovi-image:1.png"_s
        << QSizeF(4, 3) << u"a[img]b"_s;
    QTest::newRow("unclosed picture at the end") << QByteArray("{\\rtf1 a{\\pict\\pngblip " + png.toHex()) << png
                                                 << u"tovi-image:1.png"_s << QSizeF(4, 3) << u"a[img]"_s;
    // The percentages are applied to the goal size: 1500 twips are 100 pixels, at 50 and 200
    // percent 50 by 200.
    QTest::newRow("scaled") << doc("\\picscalex50\\picscaley200\\picwgoal1500\\pichgoal1500\\pngblip " + png.toHex())
                            << png << u"tovi-image:1.png"_s << QSizeF(50, 200) << u"a[img]b"_s;
    QTest::newRow("no goal takes the image's size") << doc("\\pngblip " + png.toHex()) << png << u"tovi-image:1.png"_s
                                                    << QSizeF(4, 3) << u"a[img]b"_s;
    // Without a goal the percentages apply to the image's own 4 by 3 pixels, giving 8 by 1.5; the
    // fraction is kept.
    QTest::newRow("scale of the image's size") << doc("\\picscalex200\\picscaley50\\pngblip " + png.toHex()) << png
                                               << u"tovi-image:1.png"_s << QSizeF(8, 1.5) << u"a[img]b"_s;
    QTest::newRow("jpeg") << doc("\\jpegblip\\picwgoal150\\pichgoal90 " + jpeg.toHex()) << jpeg
                          << u"tovi-image:1.jpg"_s << QSizeF(10, 6) << u"a[img]b"_s;
    // Every 0 digit gets a space before and a tab after it, and an extra A is added at the end.
    // Blanks inside the data are passed over and the single last digit makes no byte, so the
    // result equals the original file.
    QTest::newRow("upper-case hex with spaces and an odd nibble")
        << doc("\\pngblip " + png.toHex().toUpper().replace("0", " 0\t") + "A") << png << u"tovi-image:1.png"_s
        << QSizeF(4, 3) << u"a[img]b"_s;
    QTest::newRow("shppict read, nonshppict skipped")
        << QByteArray("{\\rtf1 a{\\*\\shppict{\\pict\\pngblip " + png.toHex() + "}}{\\nonshppict{\\pict\\wmetafile8 0100}}b}")
        << png << u"tovi-image:1.png"_s << QSizeF(4, 3) << u"a[img]b"_s;
    QTest::newRow("object result picture")
        << QByteArray("{\\rtf1 a{\\object{\\*\\objdata 01}{\\result{\\pict\\pngblip " + png.toHex() + "}}}b}") << png
        << u"tovi-image:1.png"_s << QSizeF(4, 3) << u"a[img]b"_s;
}

void tst_RtfReader::pictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, url);
    QFETCH(QSizeF, size);
    QFETCH(QString, text);
    QTextDocument doc;
    QCOMPARE(read(rtf, &doc), text);
    QTextBlock block = doc.begin();
    QTextImageFormat image;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) image = it.fragment().charFormat().toImageFormat();
    QCOMPARE(image.name(), url);
    QCOMPARE(QSizeF(image.width(), image.height()), size);
    // The document holds the encoded file exactly as it was read, not a decoded image; the lines
    // after this decode it to show that it still works.
    QCOMPARE(doc.resource(QTextDocument::ImageResource, QUrl(url)).toByteArray(), bytes);
    QImage shown;
    QVERIFY(shown.loadFromData(doc.resource(QTextDocument::ImageResource, QUrl(url)).toByteArray()));
    QVERIFY(!shown.isNull());
}

// These pictures vanish from the text without a placeholder: no word tells their kind, there are
// no bytes, or the bytes do not begin like the kind claimed. Compare undrawablePictures(), where
// the data is worth keeping.
void tst_RtfReader::droppedPictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("no kind") << QByteArray("{\\rtf1 a{\\pict\\picw10\\pich10 010009000003}b\\par c}") << u"ab\nc"_s;
    QTest::newRow("wmf without bytes") << QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\picwgoal100\\pichgoal100}b}") << u"ab"_s;
    // The bytes lack the PNG signature. The cut PNG further down still has it, and is kept for
    // that reason.
    QTest::newRow("png claim with other bytes") << QByteArray("{\\rtf1 a{\\pict\\pngblip 0102030405}b}") << u"ab"_s;
    QTest::newRow("empty picture") << QByteArray("{\\rtf1 a{\\pict\\pngblip}b}") << u"ab"_s;
}

void tst_RtfReader::droppedPictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

// The header column lists the words describing the picture in the order of the source, and the
// bytes column its data in binary. How \picw and \pich are turned into pixels depends on the kind
// of picture.
void tst_RtfReader::undrawablePictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSizeF>("size");
    auto doc = [](const QByteArray &pict) { return "{\\rtf1 a{\\pict" + pict + "}b}"; };
    // Where a goal is given it decides the size and \picw and \pich do not: 1200 and 750 twips are
    // 80 by 50 pixels.
    QTest::newRow("wmf at its goal size")
        << doc("\\wmetafile8\\picw2117\\pich1323\\picwgoal1200\\pichgoal750 0100090000")
        << QByteArray("\\wmetafile8\\picw2117\\pich1323\\picwgoal1200\\pichgoal750") << QByteArray("\x01\x00\x09\x00\x00", 5)
        << QSizeF(80, 50);
    // Without a goal, \picw of a metafile counts hundredths of a millimetre: 2540 is one inch, or
    // 96 pixels.
    QTest::newRow("emf sized in hundredths of a millimetre") << doc("\\emfblip\\picw2540\\pich1270 01000000")
                                                             << QByteArray("\\emfblip\\picw2540\\pich1270")
                                                             << QByteArray("\x01\x00\x00\x00", 4) << QSizeF(96, 48);
    // For a bitmap \picw counts pixels: 40 at 50 percent is 20, and 30 at 200 percent is 60.
    QTest::newRow("dib sized in pixels and scaled")
        << doc("\\dibitmap0\\picw40\\pich30\\picscalex50\\picscaley200\\picbmp\\picbpp24\\wbmwidthbytes120 2800")
        << QByteArray("\\dibitmap0\\picw40\\pich30\\picscalex50\\picscaley200\\picbmp\\picbpp24\\wbmwidthbytes120")
        << QByteArray("\x28\x00", 2) << QSizeF(20, 60);
    // With no size of any kind the placeholder is 32 by 32.
    QTest::newRow("mac pict without a size") << doc("\\macpict ABCD") << QByteArray("\\macpict") << QByteArray("\xAB\xCD")
                                             << QSizeF(32, 32);
    QTest::newRow("wmf in bin with braces")
        << doc("\\wmetafile8\\picwgoal150\\pichgoal300\\bin6 }{\\b}}") << QByteArray("\\wmetafile8\\picwgoal150\\pichgoal300")
        << QByteArray("}{\\b}}") << QSizeF(10, 20);
    // The digits 0f in the \blipuid group look like picture data but must not be added to it; the
    // data is the 01 after the group.
    QTest::newRow("unknown words and groups are not kept")
        << doc("{\\*\\picprop{\\sp{\\sn a}{\\sv 1}}}\\wmetafile8\\picwgoal150\\pichgoal150\\blipupi96{\\*\\blipuid 0f}01")
        << QByteArray("\\wmetafile8\\picwgoal150\\pichgoal150") << QByteArray("\x01") << QSizeF(10, 10);
    // The kind has to outlive the small group it stands in, unlike a format, which would be undone
    // at the closing brace.
    QTest::newRow("kind word in a group of its own")
        << doc("{\\wmetafile8}\\picwgoal150\\pichgoal300 01") << QByteArray("\\wmetafile8\\picwgoal150\\pichgoal300")
        << QByteArray("\x01") << QSizeF(10, 20);
    // Twenty bytes keep the 8-byte signature but stop inside the first chunk, so the data is
    // recognisably a PNG that no decoder can draw.
    const QByteArray cutPng = imageBytes("PNG", {4, 3}).left(20);
    QTest::newRow("cut png") << doc("\\pngblip\\picwgoal150\\pichgoal150 " + cutPng.toHex())
                             << QByteArray("\\pngblip\\picwgoal150\\pichgoal150") << cutPng << QSizeF(10, 10);
    const QByteArray brokenJpeg = imageBytes("JPEG", {8, 6}).left(4) + QByteArray(40, '\x55');
    QTest::newRow("broken jpeg, kind in a group") << doc("{\\jpegblip}\\picw8\\pich6 " + brokenJpeg.toHex())
                                                  << QByteArray("\\jpegblip\\picw8\\pich6") << brokenJpeg << QSizeF(8, 6);
    // Only the displayed size is limited. The header keeps the number as written, so nothing is
    // lost for writing the picture out again.
    QTest::newRow("huge goal clamps") << doc("\\wmetafile8\\picwgoal999999999\\pichgoal150 01")
                                      << QByteArray("\\wmetafile8\\picwgoal999999999\\pichgoal150") << QByteArray("\x01")
                                      << QSizeF(20000, 10);
}

void tst_RtfReader::undrawablePictures()
{
    // Kept as read, for the writer, and shown as a framed placeholder of the picture's size.
    QFETCH(QByteArray, rtf);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, bytes);
    QFETCH(QSizeF, size);
    QTextDocument doc;
    QCOMPARE(read(rtf, &doc), u"a[img]b"_s);
    const QTextImageFormat image = formatOf(doc, QString(QChar::ObjectReplacementCharacter)).toImageFormat();
    QCOMPARE(image.property(rtf::PictureHeader).toByteArray(), header);
    QCOMPARE(image.property(rtf::PictureData).toByteArray(), bytes);
    QCOMPARE(QSizeF(image.width(), image.height()), size);
    // The resource here is a QImage drawn by the reader, where pictures() finds the file's own
    // bytes. The undrawable data is kept in the format's properties instead.
    const QImage shown = doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
    QVERIFY(!shown.isNull());
    // Drawn at its size up to 1024 pixels a side, then scaled by the document.
    const qreal scale = qMin(1.0, 1024 / qMax(size.width(), size.height()));
    // For the clamped 20000 by 10 picture the scale is 0.0512, which gives 1024 by 0.512, rounded
    // to 1. The lower limit of 1 keeps a thin picture from rounding to an image of no height.
    QCOMPARE(shown.size(), QSize(qMax(1, qRound(size.width() * scale)), qMax(1, qRound(size.height() * scale))));
    // The corner pixel belongs to the frame, so this shows the placeholder was drawn and not
    // merely allocated.
    QCOMPARE(shown.pixelColor(0, 0), QColor(0x80, 0x80, 0x80));
}

// The list names the kinds of content that could not be brought into the document. It covers what
// a user would miss, so tables of fonts, generator notes and empty headers are not reported.
void tst_RtfReader::skippedContent_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("skipped");
    const QByteArray png = imageBytes("PNG", {2, 2}).toHex();
    QTest::newRow("nothing") << QByteArray("{\\rtf1{\\fonttbl{\\f0 A;}}{\\*\\generator x;}a\\par}") << QStringList();
    // A header made of nothing but empty paragraphs is no loss. Only text in it gets it reported.
    QTest::newRow("empty header and footer")
        << QByteArray("{\\rtf1{\\header\\pard\\plain \\par}{\\footerr {\\par }}a}") << QStringList();
    QTest::newRow("shape") << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 255}}}}b}")
                           << QStringList{u"図形"_s};
    // Text inside a shape changes the entry from shape to text box, and the old drawing object in
    // the next row is treated alike.
    QTest::newRow("text box") << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt box\\par}}}b}")
                              << QStringList{u"テキストボックス"_s};
    QTest::newRow("old drawing object with text")
        << QByteArray("{\\rtf1 {\\*\\do\\dobxcolumn\\dptxbx{\\dptxbxtext x}}a}") << QStringList{u"テキストボックス"_s};
    // The object itself is reported although its picture stays in the document, since the picture
    // is only an image of it.
    QTest::newRow("object, its picture kept")
        << QByteArray("{\\rtf1 a{\\object\\objemb{\\*\\objdata 01}{\\result{\\pict\\pngblip " + png + "}}}b}")
        << QStringList{u"オブジェクト"_s};
    QTest::newRow("header, footer, footnote and comment with text")
        << QByteArray("{\\rtf1{\\headerl H}{\\footer F}a{\\*\\footnote\\chftn n}{\\*\\atnid x}{\\*\\annotation c}}")
        << QStringList{u"ヘッダー"_s, u"フッター"_s, u"脚注"_s, u"コメント"_s};
    // The shape group at the end adds no second entry. The header counts as having text although
    // its only character is written as an escape.
    QTest::newRow("each kind once, in the order met")
        << QByteArray("{\\rtf1 {\\shp{\\*\\shpinst}}{\\object{\\*\\objdata 01}}{\\shpgrp{\\shp}}{\\header \\u12354?}}")
        << QStringList{u"図形"_s, u"オブジェクト"_s, u"ヘッダー"_s};
    // The metafile is kept as a placeholder with its data, and \nonshppict merely repeats the
    // picture before it, so neither is a loss.
    QTest::newRow("picture alternatives are no loss")
        << QByteArray("{\\rtf1 {\\*\\shppict{\\pict\\pngblip " + png + "}}{\\nonshppict{\\pict\\wmetafile8 01}}"
                      "{\\pict\\emfblip 01}{\\*\\picprop x}}")
        << QStringList();
}

void tst_RtfReader::skippedContent()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, skipped);
    QTextDocument doc;
    QCOMPARE(rtf::read(rtf, &doc).skipped, skipped);
}

// A field's instruction is stored on the characters of its result. It can be kept only where there
// is such a run within one paragraph; otherwise the text stays and the field is named in the
// skipped list.
void tst_RtfReader::fields_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QStringList>("skipped");
    const QStringList none;
    const QStringList lost{u"フィールド"_s};
    // The instruction keeps the space after the closing quote, which is why two spaces stand
    // before the arrow. The \datafield group inside the instruction must not become part of it.
    QTest::newRow("hyperlink as Word writes it: an anchor with its address")
        << QByteArray("{\\rtf1 a{\\field{\\*\\fldinst {\\insrsid1 HYPERLINK \"http://example.com/x\" }{\\*\\datafield 00d0c9}}"
                      "{\\fldrslt {\\cs15\\ul\\cf1 link}}}b}")
        << u"alinkb"_s << u"[link] #1 HYPERLINK \"http://example.com/x\"  -> http://example.com/x"_s << none;
    QTest::newRow("hyperlink as LibreOffice writes it")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://a.example/\"}{\\fldrslt \\uc2\\u12522\\'83\\'8a\\u12531\\'83\\'93}}}")
        << u"リン"_s << u"[リン] #1 HYPERLINK \"https://a.example/\" -> https://a.example/"_s << none;
    QTest::newRow("hyperlink to a bookmark, with a tip")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\\\l \"_Toc1\" \\\\o \"tip\"}{\\fldrslt here}}}")
        << u"here"_s << u"[here] #1 HYPERLINK \\l \"_Toc1\" \\o \"tip\" -> #_Toc1"_s << none;
    QTest::newRow("a page number field keeps its instruction")
        << QByteArray("{\\rtf1 p.{\\field{\\*\\fldinst PAGE}{\\fldrslt {\\b 3}}} end}") << u"p.3 end"_s
        << u"[3] #1 PAGE"_s << none;
    // A ruby's field becomes the ruby of its base (tst_rtfannotations), no field of its own.
    QTest::newRow("ruby field, its instruction in Shift_JIS bytes: the base, no field")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932 {\\field{\\*\\fldinst EQ \\\\* jc2 \\\\o\\\\ad(\\\\s\\\\up 9(\\'82\\'a9\\'82\\'f1),"
                      "\\'8a\\'bf)}{\\fldrslt \\'8a\\'bf}}}")
        << u"漢"_s << QString() << none;
    // Both runs have the same instruction and touch each other. The differing field number keeps
    // Qt from joining them into one fragment and tells the two fields apart.
    QTest::newRow("two fields with one instruction stay apart")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst SEQ n}{\\fldrslt 1}}{\\field{\\*\\fldinst SEQ n}{\\fldrslt 2}}}")
        << u"12"_s << u"[1] #1 SEQ n; [2] #2 SEQ n"_s << none;
    // The picture and the x are two fragments but one field, so both carry number 1.
    QTest::newRow("a picture in a hyperlink's result")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt {\\pict\\wmetafile8 01}x}}}")
        << u"[img]x"_s << u"[[img]] #1 HYPERLINK \"u\" -> u; [x] #1 HYPERLINK \"u\" -> u"_s << none;
    // With an empty result there is no character the instruction could be attached to.
    QTest::newRow("an empty result holds no instruction: said")
        << QByteArray("{\\rtf1 a{\\field{\\*\\fldinst EQ \\\\f(1,2)}{\\fldrslt }}b}") << u"ab"_s << QString() << lost;
    QTest::newRow("no result at all: said")
        << QByteArray("{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"u\"}}b}") << u"ab"_s << QString() << lost;
    QTest::newRow("a result over two paragraphs keeps its text, not the field: said")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst TOC \\\\o}{\\fldrslt one\\par two}}}") << u"one\ntwo"_s << QString()
        << lost;
    // The inner field is number 2 because the outer one was counted first, even though the outer
    // one is given up.
    QTest::newRow("a field in a result: the inner kept, the outer said")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt a{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}b}}}")
        << u"a1b"_s << u"[1] #2 PAGE"_s << lost;
    QTest::newRow("a field in an instruction: said")
        << QByteArray("{\\rtf1 {\\field{\\*\\fldinst IF {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} = 1 \"x\"}{\\fldrslt x}}}")
        << u"x"_s << QString() << lost;
    // The instruction is blank, so giving it up loses nothing and nothing is reported.
    QTest::newRow("an empty field is no loss")
        << QByteArray("{\\rtf1 a{\\field{\\*\\fldinst  }{\\fldrslt }}b}") << u"ab"_s << QString() << none;
    QTest::newRow("fldinst outside a field is skipped")
        << QByteArray("{\\rtf1 a{\\*\\fldinst PAGE}b}") << u"ab"_s << QString() << none;
}

void tst_RtfReader::fields()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(QString, fields);
    QFETCH(QStringList, skipped);
    QTextDocument doc;
    const rtf::ReadResult result = rtf::read(rtf, &doc);
    QCOMPARE(docText(doc), text);
    QCOMPARE(fieldRuns(doc), fields);
    QCOMPARE(result.skipped, skipped);
}

void tst_RtfReader::hyperlinkAddress_data()
{
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("address"); // "-": no hyperlink
    // The instruction may be surrounded by spaces, as in this row, and they do not become part of
    // the address.
    QTest::newRow("quoted") << u" HYPERLINK \"http://x/\" "_s << u"http://x/"_s;
    QTest::newRow("lower case, unquoted") << u"hyperlink http://x/"_s << u"http://x/"_s;
    // Inside the quotes a doubled backslash stands for one and \" for a quote that does not end
    // the address.
    QTest::newRow("escaped backslashes and quotes") << uR"(HYPERLINK "C:\\d\\a \"b\".doc")"_s << uR"(C:\d\a "b".doc)"_s;
    QTest::newRow("bookmark in the same file") << uR"(HYPERLINK \l "_Ref")"_s << u"#_Ref"_s;
    QTest::newRow("address and bookmark") << uR"(HYPERLINK "f.doc" \l "s")"_s << u"f.doc#s"_s;
    // \o and \t each take an argument. It has to be passed over together with its switch, or "tip"
    // would be taken for the address.
    QTest::newRow("switches with arguments before the address") << uR"(HYPERLINK \o "tip" \t "_blank" "u")"_s << u"u"_s;
    QTest::newRow("another field") << u"PAGE"_s << u"-"_s;
    QTest::newRow("no address") << u"HYPERLINK"_s << u"-"_s;
    // The field name must match as a whole word, not just as a beginning.
    QTest::newRow("a word that starts like it") << u"HYPERLINKS \"u\""_s << u"-"_s;
}

void tst_RtfReader::hyperlinkAddress()
{
    QFETCH(QString, instruction);
    QFETCH(QString, address);
    // An empty optional means the instruction is no hyperlink with an address, and "-" stands for
    // it in the table.
    QCOMPARE(rtf::hyperlinkAddress(instruction).value_or(u"-"_s), address);
}

// Hidden text stays visible in the document, marked by a property and a grey dotted underline.
// Text that is also underlined keeps its solid line in grey, so the real underline can still be
// told from the marking, whichever of the two words came first.
void tst_RtfReader::hiddenText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("underline"); // of the text "X"
    QTest::addColumn<QString>("underlineColor");
    const int none = QTextCharFormat::NoUnderline;
    QTest::newRow("hidden: grey dotted marking") << QByteArray("{\\rtf1 a{\\v X}b}") << true
                                                 << int(QTextCharFormat::DotLine) << u"#909090"_s;
    QTest::newRow("hidden and underlined: a grey real underline")
        << QByteArray("{\\rtf1 {\\v\\ul X}}") << true << int(QTextCharFormat::SingleUnderline) << u"#909090"_s;
    QTest::newRow("underline set after v") << QByteArray("{\\rtf1 {\\ul\\v X}}") << true
                                           << int(QTextCharFormat::SingleUnderline) << u"#909090"_s;
    QTest::newRow("v0 ends it") << QByteArray("{\\rtf1 {\\v a\\v0 X}}") << false << none << u"-"_s;
    QTest::newRow("plain ends it") << QByteArray("{\\rtf1 \\v a\\plain X}") << false << none << u"-"_s;
    QTest::newRow("the group ends it") << QByteArray("{\\rtf1 {\\v a}X}") << false << none << u"-"_s;
    QTest::newRow("hidden in a table cell") << QByteArray("{\\rtf1 \\intbl{\\v X}\\cell\\row}") << true
                                            << int(QTextCharFormat::DotLine) << u"#909090"_s;
}

void tst_RtfReader::hiddenText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, hidden);
    QFETCH(int, underline);
    QFETCH(QString, underlineColor);
    QTextDocument doc;
    rtf::read(rtf, &doc);
    const QTextCharFormat f = formatOf(doc, u"X"_s);
    QVERIFY(f.isValid());
    QCOMPARE(f.boolProperty(rtf::HiddenText), hidden);
    QCOMPARE(int(f.underlineStyle()), underline);
    // A colour that is not set shows as "-", so the rows where hiding has ended also check that
    // the grey was removed.
    QCOMPARE(f.hasProperty(QTextFormat::TextUnderlineColor) ? f.underlineColor().name() : u"-"_s, underlineColor);
}

// \sl has three meanings. With \slmult1 it counts 240ths of a line, otherwise a positive value is
// a minimum height and a negative one an exact height, both in twips.
void tst_RtfReader::lineSpacing_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("type");
    QTest::addColumn<qreal>("height");
    const int single = QTextBlockFormat::SingleHeight, proportional = QTextBlockFormat::ProportionalHeight;
    const int fixed = QTextBlockFormat::FixedHeight, minimum = QTextBlockFormat::MinimumHeight;
    QTest::newRow("none") << QByteArray("{\\rtf1 a}") << 0 << single << 0.0;
    QTest::newRow("sl240 slmult1 is single spacing in percent") << QByteArray("{\\rtf1 \\sl240\\slmult1 a}") << 0
                                                                << proportional << 100.0;
    QTest::newRow("one and a half lines") << QByteArray("{\\rtf1 \\sl360\\slmult1 a}") << 0 << proportional << 150.0;
    // 276 divided by 240 is 1.15, or 115 percent.
    QTest::newRow("Word's 1.15") << QByteArray("{\\rtf1 \\sl276\\slmult1 a}") << 0 << proportional << 115.0;
    // 300 twips are 15 points, which is 20 pixels; the -360 below is 18 points, or 24 pixels.
    QTest::newRow("positive sl is at least") << QByteArray("{\\rtf1 \\sl300 a}") << 0 << minimum << 20.0;
    QTest::newRow("positive sl with slmult0") << QByteArray("{\\rtf1 \\sl300\\slmult0 a}") << 0 << minimum << 20.0;
    QTest::newRow("negative sl is exactly") << QByteArray("{\\rtf1 \\sl-360\\slmult0 a}") << 0 << fixed << 24.0;
    QTest::newRow("negative sl ignores slmult") << QByteArray("{\\rtf1 \\sl-360\\slmult1 a}") << 0 << fixed << 24.0;
    QTest::newRow("sl0 is single") << QByteArray("{\\rtf1 \\sl0\\slmult1 a}") << 0 << single << 0.0;
    QTest::newRow("carries to the next paragraph") << QByteArray("{\\rtf1 \\sl-300 a\\par b}") << 1 << fixed << 20.0;
    QTest::newRow("pard resets") << QByteArray("{\\rtf1 \\sl360\\slmult1 a\\par\\pard b}") << 1 << single << 0.0;
}

void tst_RtfReader::lineSpacing()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, block);
    QFETCH(int, type);
    QFETCH(qreal, height);
    QTextDocument doc;
    rtf::read(rtf, &doc);
    const QTextBlockFormat f = doc.findBlockByNumber(block).blockFormat();
    QCOMPARE(f.lineHeightType(), type);
    QCOMPARE(f.lineHeight(), height);
}

// Expected texts use the notation of tableText(): brackets for a row, bars between cells, slashes
// between the paragraphs of one cell. The line breaks around a table come from the blocks Qt keeps
// before and after it.
void tst_RtfReader::tables_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("2x2 after a paragraph")
        << QByteArray("{\\rtf1 top\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
                      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl c\\cell d\\cell\\row\\pard after\\par}")
        << u"top\n[a|b][c|d]\nafter"_s;
    QTest::newRow("table first: Qt keeps a block before it")
        << QByteArray("{\\rtf1\\trowd\\cellx1000\\intbl a\\cell\\row\\pard\\par}") << u"\n[a]\n"_s;
    // The cells arrive before the row's definition, and the definition sits in a group of its own.
    // The row therefore has to be gathered first and built when it is complete.
    QTest::newRow("row properties after the cells")
        << QByteArray("{\\rtf1\\pard\\intbl a\\cell b\\cell\\pard\\intbl{\\trowd\\cellx1\\cellx2\\row}\\pard x}")
        << u"\n[a|b]\nx"_s;
    // The widest row has three cells, so the table has three columns. The number of columns is
    // known only after the last row has been read.
    QTest::newRow("ragged rows: widest row, missing cells empty")
        << QByteArray("{\\rtf1 \\intbl a\\cell\\row\\intbl b\\cell c\\cell d\\cell\\row\\intbl e\\cell f\\cell\\row\\pard}")
        << u"\n[a||][b|c|d][e|f|]\n"_s;
    QTest::newRow("cell with two paragraphs") << QByteArray("{\\rtf1 \\intbl a\\par b\\cell c\\cell\\row\\pard}")
                                              << u"\n[a/b|c]\n"_s;
    QTest::newRow("empty cells") << QByteArray("{\\rtf1 \\intbl\\cell\\cell x\\cell\\row\\pard}") << u"\n[||x]\n"_s;
    // \row closes a cell that has text but no \cell of its own, so b is not lost.
    QTest::newRow("text after the last cell stays in the row")
        << QByteArray("{\\rtf1 \\intbl a\\cell b\\row\\pard c}") << u"\n[a|b]\nc"_s;
    QTest::newRow("cells without intbl") << QByteArray("{\\rtf1 a\\cell b\\cell\\row c}") << u"\n[a|b]\nc"_s;
    // The first paragraph without \intbl ends the row and the table, even though \row never came.
    QTest::newRow("row never ended") << QByteArray("{\\rtf1 \\intbl a\\cell b\\cell\\pard c\\par}") << u"\n[a|b]\nc"_s;
    QTest::newRow("intbl paragraph without cell") << QByteArray("{\\rtf1 \\intbl a\\par\\pard b}") << u"\n[a]\nb"_s;
    // \itap gives the nesting level of a paragraph. The text at level 2 becomes a table inside the
    // first cell, between the paragraphs o1 and o2 of level 1.
    QTest::newRow("nested table in the outer cell")
        << QByteArray("{\\rtf1 \\intbl o1\\par\\itap2 n1\\nestcell n2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1\\cellx2\\nestrow}"
                      "\\itap1 o2\\cell x\\cell\\row\\pard}")
        << u"\n[o1/[n1|n2]/o2|x]\n"_s;
    QTest::newRow("three levels, two nested rows")
        << QByteArray("{\\rtf1 \\intbl a\\par\\itap2 b\\par\\itap3 c\\nestcell{\\*\\nesttableprops\\trowd\\cellx1\\nestrow}"
                      "\\itap2 d\\nestcell{\\*\\nesttableprops\\trowd\\cellx1\\nestrow}\\itap2 e\\nestcell"
                      "{\\*\\nesttableprops\\trowd\\cellx1\\nestrow}\\itap1 f\\cell\\row\\pard g}")
        << u"\n[a/[b/[c]/d][e]/f]\ng"_s;
    // The outer \cell has to finish the nested row first, otherwise n would have no table to stand
    // in.
    QTest::newRow("nested table ended by the outer cell without its row")
        << QByteArray("{\\rtf1 \\intbl a\\par\\itap2 n\\nestcell\\itap1 b\\cell\\row}") << u"\n[a/[n]/b]\n"_s;
    // The \par under \nonesttables is for readers without nested tables and is skipped. The slash
    // at the end of the cell is the empty paragraph that its closing \cell ends.
    QTest::newRow("nested rows as our writer writes them")
        << QByteArray("{\\rtf1 \\trowd\\cellx1000\\pard\\intbl a\\par\\pard\\intbl\\itap2 n\\nestcell\\pard\\intbl\\itap2"
                      "{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\cell"
                      "\\trowd\\cellx1000\\row}")
        << u"\n[a/[n]/]\n"_s;
    QTest::newRow("two tables apart") << QByteArray("{\\rtf1 \\intbl a\\cell\\row\\pard m\\par\\intbl b\\cell\\row\\pard}")
                                      << u"\n[a]\nm\n[b]\n"_s;
}

void tst_RtfReader::tables()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

void tst_RtfReader::tableCellFormats()
{
    QTextDocument doc;
    rtf::read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\trowd\\cellx1000\\cellx2000"
              "\\pard\\intbl\\qc{\\b A}\\cell\\pard\\intbl\\qr\\cf1 B\\cell\\row\\pard}",
              &doc);
    // value(0) gives a null pointer when there is no child frame, where at(0) would assert. The
    // cast passes the null on and the next line reports it.
    auto *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->rows(), 1);
    QCOMPARE(table->columns(), 2);
    const QTextBlock a = table->cellAt(0, 0).firstCursorPosition().block();
    const QTextBlock b = table->cellAt(0, 1).firstCursorPosition().block();
    QCOMPARE(a.text(), u"A"_s);
    QCOMPARE(b.text(), u"B"_s);
    // Each cell keeps the paragraph properties in force at its own \cell: the \pard before B
    // resets the centring of A.
    QCOMPARE(a.blockFormat().alignment(), Qt::AlignHCenter);
    QCOMPARE(b.blockFormat().alignment(), Qt::AlignRight);
    QCOMPARE(describe(formatOf(doc, u"A"_s)), u"- - b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"B"_s)), u"- - fg=#ff0000"_s);
}

// \cellx gives the right edge of a cell in twips from the left, so a width is the difference
// between two neighbours. \clmgf and \clmrg begin and continue a merge across, \clvmgf and \clvmrg
// one downwards.
void tst_RtfReader::tableGeometry_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QStringList>("cells"); // "row,column rows×columns text" of each cell
    QTest::addColumn<QList<qreal>>("widths"); // pixels; empty: none set
    using W = QList<qreal>;
    // The edges 1500 and 4500 give widths of 1500 and 3000 twips, at 15 to the pixel 100 and 200.
    QTest::newRow("cellx: widths in pixels")
        << QByteArray("{\\rtf1 \\trowd\\cellx1500\\cellx4500\\pard\\intbl a\\cell b\\cell\\row}")
        << QStringList{u"0,0 1x1 a"_s, u"0,1 1x1 b"_s} << W{100, 200};
    QTest::newRow("row definition after the cells")
        << QByteArray("{\\rtf1 \\pard\\intbl a\\cell b\\cell{\\trowd\\cellx750\\cellx1500\\row}}")
        << QStringList{u"0,0 1x1 a"_s, u"0,1 1x1 b"_s} << W{50, 50};
    QTest::newRow("no cellx: no widths") << QByteArray("{\\rtf1 \\intbl a\\cell b\\cell\\row}")
                                         << QStringList{u"0,0 1x1 a"_s, u"0,1 1x1 b"_s} << W{};
    // The second edge lies left of the first, which would make a negative width, so the table gets
    // no widths at all and its text is kept.
    QTest::newRow("cellx going back: no widths")
        << QByteArray("{\\rtf1 \\trowd\\cellx3000\\cellx1500\\pard\\intbl a\\cell b\\cell\\row}")
        << QStringList{u"0,0 1x1 a"_s, u"0,1 1x1 b"_s} << W{};
    // Without the reset at \trowd there would be five edges, beginning with those of the first
    // definition.
    QTest::newRow("trowd starts a new definition")
        << QByteArray("{\\rtf1 \\trowd\\cellx100\\cellx200\\cellx300\\trowd\\cellx1500\\cellx3000\\pard\\intbl a\\cell b\\cell\\row}")
        << QStringList{u"0,0 1x1 a"_s, u"0,1 1x1 b"_s} << W{100, 100};
    QTest::newRow("clmgf and clmrg merge across")
        << QByteArray("{\\rtf1 \\trowd\\clmgf\\cellx1500\\clmrg\\cellx3000\\cellx4500\\pard\\intbl a\\cell\\pard\\intbl\\cell"
                      "\\pard\\intbl b\\cell\\row}")
        << QStringList{u"0,0 1x2 a"_s, u"0,2 1x1 b"_s} << W{100, 100, 100};
    // Position (1,0) is covered by the cell above it and is not listed, so the second row
    // contributes only c.
    QTest::newRow("clvmgf and clvmrg merge down")
        << QByteArray("{\\rtf1 \\trowd\\clvmgf\\cellx1500\\cellx3000\\pard\\intbl a\\cell b\\cell\\row"
                      "\\trowd\\clvmrg\\cellx1500\\cellx3000\\pard\\intbl\\cell c\\cell\\row}")
        << QStringList{u"0,0 2x1 a"_s, u"0,1 1x1 b"_s, u"1,1 1x1 c"_s} << W{100, 100};
    QTest::newRow("a block of two by two")
        << QByteArray("{\\rtf1 \\trowd\\clvmgf\\clmgf\\cellx1500\\clvmgf\\clmrg\\cellx3000\\cellx4500"
                      "\\pard\\intbl a\\cell\\pard\\intbl\\cell\\pard\\intbl x\\cell\\row"
                      "\\trowd\\clvmrg\\clmgf\\cellx1500\\clvmrg\\clmrg\\cellx3000\\cellx4500"
                      "\\pard\\intbl\\cell\\pard\\intbl\\cell\\pard\\intbl y\\cell\\row}")
        << QStringList{u"0,0 2x2 a"_s, u"0,2 1x1 x"_s, u"1,2 1x1 y"_s} << W{100, 100, 100};
    // b stands in a cell that disappears in the merge. Its text is added as a paragraph of the
    // covering cell.
    QTest::newRow("text of a covered cell joins the covering one")
        << QByteArray("{\\rtf1 \\trowd\\clmgf\\cellx1500\\clmrg\\cellx3000\\pard\\intbl a\\cell b\\cell\\row}")
        << QStringList{u"0,0 1x2 a/b"_s} << W{100, 100};
    // There is nothing on the left to continue, so the word has no effect and the cell stays
    // single.
    QTest::newRow("clmrg with no cell to its left")
        << QByteArray("{\\rtf1 \\trowd\\clmrg\\cellx1500\\cellx3000\\pard\\intbl a\\cell b\\cell\\row}")
        << QStringList{u"0,0 1x1 a"_s, u"0,1 1x1 b"_s} << W{100, 100};
    // The first row merges two cells across, and the second continues only the left one downwards.
    // Together they would form an L, which a table cell cannot be, so none of the merges is
    // carried out.
    QTest::newRow("merges that make no rectangle stay apart")
        << QByteArray("{\\rtf1 \\trowd\\clmgf\\cellx1500\\clmrg\\cellx3000\\pard\\intbl a\\cell b\\cell\\row"
                      "\\trowd\\clvmrg\\cellx1500\\cellx3000\\pard\\intbl c\\cell d\\cell\\row}")
        << QStringList{u"0,0 1x1 a"_s, u"0,1 1x1 b"_s, u"1,0 1x1 c"_s, u"1,1 1x1 d"_s} << W{100, 100};
}

void tst_RtfReader::tableGeometry()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QStringList, cells);
    QFETCH(QList<qreal>, widths);
    QTextDocument doc;
    rtf::read(rtf, &doc);
    auto *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QStringList seen;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // Lists a merged cell once, at its top left corner, as tableText() does.
            if (cell.row() != r || cell.column() != c) continue;
            QStringList paras;
            for (auto it = cell.begin(); !it.atEnd(); ++it)
                if (it.currentBlock().isValid()) paras << it.currentBlock().text();
            seen << u"%1,%2 %3x%4 %5"_s.arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan()).arg(paras.join(u'/'));
        }
    }
    QCOMPARE(seen, cells);
    QList<qreal> got;
    // The list of constraints is empty when the reader set no widths, which matches the rows that
    // expect none.
    for (const QTextLength &len : table->format().columnWidthConstraints()) {
        QCOMPARE(len.type(), QTextLength::FixedLength);
        got << len.rawValue();
    }
    QCOMPARE(got, widths);
}

void tst_RtfReader::tooWideTableBecomesTabs()
{
    // Wider than any word processor makes a table: each row a line of tab-separated cells,
    // no cell text lost.
    QByteArray row = "\\intbl ";
    QString line;
    for (int i = 0; i < 70; ++i) {
        row += "c" + QByteArray::number(i) + "\\cell ";
        line += (i ? u"\t"_s : QString()) + u'c' + QString::number(i);
    }
    // The second row has only two cells, yet it becomes plain lines as well: the decision is made
    // for the whole table. x, the first paragraph of its cell, gets a line of its own.
    const QByteArray rtf = "{\\rtf1 " + row + "\\row\\intbl x\\par y\\cell z\\cell\\row\\pard after}";
    QTextDocument doc;
    QCOMPARE(read(rtf, &doc), line + u"\nx\ny\tz\nafter"_s);
    // The text alone would not rule out a leftover table, so the document is also checked for
    // having no frames.
    QVERIFY(doc.rootFrame()->childFrames().isEmpty());
}

void tst_RtfReader::deepNesting_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("formats"); // "marker=format"

    // Groups past the reader's depth are not followed: their text is read in the format of
    // the deepest group followed, their destinations are skipped, and the format is back when
    // they close.
    const QByteArray open(100000, '{'), close(100000, '}');
    // A reader that called itself once per group could run out of stack at this depth, and it
    // still has to find its way back to c.
    QTest::newRow("text nested a hundred thousand deep")
        << "{\\rtf1 a{\\b b}" + open + "deep" + close + "c}" << u"abdeepc"_s << QStringList();
    QTest::newRow("never closed") << "{\\rtf1 a" + open + "deep" << u"adeep"_s << QStringList();
    QTest::newRow("a hundred deep is followed")
        << "{\\rtf1 " + QByteArray(100, '{') + "\\b kept" + QByteArray(100, '}') + "}" << u"kept"_s
        << QStringList{u"kept=- - b fg=auto"_s};
    // Bold is set 250 groups down and still followed. Italic and the size come 20 groups deeper
    // and are ignored, so X is bold only. After the braces close, Z is back to no format.
    QTest::newRow("format of the deepest group followed, restored after")
        << "{\\rtf1 " + QByteArray(250, '{') + "\\b " + QByteArray(20, '{') + "\\i\\fs40 X\\par Y" +
               QByteArray(20, '}') + "W" + QByteArray(250, '}') + "Z}"
        << u"X\nYWZ"_s << QStringList{u"X=- - b fg=auto"_s, u"Y=- - b fg=auto"_s, u"Z=- - fg=auto"_s};
    // The \b stands past the depth, so "two" is not bold although its text is kept.
    QTest::newRow("mail tags past the depth: htmltag skipped, htmlrtf text shown")
        << "{\\rtf1\\ansi\\fromhtml1 " + QByteArray(300, '{') +
               "{\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 one{\\*\\htmltag84 <b>}\\htmlrtf {\\b\\htmlrtf0 two"
               "{\\*\\htmltag92 </b>}\\htmlrtf }\\htmlrtf0 three\\par}" + QByteArray(300, '}') + "four}"
        << u"onetwothree\nfour"_s << QStringList{u"two=- - fg=auto"_s};
    QTest::newRow("destinations past the depth skipped")
        << "{\\rtf1 " + QByteArray(300, '{') + "x{\\fonttbl{\\f0 F;}}y{\\*\\foo q}{\\pict\\pngblip 89}z" +
               QByteArray(300, '}') + "}"
        << u"xyz"_s << QStringList();
    QTest::newRow("uc past the depth still scoped")
        << "{\\rtf1 " + QByteArray(300, '{') + "{\\uc2\\u12354\\'82\\'a0}\\u12354?b{{\\uc0\\u12354 c}}\\u12354?d" +
               QByteArray(300, '}') + "\\u12354?e}"
        << u"ああbあcあdあe"_s << QStringList();
}

void tst_RtfReader::deepNesting()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(QStringList, formats);
    QTextDocument doc;
    QCOMPARE(read(rtf, &doc), text);
    for (const QString &f : formats) {
        const QString marker = f.section(u'=', 0, 0);
        QCOMPARE(marker + u'=' + describe(formatOf(doc, marker)), f);
    }
}

void tst_RtfReader::wordJapaneseFixture()
{
    // Shaped like Word's own output: \ansicpg932\uc2, Japanese font names in hex,
    // \loch/\hich/\dbch switches, \uN with two-byte fallbacks, a header and a footnote, a
    // hyperlink field, a bullet in a Symbol font, a table and a picture with its WMF twin.
    QTextDocument doc;
    QCOMPARE(read(fixture("word-ja.rtf"), &doc),
             u"第一章\n吾輩は猫である。\u2028名前はまだ無い1。\n表示 abc リンク\n·\t項目\n[一|二][三|四]\n図[img]"_s);
    // From here on the formats are checked by markers that occur first in the run meant, since
    // formatOf() takes the first match.
    QCOMPARE(describe(formatOf(doc, u"第一章"_s)), u"ＭＳ ゴシック 14pt b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"吾輩は"_s)), u"ＭＳ 明朝 10.5pt fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"猫"_s)), u"ＭＳ 明朝 10.5pt fg=#ff0000"_s);
    QCOMPARE(describe(formatOf(doc, u"1"_s)), u"ＭＳ 明朝 10.5pt sup fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"リンク"_s)), u"ＭＳ 明朝 10.5pt u fg=#0563c1"_s);
    QCOMPARE(describe(formatOf(doc, u"·"_s)), u"Symbol 10.5pt fg=auto"_s);

    const QTextBlockFormat title = doc.begin().blockFormat();
    QCOMPARE(title.alignment(), Qt::AlignHCenter);
    // Margins are in pixels: 16 is 12 points, and the 14 below is 10.5 points, the width of one
    // full-width character at that size.
    QCOMPARE(title.bottomMargin(), 16.0);
    const QTextBlockFormat body = doc.begin().next().blockFormat();
    QCOMPARE(body.alignment(), Qt::AlignJustify);
    QCOMPARE(body.textIndent(), 14.0);
    const QTextBlockFormat item = doc.findBlockByNumber(3).blockFormat();
    // A hanging indent: the left margin of 28 and the first line at -28 put the bullet at the edge
    // and the item's text after the tab.
    QCOMPARE(item.leftMargin(), 28.0);
    QCOMPARE(item.textIndent(), -28.0);

    const QTextImageFormat image = formatOf(doc, QString(QChar::ObjectReplacementCharacter)).toImageFormat();
    QCOMPARE(image.name(), u"tovi-image:1.png"_s);
    QCOMPARE(QSizeF(image.width(), image.height()), QSizeF(3, 2));
    QImage shown;
    QVERIFY(shown.loadFromData(doc.resource(QTextDocument::ImageResource, QUrl(image.name())).toByteArray()));
    QCOMPARE(shown.size(), QSize(3, 2));
    // The last pixel of the 3 by 2 image has the right colour, so the data was decoded to its end.
    QCOMPARE(shown.pixelColor(2, 1), QColor(0, 128, 255));
}

void tst_RtfReader::replacesContentAndIsNotUndoable()
{
    QTextDocument doc;
    doc.setPlainText(u"old"_s);
    // A typed change is needed to have something on the undo stack; otherwise the check after the
    // load would prove nothing.
    QTextCursor(&doc).insertText(u"typed"_s);
    QVERIFY(doc.isUndoAvailable());
    // The load replaces the old text, leaves undo switched on but empty, and leaves the document
    // unmodified, as after opening a file.
    QCOMPARE(read("{\\rtf1 new\\par}", &doc), u"new"_s);
    QVERIFY(!doc.isUndoAvailable());
    QVERIFY(doc.isUndoRedoEnabled());
    QVERIFY(!doc.isModified());
    QTextCursor(&doc).insertText(u"x"_s);
    QVERIFY(doc.isUndoAvailable()); // undo works again for what comes after the load

    // A second load drops the first one's pictures with its text.
    const QByteArray png = imageBytes("PNG", {2, 2});
    // The first load registers its picture under the address ending in 1.png. The second has no
    // pictures, so finding nothing there afterwards shows that the old resource was cleared with
    // the text.
    read("{\\rtf1 {\\pict\\pngblip " + png.toHex() + "}}", &doc);
    read("{\\rtf1 plain}", &doc);
    QCOMPARE(docText(doc), u"plain"_s);
    QVERIFY(doc.resource(QTextDocument::ImageResource, QUrl(u"tovi-image:1.png"_s)).isNull());
}

// Creates the application object, which has to exist before documents and images with fonts are
// used, and passes the command line to Qt Test. The class with Q_OBJECT is defined in a .cpp file,
// so the generated .moc has to be included after it in the same file.
QTEST_MAIN(tst_RtfReader)
#include "tst_rtfreader.moc"
