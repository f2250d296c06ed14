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
    t.replace(QChar::ObjectReplacementCharacter, u"[img]"_s);
    return t;
}

// Paragraphs joined by "\n"; a table is one line, "[a|b][c|d]" for two rows of two cells,
// the paragraphs inside a cell joined by "/".
QString docText(const QTextDocument &doc)
{
    QStringList lines;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame())) {
            QString s;
            for (int r = 0; r < table->rows(); ++r) {
                s += u'[';
                for (int c = 0; c < table->columns(); ++c) {
                    if (c) s += u'|';
                    const QTextTableCell cell = table->cellAt(r, c);
                    QStringList paras;
                    for (auto ci = cell.begin(); !ci.atEnd(); ++ci)
                        if (ci.currentBlock().isValid()) paras << blockText(ci.currentBlock());
                    s += paras.join(u'/');
                }
                s += u']';
            }
            lines << s;
        } else {
            lines << blockText(it.currentBlock());
        }
    }
    return lines.join(u'\n');
}

QString read(const QByteArray &rtf, QTextDocument *doc, const QTextCharFormat &base = {})
{
    rtf::read(rtf, doc, base);
    return docText(*doc);
}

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
    parts << (families.isEmpty() ? u"-"_s : families.join(u','));
    parts << (f.hasProperty(QTextFormat::FontPointSize) ? QString::number(f.fontPointSize()) + u"pt"_s : u"-"_s);
    if (f.fontWeight() == QFont::Bold) parts << u"b"_s;
    if (f.fontItalic()) parts << u"i"_s;
    if (f.fontUnderline()) parts << u"u"_s;
    if (f.fontStrikeOut()) parts << u"s"_s;
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) parts << u"sup"_s;
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) parts << u"sub"_s;
    parts << (f.hasProperty(QTextFormat::ForegroundBrush) ? u"fg="_s + f.foreground().color().name() : u"fg=auto"_s);
    if (f.hasProperty(QTextFormat::BackgroundBrush)) parts << u"bg="_s + f.background().color().name();
    return parts.join(u' ');
}

QTextCharFormat formatOf(const QTextDocument &doc, const QString &marker)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(marker)) return it.fragment().charFormat();
    return {};
}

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
    QFile f(QStringLiteral(TOVI_TEST_DATA "/") + QLatin1StringView(name));
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return f.readAll();
}

} // namespace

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
    void blockFormats_data();
    void blockFormats();

    void pictures_data();
    void pictures();
    void droppedPictures_data();
    void droppedPictures();

    void tables_data();
    void tables();
    void tableCellFormats();
    void tooWideTableBecomesTabs();

    void deepNesting();
    void wordJapaneseFixture();
    void replacesContentAndIsNotUndoable();
};

void tst_RtfReader::isRtf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("rtf");
    QTest::newRow("rtf1") << QByteArray("{\\rtf1 x}") << true;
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

void tst_RtfReader::notRtfThrows()
{
    QTextDocument doc;
    doc.setPlainText(u"keep me"_s);
    try {
        rtf::read("Hello, world", &doc);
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
    QTest::newRow("final par opens no paragraph") << QByteArray("{\\rtf1 a\\par}") << u"a"_s;
    QTest::newRow("two pars end with an empty paragraph") << QByteArray("{\\rtf1 a\\par\\par}") << u"a\n"_s;
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 a\\par b\\par c}") << u"a\nb\nc"_s;
    QTest::newRow("empty document") << QByteArray("{\\rtf1}") << u""_s;
    QTest::newRow("source line breaks are not text") << QByteArray("{\\rtf1 one\r\ntwo\nthree\\par}") << u"onetwothree"_s;
    QTest::newRow("backslash newline is a paragraph") << QByteArray("{\\rtf1 a\\\nb}") << u"a\nb"_s;
    QTest::newRow("space after a control word is eaten") << QByteArray("{\\rtf1 \\b a\\b0  b}") << u"a b"_s;
    QTest::newRow("line and tab") << QByteArray("{\\rtf1 a\\line b\\tab c}") << u"a\u2028b\tc"_s;
    QTest::newRow("page inside a paragraph splits it") << QByteArray("{\\rtf1 a\\page b}") << u"a\nb"_s;
    QTest::newRow("page before par makes no extra paragraph") << QByteArray("{\\rtf1 a\\par\\page\\par b}") << u"a\n\nb"_s;
    QTest::newRow("sect ends the paragraph") << QByteArray("{\\rtf1 a\\sect b}") << u"a\nb"_s;
    QTest::newRow("sect after par makes no extra paragraph") << QByteArray("{\\rtf1 a\\par\\sect b\\par}") << u"a\nb"_s;
    QTest::newRow("control symbols")
        << QByteArray("{\\rtf1 a\\~b\\-c\\_d\\{e\\}f\\\\g\\:h\\|i}") << u"a\u00A0bc\u2011d{e}f\\ghi"_s;
    QTest::newRow("named characters")
        << QByteArray("{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet"
                      "\\emspace\\enspace\\qmspace\\zwj\\zwnj\\ltrmark\\rtlmark.}")
        << u"\u2014\u2013\u2018\u2019\u201C\u201D\u2022\u2003\u2002\u2005\u200D\u200C."_s;
    QTest::newRow("unknown control words are ignored") << QByteArray("{\\rtf1 a\\foo12 b\\bar-3 c}") << u"abc"_s;
    QTest::newRow("hidden text is left out") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d}") << u"abd"_s;
    QTest::newRow("footnote mark numbers, footnote text skipped")
        << QByteArray("{\\rtf1 a{\\super\\chftn}{\\*\\footnote\\chftn note}b{\\super\\chftn}{\\*\\footnote x}}")
        << u"a1b2"_s;
    QTest::newRow("literal tab and NUL") << QByteArray("{\\rtf1 a\tb\0c}", 13) << u"a\tbc"_s;
}

void tst_RtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

void tst_RtfReader::codePages_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("shift_jis pairs in a charset 128 font")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 M;}}\\f1 \\'82\\'b1\\'82\\'cc\\'95\\'b6}") << u"この文"_s;
    QTest::newRow("shift_jis under ansicpg932 without a charset")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0 M;}}\\f0 \\'82\\'b1\\'82\\'cc\\'95\\'b6}") << u"この文"_s;
    QTest::newRow("shift_jis under ansicpg932 without a font table")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}") << u"日本"_s;
    QTest::newRow("lead byte then a literal trail") << QByteArray("{\\rtf1\\ansicpg932 \\'82a\\'83A}") << u"Ｂア"_s;
    QTest::newRow("vendor row of code page 932") << QByteArray("{\\rtf1\\ansicpg932 \\'87\\'40\\'fb\\'fc}") << u"①髙"_s;
    QTest::newRow("half-width katakana") << QByteArray("{\\rtf1\\ansicpg932 \\'b1\\'b2}") << u"ｱｲ"_s;
    QTest::newRow("raw shift_jis with a backslash trail")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 M;}}\\f0 \x95\x5C\x8E\xA6\r\n}") << u"表示"_s;
    QTest::newRow("raw shift_jis with a brace trail")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 M;}}\\f0 \x83\x7B\x83\x7D}") << u"ボマ"_s;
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
    QTest::newRow("cpg overrides charset")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f2\\fcharset0\\cpg1251 C;}}\\f2 \\'e4}") << u"д"_s;
    QTest::newRow("charset 1 is the document's")
        << QByteArray("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f2\\fcharset1 D;}}\\f2 \\'82\\'a0}") << u"あ"_s;
    QTest::newRow("deff font decodes text without f")
        << QByteArray("{\\rtf1\\ansi\\deff3{\\fonttbl{\\f3\\fcharset128 M;}}\\'82\\'a0}") << u"あ"_s;
    QTest::newRow("font switch inside a word")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset204 C;}}\\f0 \\'e4{\\f1 \\'e4}\\'e4}")
        << u"äдä"_s;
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
    QTest::newRow("uc2 skips a hex and a letter") << QByteArray("{\\rtf1\\ansicpg932\\uc2 \\u65330\\'82ab}") << u"Ｒb"_s;
    QTest::newRow("skip counts literal characters") << QByteArray("{\\rtf1\\uc3 \\u12354abcd}") << u"あd"_s;
    QTest::newRow("skip counts a control word") << QByteArray("{\\rtf1\\uc2 \\u12354\\'3f\\tab b}") << u"あb"_s;
    QTest::newRow("skip stops at a group brace") << QByteArray("{\\rtf1\\uc2 {\\u12354}ab}") << u"あab"_s;
    QTest::newRow("skip stops at a closing brace") << QByteArray("{\\rtf1\\uc2 a{\\u12354?}b}") << u"aあb"_s;
    QTest::newRow("uc is scoped to its group") << QByteArray("{\\rtf1 {\\uc2 \\u12354??}\\u12354?x}") << u"ああx"_s;
    QTest::newRow("uc set after u in a group") << QByteArray("{\\rtf1\\ansicpg932\\uc1\\u24180\\'94\\uc2 \\u24180\\'94\\'4e x}")
                                               << u"年年 x"_s;
    QTest::newRow("negative value") << QByteArray("{\\rtf1 \\u-3913?\\u-197?}") << u"\uF0B7\uFF3B"_s;
    QTest::newRow("surrogate pair") << QByteArray("{\\rtf1 \\u-10179?\\u-8704?x}") << u"😀x"_s;
    QTest::newRow("surrogate pair across uc2 fallbacks")
        << QByteArray("{\\rtf1\\uc2 \\u55357\\'3f\\'3f\\u56832\\'3f\\'3f}") << u"😀"_s;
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

void tst_RtfReader::destinations_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown starred destination skipped whole")
        << QByteArray("{\\rtf1 a{\\*\\unknownthing b{c}\\par d}e}") << u"ae"_s;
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
    QTest::newRow("upr around the font table")
        << QByteArray("{\\rtf1\\ansi{\\upr{\\fonttbl{\\f0\\fcharset0 Old;}}{\\*\\ud{\\fonttbl{\\f0\\fcharset204 New;}}}}"
                      "\\f0 \\'e4}")
        << u"д"_s;
    QTest::newRow("object keeps its result")
        << QByteArray("{\\rtf1 a{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result b}}c}") << u"abc"_s;
    QTest::newRow("listtext is the visible number")
        << QByteArray("{\\rtf1 {\\listtext\\pard\\plain 1.\\tab}one\\par{\\listtext 2.\\tab}two}") << u"1.\tone\n2.\ttwo"_s;
    QTest::newRow("pntext kept, pn levels skipped")
        << QByteArray("{\\rtf1 {\\*\\pn\\pnlvlblt{\\pntxtb x}}{\\pntext\\'b7\\tab}item}") << u"·\titem"_s;
    QTest::newRow("shape skipped, its picture alternative read")
        << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn t}{\\sv 1}}{\\shptxt box}}}{\\nonshppict x}b}") << u"ab"_s;
    QTest::newRow("bin data skipped byte-exactly")
        << QByteArray("{\\rtf1 a{\\*\\shprslt\\bin24 }{\\par MUST NOT IMPORT}}}b}") << u"ab"_s;
    QTest::newRow("bin outside a picture is dropped") << QByteArray("{\\rtf1 a\\bin3 {}\\b}") << u"ab"_s;
    QTest::newRow("negative bin length") << QByteArray("{\\rtf1 a\\bin-5 b}") << u"ab"_s;
    QTest::newRow("bin longer than the data") << QByteArray("{\\rtf1 a\\bin99999 bc}") << u"a"_s;
    QTest::newRow("nesttableprops text kept, nonesttables skipped")
        << QByteArray("{\\rtf1 {\\*\\nesttableprops\\trowd\\cellx10 x\\nestcell\\nestrow}{\\nonesttables x}}") << u"\n[x]\n"_s;
}

void tst_RtfReader::destinations()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

void tst_RtfReader::malformed_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing closing braces") << QByteArray("{\\rtf1 a\\par {\\b b") << u"a\nb"_s;
    QTest::newRow("stray closing brace ends the document") << QByteArray("{\\rtf1 a}}b\\par}") << u"a"_s;
    QTest::newRow("text after the document") << QByteArray("{\\rtf1 a\\par}trailing") << u"a"_s;
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << u"a"_s;
    QTest::newRow("hex cut off at the end") << QByteArray("{\\rtf1 a\\'8") << u"a"_s;
    QTest::newRow("unclosed destination") << QByteArray("{\\rtf1 a{\\*\\foo b") << u"a"_s;
    QTest::newRow("unclosed picture") << QByteArray("{\\rtf1 a{\\pict\\pngblip 8950") << u"a"_s;
    QTest::newRow("unclosed font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 M") << u""_s;
    QTest::newRow("huge uc skips to the brace") << QByteArray("{\\rtf1 {\\uc2147483647 \\u12354 abc}d}") << u"あd"_s;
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

    const QByteArray fonts = "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
                             "{\\f1\\fmodern\\fcharset128\\fprq1{\\*\\panose 02020609040205080304}"
                             "\\'82\\'6c\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e{\\*\\falt MS Gothic};}"
                             "{\\f2\\fcharset128 \\'82\\'6c\\'82\\'72 \\'82\\'6f\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}";
    const QByteArray colors = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
    auto doc = [&](const QByteArray &body) { return "{\\rtf1\\ansi\\deff0" + fonts + colors + body + "}"; };

    QTest::newRow("deff font without f") << doc("X") << u"Arial - fg=auto"_s;
    QTest::newRow("japanese font name in hex, falt ignored") << doc("\\f1 X") << u"ＭＳ ゴシック - fg=auto"_s;
    QTest::newRow("proportional gothic name") << doc("\\f2 X") << u"ＭＳ Ｐゴシック - fg=auto"_s;
    QTest::newRow("font name in u escapes")
        << QByteArray("{\\rtf1{\\fonttbl{\\f5\\fcharset128 \\u26126?\\u26397?;}}\\f5 X}") << u"明朝 - fg=auto"_s;
    QTest::newRow("font table without entry groups")
        << QByteArray("{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fnil Geneva;}\\f1 X}") << u"Geneva - fg=auto"_s;
    QTest::newRow("font not in the table keeps the base family") << doc("\\f9 X") << u"- - fg=auto"_s;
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
    QTest::newRow("plain resets") << doc("\\f1\\fs28\\b\\i\\ul\\cf1\\cb2\\plain X") << u"Arial - fg=auto"_s;
    QTest::newRow("closing group restores") << doc("\\b{\\i\\cf1 a}X") << u"Arial - b fg=auto"_s;
    QTest::newRow("formats inside a group") << doc("\\b{\\i\\cf1 X}") << u"Arial - b i fg=#ff0000"_s;
    QTest::newRow("size clamps") << doc("\\fs99999999 X") << u"Arial 1638pt fg=auto"_s;
}

void tst_RtfReader::charFormats()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, format);
    QTextDocument doc;
    rtf::read(rtf, &doc);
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
    rtf::read("{\\rtf1{\\fonttbl{\\f1 Arial;}}{\\colortbl;\\red9\\green9\\blue9;}A{\\f1\\fs30\\b0\\cf1 B}\\par}", &doc, base);
    QCOMPARE(describe(formatOf(doc, u"A"_s)), u"ＭＳ 明朝 10.5pt b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"B"_s)), u"Arial 15pt fg=#090909"_s);
    QCOMPARE(describe(doc.begin().charFormat()), u"ＭＳ 明朝 10.5pt b fg=auto"_s);
}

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
    QTest::newRow("format at par applies") << QByteArray("{\\rtf1 a\\qc\\li200\\par b}") << 0 << int(Qt::AlignHCenter)
                                           << P{10, 0, 0, 0, 0} << false;
    QTest::newRow("properties carry to the next paragraph")
        << QByteArray("{\\rtf1 \\qr a\\par b}") << 1 << int(Qt::AlignRight) << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("pard resets") << QByteArray("{\\rtf1 \\qc\\li720 a\\par\\pard b}") << 1 << left << P{0, 0, 0, 0, 0}
                                 << false;
    QTest::newRow("group restores paragraph properties")
        << QByteArray("{\\rtf1 {\\qc a\\par}b}") << 1 << left << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("page break on the next paragraph")
        << QByteArray("{\\rtf1 a\\page b}") << 1 << left << P{0, 0, 0, 0, 0} << true;
    QTest::newRow("no page break before") << QByteArray("{\\rtf1 a\\page b}") << 0 << left << P{0, 0, 0, 0, 0} << false;
    QTest::newRow("pagebb") << QByteArray("{\\rtf1 a\\par\\pagebb b}") << 1 << left << P{0, 0, 0, 0, 0} << true;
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
    const QTextBlockFormat f = doc.findBlockByNumber(block).blockFormat();
    QCOMPARE(int(f.alignment()), alignment);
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

    const QByteArray png = imageBytes("PNG", {4, 3});
    const QByteArray jpeg = imageBytes("JPEG", {8, 6});
    QVERIFY(png.startsWith("\x89PNG") && jpeg.startsWith("\xFF\xD8"));
    auto hexLines = [](const QByteArray &b) {
        // As Word writes it: lines of 128 digits.
        QByteArray hex = b.toHex(), out;
        for (qsizetype i = 0; i < hex.size(); i += 128) out += hex.mid(i, 128) + "\r\n";
        return out;
    };
    auto doc = [](const QByteArray &pict) { return "{\\rtf1 a{\\pict" + pict + "}b}"; };
    QTest::newRow("png in hex with goal size")
        << doc("{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\picw100\\pich75\\picwgoal1500\\pichgoal1125\\pngblip\r\n" + hexLines(png))
        << png << u"tovi-image:1.png"_s << QSizeF(100, 75) << u"a[img]b"_s;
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
    QTest::newRow("scaled") << doc("\\picscalex50\\picscaley200\\picwgoal1500\\pichgoal1500\\pngblip " + png.toHex())
                            << png << u"tovi-image:1.png"_s << QSizeF(50, 200) << u"a[img]b"_s;
    QTest::newRow("no goal takes the image's size") << doc("\\pngblip " + png.toHex()) << png << u"tovi-image:1.png"_s
                                                    << QSizeF(4, 3) << u"a[img]b"_s;
    QTest::newRow("scale of the image's size") << doc("\\picscalex200\\picscaley50\\pngblip " + png.toHex()) << png
                                               << u"tovi-image:1.png"_s << QSizeF(8, 1.5) << u"a[img]b"_s;
    QTest::newRow("jpeg") << doc("\\jpegblip\\picwgoal150\\pichgoal90 " + jpeg.toHex()) << jpeg
                          << u"tovi-image:1.jpg"_s << QSizeF(10, 6) << u"a[img]b"_s;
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
    QCOMPARE(doc.resource(QTextDocument::ImageResource, QUrl(url)).toByteArray(), bytes);
    QImage shown;
    QVERIFY(shown.loadFromData(doc.resource(QTextDocument::ImageResource, QUrl(url)).toByteArray()));
    QVERIFY(!shown.isNull());
}

void tst_RtfReader::droppedPictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::newRow("wmf") << QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\picw10\\pich10 010009000003}b\\par c}") << u"ab\nc"_s;
    QTest::newRow("emf") << QByteArray("{\\rtf1 a{\\pict\\emfblip 01000000}b}") << u"ab"_s;
    QTest::newRow("dib") << QByteArray("{\\rtf1 a{\\pict\\dibitmap0 28000000}b}") << u"ab"_s;
    QTest::newRow("mac pict") << QByteArray("{\\rtf1 a{\\pict\\macpict 0000}b}") << u"ab"_s;
    QTest::newRow("png claim with other bytes") << QByteArray("{\\rtf1 a{\\pict\\pngblip 0102030405}b}") << u"ab"_s;
    QTest::newRow("empty picture") << QByteArray("{\\rtf1 a{\\pict\\pngblip}b}") << u"ab"_s;
    QTest::newRow("wmf with braces in bin") << QByteArray("{\\rtf1 a{\\pict\\wmetafile8\\bin6 }{\\b}}}b}") << u"ab"_s;
}

void tst_RtfReader::droppedPictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readText(rtf), text);
}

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
    QTest::newRow("row properties after the cells")
        << QByteArray("{\\rtf1\\pard\\intbl a\\cell b\\cell\\pard\\intbl{\\trowd\\cellx1\\cellx2\\row}\\pard x}")
        << u"\n[a|b]\nx"_s;
    QTest::newRow("ragged rows: widest row, missing cells empty")
        << QByteArray("{\\rtf1 \\intbl a\\cell\\row\\intbl b\\cell c\\cell d\\cell\\row\\intbl e\\cell f\\cell\\row\\pard}")
        << u"\n[a||][b|c|d][e|f|]\n"_s;
    QTest::newRow("cell with two paragraphs") << QByteArray("{\\rtf1 \\intbl a\\par b\\cell c\\cell\\row\\pard}")
                                              << u"\n[a/b|c]\n"_s;
    QTest::newRow("empty cells") << QByteArray("{\\rtf1 \\intbl\\cell\\cell x\\cell\\row\\pard}") << u"\n[||x]\n"_s;
    QTest::newRow("text after the last cell stays in the row")
        << QByteArray("{\\rtf1 \\intbl a\\cell b\\row\\pard c}") << u"\n[a|b]\nc"_s;
    QTest::newRow("cells without intbl") << QByteArray("{\\rtf1 a\\cell b\\cell\\row c}") << u"\n[a|b]\nc"_s;
    QTest::newRow("row never ended") << QByteArray("{\\rtf1 \\intbl a\\cell b\\cell\\pard c\\par}") << u"\n[a|b]\nc"_s;
    QTest::newRow("intbl paragraph without cell") << QByteArray("{\\rtf1 \\intbl a\\par\\pard b}") << u"\n[a]\nb"_s;
    QTest::newRow("nested table joined into the outer cell")
        << QByteArray("{\\rtf1 \\intbl o1\\par\\itap2 n1\\nestcell n2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1\\cellx2\\nestrow}"
                      "\\itap1 o2\\cell x\\cell\\row\\pard}")
        << u"\n[o1/n1/n2/o2|x]\n"_s;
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
    auto *table = qobject_cast<QTextTable *>(doc.rootFrame()->childFrames().value(0));
    QVERIFY(table);
    QCOMPARE(table->rows(), 1);
    QCOMPARE(table->columns(), 2);
    const QTextBlock a = table->cellAt(0, 0).firstCursorPosition().block();
    const QTextBlock b = table->cellAt(0, 1).firstCursorPosition().block();
    QCOMPARE(a.text(), u"A"_s);
    QCOMPARE(b.text(), u"B"_s);
    QCOMPARE(a.blockFormat().alignment(), Qt::AlignHCenter);
    QCOMPARE(b.blockFormat().alignment(), Qt::AlignRight);
    QCOMPARE(describe(formatOf(doc, u"A"_s)), u"- - b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"B"_s)), u"- - fg=#ff0000"_s);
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
    const QByteArray rtf = "{\\rtf1 " + row + "\\row\\intbl x\\par y\\cell z\\cell\\row\\pard after}";
    QTextDocument doc;
    QCOMPARE(read(rtf, &doc), line + u"\nx\ny\tz\nafter"_s);
    QVERIFY(doc.rootFrame()->childFrames().isEmpty());
}

void tst_RtfReader::deepNesting()
{
    // Groups deeper than the reader follows are skipped, not recursed into; the text around
    // them stays.
    const int n = 100000;
    QByteArray rtf = "{\\rtf1 a{\\b b}";
    rtf += QByteArray(n, '{') + "deep" + QByteArray(n, '}') + "c}";
    QCOMPARE(readText(rtf), u"abc"_s);
    QCOMPARE(readText("{\\rtf1 a" + QByteArray(n, '{') + "deep"), u"a"_s);
    QCOMPARE(readText("{\\rtf1 " + QByteArray(100, '{') + "kept" + QByteArray(100, '}') + "}"), u"kept"_s);
}

void tst_RtfReader::wordJapaneseFixture()
{
    // Shaped like Word's own output: \ansicpg932\uc2, Japanese font names in hex,
    // \loch/\hich/\dbch switches, \uN with two-byte fallbacks, a header and a footnote, a
    // hyperlink field, a bullet in a Symbol font, a table and a picture with its WMF twin.
    QTextDocument doc;
    QCOMPARE(read(fixture("word-ja.rtf"), &doc),
             u"第一章\n吾輩は猫である。\u2028名前はまだ無い1。\n表示 abc リンク\n·\t項目\n[一|二][三|四]\n図[img]"_s);
    QCOMPARE(describe(formatOf(doc, u"第一章"_s)), u"ＭＳ ゴシック 14pt b fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"吾輩は"_s)), u"ＭＳ 明朝 10.5pt fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"猫"_s)), u"ＭＳ 明朝 10.5pt fg=#ff0000"_s);
    QCOMPARE(describe(formatOf(doc, u"1"_s)), u"ＭＳ 明朝 10.5pt sup fg=auto"_s);
    QCOMPARE(describe(formatOf(doc, u"リンク"_s)), u"ＭＳ 明朝 10.5pt u fg=#0563c1"_s);
    QCOMPARE(describe(formatOf(doc, u"·"_s)), u"Symbol 10.5pt fg=auto"_s);

    const QTextBlockFormat title = doc.begin().blockFormat();
    QCOMPARE(title.alignment(), Qt::AlignHCenter);
    QCOMPARE(title.bottomMargin(), 16.0);
    const QTextBlockFormat body = doc.begin().next().blockFormat();
    QCOMPARE(body.alignment(), Qt::AlignJustify);
    QCOMPARE(body.textIndent(), 14.0);
    const QTextBlockFormat item = doc.findBlockByNumber(3).blockFormat();
    QCOMPARE(item.leftMargin(), 28.0);
    QCOMPARE(item.textIndent(), -28.0);

    const QTextImageFormat image = formatOf(doc, QString(QChar::ObjectReplacementCharacter)).toImageFormat();
    QCOMPARE(image.name(), u"tovi-image:1.png"_s);
    QCOMPARE(QSizeF(image.width(), image.height()), QSizeF(3, 2));
    QImage shown;
    QVERIFY(shown.loadFromData(doc.resource(QTextDocument::ImageResource, QUrl(image.name())).toByteArray()));
    QCOMPARE(shown.size(), QSize(3, 2));
    QCOMPARE(shown.pixelColor(2, 1), QColor(0, 128, 255));
}

void tst_RtfReader::replacesContentAndIsNotUndoable()
{
    QTextDocument doc;
    doc.setPlainText(u"old"_s);
    QTextCursor(&doc).insertText(u"typed"_s);
    QVERIFY(doc.isUndoAvailable());
    QCOMPARE(read("{\\rtf1 new\\par}", &doc), u"new"_s);
    QVERIFY(!doc.isUndoAvailable());
    QVERIFY(doc.isUndoRedoEnabled());
    QVERIFY(!doc.isModified());
    QTextCursor(&doc).insertText(u"x"_s);
    QVERIFY(doc.isUndoAvailable()); // undo works again for what comes after the load

    // A second load drops the first one's pictures with its text.
    const QByteArray png = imageBytes("PNG", {2, 2});
    read("{\\rtf1 {\\pict\\pngblip " + png.toHex() + "}}", &doc);
    read("{\\rtf1 plain}", &doc);
    QCOMPARE(docText(doc), u"plain"_s);
    QVERIFY(doc.resource(QTextDocument::ImageResource, QUrl(u"tovi-image:1.png"_s)).isNull());
}

QTEST_MAIN(tst_RtfReader)
#include "tst_rtfreader.moc"
