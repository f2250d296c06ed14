// Ruby, 縦中横 and 傍点 in RTF: the forms Word and LibreOffice write read into annotations, our
// RTF read back into the same annotations, and both directions through a headless LibreOffice:
// our RTF as its flat ODT shows it, and its own RTF as we read it.
#include "richtext/annotations.h"
#include "richtext/rtfreader.h"
#include "richtext/rtfwriter.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>

using namespace tovi;
using namespace tovi::annotation;
using namespace Qt::StringLiterals;

using Rubies = QList<Ruby>;
using Runs = QList<Run>;
using Emphases = QList<EmphasisRun>;
// Test data columns travel through QVariant, so addColumn and QFETCH need these list types known
// as metatypes. The aliases give the macro a plain name, and the same names serve as column types
// in reads_data() and reads().
Q_DECLARE_METATYPE(Rubies)
Q_DECLARE_METATYPE(Runs)
Q_DECLARE_METATYPE(Emphases)

namespace tovi::annotation {
// For QCOMPARE's report of a difference.
char *toString(const Ruby &r)
{
    // A mono ruby prints its readings joined with '|', so that かん|じ and か|んじ look different in a
    // failure report, where the joined reading would be かんじ for both.
    return QTest::toString(u"{%1+%2 %3%4 jc%5 size %6 raise %7 font '%8'}"_s.arg(r.start).arg(r.length)
                               .arg(r.mono ? r.readings.join(u'|') : r.reading, r.mono ? u" mono"_s : QString())
                               .arg(r.align).arg(r.size).arg(r.raise).arg(r.font));
}
char *toString(const Run &r) { return QTest::toString(u"{%1+%2}"_s.arg(r.start).arg(r.length)); }
char *toString(const EmphasisRun &r)
{
    // The kind is printed as its enum number.
    return QTest::toString(u"{%1+%2 kind %3}"_s.arg(r.start).arg(r.length).arg(int(r.kind)));
}
} // namespace tovi::annotation

namespace {

// A document of one paragraph in 12-point text (fs24), font 0 a Japanese font with code page
// 932 bytes, font 1 a Latin one.
QByteArray rtfOf(const QByteArray &body)
{
    // The body is put in front of the one closing \par, which must not open a second paragraph:
    // reads() expects exactly one block.
    return "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 IPAMincho;}{\\f1\\fswiss Arial;}}"
           "\\pard\\plain\\f0\\fs24 " +
           body + "\\par}";
}

// The defaults stand for a ruby that follows its base. Over the 12-point text of rtfOf(), hps12,
// up 11 and the base's own font read as size 0, raise 0 and an empty font, while hps20, up 5 and
// Arial are kept as 20, 5 and "Arial". Tests that hand the result to putRuby() pass 0, 0 for start
// and length, since the range is given there.
Ruby ruby(int start, int length, const QString &reading, int align = 2, int size = 0, int raise = 0,
          const QString &font = {})
{
    Ruby r;
    r.start = start;
    r.length = length;
    r.reading = reading;
    r.align = align;
    r.size = size;
    r.raise = raise;
    r.font = font;
    return r;
}

// The length is the number of readings, so this fits only bases whose characters are one UTF-16
// unit each. The readings かん and じ give length 2 and the joined reading かんじ.
Ruby monoRuby(int start, const QStringList &readings)
{
    Ruby r;
    r.start = start;
    r.length = int(readings.size());
    r.mono = true;
    r.readings = readings;
    r.reading = readings.join(QString());
    return r;
}

// The reading かんじ and the base 漢字 as \uN with '?' fallbacks.
const QByteArray kKanji = "\\u28450?\\u23383?";
const QByteArray kKanjiReading = "\\u12363?\\u12435?\\u12376?";

// Switches are given as RTF bytes, where a backslash is itself escaped: four in the C++ source are
// two in the file and one in the instruction. The default result is an empty group, the form in
// which the base can come only from the instruction.
QByteArray eqField(const QByteArray &switches, const QByteArray &result = "{}")
{
    return "{\\field{\\*\\fldinst { EQ " + switches + "}}{\\fldrslt " + result + "}}";
}

// Gathers the text of the fragments that still carry a field instruction. It separates a field
// kept as a field from one turned into a ruby, for which the result is empty.
QString fieldTextOf(const QTextBlock &block)
{
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().hasProperty(rtf::FieldInstruction)) text += it.fragment().text();
    return text;
}

// The part of a paragraph that a round trip must keep, compared member by member. Other formatting
// such as bold is not held here; roundTrip() covers what the writer puts out by comparing the
// bytes of two writes.
struct Annotated {
    QString text;
    Rubies rubies;
    Runs upright;
    Emphases emphasis;
    bool operator==(const Annotated &) const = default;
};

// One entry a block, in document order. Ranges count from the start of their own block, so a run
// at document position 9 behind a first paragraph of 7 characters and its separator has start 1.
QList<Annotated> annotationsOf(const QTextDocument &doc)
{
    QList<Annotated> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out.append({b.text(), rubiesOf(b), uprightRunsOf(b), emphasisRunsOf(b)});
    return out;
}

// Positions are document-wide UTF-16 units, with "to" exclusive and each paragraph break counting
// as one. In "漢字東京の太字\n二行目の振仮名" the break is 7, so 振仮名 is 12 to 15.
QTextCursor selecting(QTextDocument &doc, int from, int to)
{
    QTextCursor c(&doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    return c;
}

// Annotations set as the character properties they are, a format merged over the range.
void merge(QTextDocument &doc, int from, int to, const QTextCharFormat &f)
{
    // Merging keeps the properties already on the text, so a ruby can lie over bold or linked text
    // and an emphasis over a ruby. Setting the format instead would wipe them.
    QTextCursor c = selecting(doc, from, to);
    c.mergeCharFormat(f);
}

// Applies one ruby to the range from "from" up to, not including, "to". A group ruby puts its
// whole reading on the range; a mono ruby gives each base character its own reading under the one
// id.
void putRuby(QTextDocument &doc, int from, int to, const Ruby &r)
{
    // One id for the whole call: it ties the characters of a mono ruby together and gives rubies
    // placed side by side by two calls different ids.
    const int id = newId();
    QTextCharFormat f;
    if (!r.mono) {
        setRuby(f, r, r.reading, id);
        merge(doc, from, to, f);
        return;
    }
    // One reading a character, a surrogate pair being one.
    const QString text = doc.toPlainText();
    // "at" moves in UTF-16 units and "index" in characters. For 𠮷野家 at 1 to 5 the steps are 1 (two
    // units), 3 and 4 with readings 0, 1 and 2. If there are fewer readings than characters,
    // value() yields an empty string for the rest.
    for (int at = from, index = 0; at < to; ++index) {
        const int n = text[at].isHighSurrogate() ? 2 : 1;
        setRuby(f, r, r.readings.value(index), id);
        merge(doc, at, at + n, f);
        at += n;
    }
}

// Each call takes a new id as the property's value. Two adjoining runs would otherwise have equal
// formats and nothing to show where one ends, as with 34 and ab in roundTrip().
void putUpright(QTextDocument &doc, int from, int to)
{
    QTextCharFormat f;
    f.setProperty(Upright, newId());
    merge(doc, from, to, f);
}

// The property holds the kind alone, without an id, so two adjoining ranges of the same kind
// cannot be told apart. The tests therefore put different kinds next to each other.
void putEmphasis(QTextDocument &doc, int from, int to, Emphasis kind)
{
    QTextCharFormat f;
    f.setProperty(EmphasisMark, int(kind));
    merge(doc, from, to, f);
}

// What a flat ODT paragraph holds: its text outside ruby readings, its rubies (base and
// reading), and each span's text with its style's text properties.
struct LoSpan {
    QString text;
    // Empty when the text is in no span, or when its style has no text properties.
    QXmlStreamAttributes props;
};
struct LoRuby {
    QString base;
    QString reading;
    bool operator==(const LoRuby &) const = default;
};
struct LoParagraph {
    QString text;
    QList<LoRuby> rubies;
    QList<LoSpan> spans;
};

// Reads the XML in one pass. The styles come before the body in the file, so the table is filled
// by the time spans look their style up. On malformed XML *error is set and the paragraphs read so
// far are returned; otherwise *error is left alone, so the caller must pass it in empty.
QList<LoParagraph> parseFodt(QIODevice *in, QString *error)
{
    QXmlStreamReader xml(in);
    QHash<QString, QXmlStreamAttributes> styles;
    QString styleName;
    QList<LoParagraph> paras;
    // A stack, because spans can nest. Text takes the properties of the innermost span's style
    // only; those of outer spans are not combined with it.
    QStringList spanStyles;
    // inBody keeps paragraphs inside style definitions, such as headers and footers, out of the
    // result. inPara drops the white space between elements, which also arrives as character data.
    bool inBody = false, inPara = false;
    // Depth counters rather than a look at the direct parent, so text inside a span within the
    // base or the reading is still counted as such.
    int inRubyText = 0, inRubyBase = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.qualifiedName();
            // The name is held only while its style:style is open. Text properties met elsewhere,
            // as in a default style, find it empty and are not stored.
            if (name == u"style:style") styleName = xml.attributes().value(u"style:name"_s).toString();
            else if (name == u"style:text-properties" && !styleName.isEmpty()) styles[styleName] = xml.attributes();
            else if (name == u"office:body") inBody = true;
            else if (inBody && (name == u"text:p" || name == u"text:h")) {
                paras.append(LoParagraph{});
                inPara = true;
            }
            else if (inBody && name == u"text:span") spanStyles.append(xml.attributes().value(u"text:style-name"_s).toString());
            else if (inBody && name == u"text:ruby") paras.back().rubies.append(LoRuby{});
            else if (inBody && name == u"text:ruby-base") ++inRubyBase;
            else if (inBody && name == u"text:ruby-text") ++inRubyText;
        } else if (xml.isEndElement()) {
            const QStringView name = xml.qualifiedName();
            if (name == u"style:style") styleName.clear();
            else if (name == u"text:p" || name == u"text:h") inPara = false;
            else if (inBody && name == u"text:span" && !spanStyles.isEmpty()) spanStyles.removeLast();
            else if (inBody && name == u"text:ruby-base") --inRubyBase;
            else if (inBody && name == u"text:ruby-text") --inRubyText;
        } else if (xml.isCharacters() && inPara) {
            LoParagraph &p = paras.back();
            const QString t = xml.text().toString();
            // A reading goes to its ruby and nowhere else. The continue keeps it out of the
            // paragraph's text and spans, so 漢字 with かんじ above it contributes just 漢字 to the text.
            if (inRubyText) {
                if (!p.rubies.isEmpty()) p.rubies.back().reading += t;
                continue;
            }
            // Base text is recorded twice on purpose: in the ruby, and below as ordinary paragraph
            // text, since it stands in the line.
            if (inRubyBase && !p.rubies.isEmpty()) p.rubies.back().base += t;
            p.text += t;
            p.spans.append({t, spanStyles.isEmpty() ? QXmlStreamAttributes() : styles.value(spanStyles.back())});
        }
    }
    if (xml.hasError()) *error = xml.errorString();
    return paras;
}

} // namespace

// Qt Test calls initTestCase() first and runs a slot once for each row of the _data slot of the
// same name. The tests up to roundTrip() use only our reader and writer; the last two start
// LibreOffice and are skipped where it is absent.
class tst_RtfAnnotations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void reads_data();
    void reads();
    void writesLibreOfficesRubyForm();
    void roundTrip_data();
    void roundTrip();
    void libreOfficeReadsOurs();
    void weReadLibreOffices();

private:
    // Returns an empty string on success and a message for the test report otherwise.
    QString soffice(const QString &path, const QString &format);
    // Shared by both LibreOffice tests: it holds the profile, the inputs and the converted files.
    // A converted file takes its input's base name, so the tests use "ours" and "theirs" to stay
    // apart.
    QTemporaryDir m_dir;
    bool m_haveLo = false;
};

void tst_RtfAnnotations::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_haveLo = !QStandardPaths::findExecutable(u"soffice"_s).isEmpty();
}

// The column names and types must match the QFETCH lines of reads(). Each row holds the body for
// rtfOf() and everything expected of the single paragraph it makes.
void tst_RtfAnnotations::reads_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Rubies>("rubies");
    QTest::addColumn<Runs>("upright");
    QTest::addColumn<Emphases>("emphasis");
    QTest::addColumn<QString>("fieldText"); // the text that keeps a generic field

    const QString kanji = u"漢字"_s, reading = u"かんじ"_s;
    QTest::newRow("group ruby, LibreOffice's empty result")
        << "\\u21069?" + eqField("\\\\* jc2 \\\\* \"Font:IPAMincho\" \\\\* hps12 \\\\o\\\\ad(\\\\s\\\\up 11(" + kKanjiReading +
                                 ")," + kKanji + ")") + "\\u24460?"
        << u"前漢字後"_s << Rubies{ruby(1, 2, reading)} << Runs{} << Emphases{} << QString();
    // Word: the instruction in several groups, in code page 932 bytes; the base again as the
    // result, formatted there.
    QTest::newRow("Word's form, the base in the result")
        << QByteArray("{\\field{\\*\\fldinst {\\hich\\af0\\dbch\\af0\\loch\\f0  EQ \\\\* jc2 \\\\* \"Font:IPAMincho\" "
                      "\\\\* hps10 \\\\o\\\\ad(\\\\s\\\\up 9(}{\\'82\\'a9\\'82\\'f1\\'82\\'b6}{),\\'8a\\'bf\\'8e\\'9a)}}"
                      "{\\fldrslt {\\b \\'8a\\'bf\\'8e\\'9a}}}")
        << kanji << Rubies{ruby(0, 2, reading, 2, 10, 9)} << Runs{} << Emphases{} << QString();
    // Indexed by jc. Values 1 and 2 share \ad, so only the jc switch tells them apart; for jc3 the
    // field reads \o\al(...) and the expected align is 3.
    const char *directives[] = {"", "\\\\ad", "\\\\ad", "\\\\al", "\\\\ar"};
    for (int jc = 0; jc <= 4; ++jc) {
        QTest::addRow("alignment jc%d", jc)
            << eqField("\\\\* jc" + QByteArray::number(jc) + " \\\\* hps12 \\\\o" + directives[jc] + "(\\\\s\\\\up 11(" +
                       kKanjiReading + ")," + kKanji + ")")
            << kanji << Rubies{ruby(0, 2, reading, jc)} << Runs{} << Emphases{} << QString();
    }
    // Without a jc switch the directive decides: \al gives 3 here, and in the rows below \ad gives
    // 2 and a bare \o gives 0.
    QTest::newRow("no jc: the directive's alignment")
        << eqField("\\\\o\\\\al(\\\\s\\\\up 11(" + kKanjiReading + ")," + kKanji + ")") << kanji
        << Rubies{ruby(0, 2, reading, 3)} << Runs{} << Emphases{} << QString();
    QTest::newRow("hps, up and font of their own")
        << eqField("\\\\* jc2 \\\\* \"Font:Arial\" \\\\* hps20 \\\\o\\\\ad(\\\\s\\\\up 5(" + kKanjiReading + ")," + kKanji + ")")
        << kanji << Rubies{ruby(0, 2, reading, 2, 20, 5, u"Arial"_s)} << Runs{} << Emphases{} << QString();
    // The groups close in the middle of the reading and of the base: か and ん in one, じ and 漢 in
    // the next, 字 in the last. The arguments can be parsed only from the text joined across all
    // groups.
    QTest::newRow("instruction split inside an argument")
        << QByteArray("{\\field{\\*\\fldinst { EQ \\\\* jc1 }{\\\\o\\\\ad(\\\\s\\\\up 11(\\u12363?\\u12435?}{\\u12376?),"
                      "\\u28450?}{\\u23383?)}}{\\fldrslt }}")
        << kanji << Rubies{ruby(0, 2, reading, 1)} << Runs{} << Emphases{} << QString();
    // With no \fldrslt at all the base has to be taken from the instruction's second argument.
    QTest::newRow("field without a result")
        << QByteArray("{\\field{\\*\\fldinst EQ \\\\o(\\\\s\\\\up 11(\\u12424?),\\u35501?)}}")
        << u"読"_s << Rubies{ruby(0, 1, u"よ"_s, 0)} << Runs{} << Emphases{} << QString();
    // An escaped comma or parenthesis is text, not syntax. The base x\(y\) becomes x(y), four
    // characters, and the comma in the reading does not start a new argument.
    QTest::newRow("escaped parenthesis and comma in the arguments")
        << eqField("\\\\o\\\\ad(\\\\s\\\\up 11(a\\\\,b),x\\\\(y\\\\))") << u"x(y)"_s
        << Rubies{ruby(0, 4, u"a,b"_s)} << Runs{} << Emphases{} << QString();
    // The two fields have the same formatting and nothing between them, so the reader must keep
    // them apart by itself: starts 0 and 1, length 1 each.
    QTest::newRow("two rubies side by side stay two")
        << eqField("\\\\o\\\\ad(\\\\s\\\\up 11(\\u12363?\\u12435?),\\u28450?)") +
               eqField("\\\\o\\\\ad(\\\\s\\\\up 11(\\u12376?),\\u23383?)")
        << kanji << Rubies{ruby(0, 1, u"かん"_s), ruby(1, 1, u"じ"_s)} << Runs{} << Emphases{} << QString();
    // The same two fields as in the row above; only the markers in front turn them into one mono
    // ruby of length 2. The markers are \* destinations, which a reader that does not know them
    // skips.
    QTest::newRow("mono ruby: one marked field a character")
        << "{\\*\\tovimonoruby0}" + eqField("\\\\o\\\\ad(\\\\s\\\\up 11(\\u12363?\\u12435?),\\u28450?)") +
               "{\\*\\tovimonoruby1}" + eqField("\\\\o\\\\ad(\\\\s\\\\up 11(\\u12376?),\\u23383?)")
        << kanji << Rubies{monoRuby(0, {u"かん"_s, u"じ"_s})} << Runs{} << Emphases{} << QString();
    // LibreOffice's combined characters, and a nested formula: EQ fields that set no ruby.
    QTest::newRow("combined characters stay a field")
        << QByteArray("{\\field{\\*\\fldinst  EQ \\\\o (\\\\s\\\\up 6(1), \\\\s\\\\do 2(2))}{\\fldrslt 12}}") << u"12"_s
        << Rubies{} << Runs{} << Emphases{} << u"12"_s;
    // The reading has unescaped parentheses, unlike the escaped row above, so this is no plain
    // ruby. The field's result is kept as text with its instruction.
    QTest::newRow("nested formula stays a field")
        << eqField("\\\\o\\\\ad(\\\\s\\\\up 11(a(b)c),xy)", "xy") << u"xy"_s << Rubies{} << Runs{} << Emphases{}
        << u"xy"_s;
    QTest::newRow("fraction stays a field")
        << eqField("\\\\f(1,2)", "1/2") << u"1/2"_s << Rubies{} << Runs{} << Emphases{} << u"1/2"_s;

    // Ranges are start and length: in a12b the run {1, 2} covers the two digits.
    QTest::newRow("horzvert on") << QByteArray("a{\\horzvert1 12}b") << u"a12b"_s << Rubies{} << Runs{{1, 2}}
                                 << Emphases{} << QString();
    QTest::newRow("horzvert without a number") << QByteArray("a{\\horzvert 12}b") << u"a12b"_s << Rubies{}
                                               << Runs{{1, 2}} << Emphases{} << QString();
    QTest::newRow("horzvert0 ends the run") << QByteArray("\\horzvert1 12\\horzvert0 34") << u"1234"_s << Rubies{}
                                            << Runs{{0, 2}} << Emphases{} << QString();
    // The runs touch and have the same setting, yet each group's control word opens a run of its
    // own, hence {0, 2} and {2, 2} and not {0, 4}.
    QTest::newRow("each horzvert a run of its own") << QByteArray("{\\horzvert1 12}{\\horzvert1 34}") << u"1234"_s
                                                    << Rubies{} << Runs{{0, 2}, {2, 2}} << Emphases{} << QString();
    // The bold group inherits the setting and splits the text into three fragments, but the run
    // must still be reported as one of length 3.
    QTest::newRow("one run across inner groups") << QByteArray("{\\horzvert1 1{\\b 2}3}") << u"123"_s << Rubies{}
                                                 << Runs{{0, 3}} << Emphases{} << QString();
    // Pairs each RTF control word with the kind it reads as. The rows wrap AB between x and y, so
    // a mark leaking out of its group would change the expected {1, 2}.
    const std::pair<const char *, Emphasis> marks[] = {{"accdot", Emphasis::Dot},
                                                       {"acccomma", Emphasis::Sesame},
                                                       {"acccircle", Emphasis::Circle},
                                                       {"accunderdot", Emphasis::UnderDot}};
    for (const auto &[word, kind] : marks) {
        QTest::addRow("%s", word) << "x{\\" + QByteArray(word) + " AB}y" << u"xABy"_s << Rubies{} << Runs{}
                                  << Emphases{{1, 2, kind}} << QString();
    }
    QTest::newRow("accnone ends the marks") << QByteArray("\\acccomma AB\\accnone CD") << u"ABCD"_s << Rubies{}
                                            << Runs{} << Emphases{{0, 2, Emphasis::Sesame}} << QString();
    QTest::newRow("twoinone is neither") << QByteArray("{\\twoinone1 AB}") << u"AB"_s << Rubies{} << Runs{}
                                         << Emphases{} << QString();
}

void tst_RtfAnnotations::reads()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(Rubies, rubies);
    QFETCH(Runs, upright);
    QFETCH(Emphases, emphasis);
    QFETCH(QString, fieldText);

    QTextDocument doc;
    tovi::rtf::read(rtfOf(body), &doc);
    // Checked first because everything below looks at the first block alone.
    QCOMPARE(doc.blockCount(), 1);
    const QTextBlock b = doc.begin();
    QCOMPARE(b.text(), text);
    QCOMPARE(rubiesOf(b), rubies);
    QCOMPARE(uprightRunsOf(b), upright);
    QCOMPARE(emphasisRunsOf(b), emphasis);
    // Tells the two ways of having no ruby apart: a field kept whole shows its result here, while
    // plain text shows nothing.
    QCOMPARE(fieldTextOf(b), fieldText);
}

// LibreOffice's own shape of the field: the instruction in a group of its own, the values
// spelt out (the font only when the ruby has one of its own), the base and reading as \uN
// with code page 932 bytes, and an empty result.
void tst_RtfAnnotations::writesLibreOfficesRubyForm()
{
    QTextDocument doc;
    // The 12-point font fixes the expected numbers: a ruby with size and raise left unset is
    // written out as hps12 and up 11.
    QFont font(u"IPAMincho"_s);
    font.setPointSize(12);
    doc.setDefaultFont(font);
    doc.setPlainText(u"漢字"_s);
    Ruby r;
    r.reading = u"かんじ"_s;
    putRuby(doc, 0, 2, r);
    // Lines break between tokens, which readers ignore.
    const QByteArray rtf = tovi::rtf::write(&doc).replace("\r\n", "");
    const QByteArray expected = "{\\field{\\*\\fldinst { EQ \\\\* jc2 \\\\* hps12 "
                                "\\\\o\\\\ad(\\\\s\\\\up 11(\\uc2\\u12363\\'82\\'a9\\u12435\\'82\\'f1\\u12376\\'82\\'b6),"
                                "\\u28450\\'8a\\'bf\\u23383\\'8e\\'9a)}}{\\fldrslt {}}}";
    QVERIFY2(rtf.contains(expected), rtf.constData());
    // The base stands once, in the instruction.
    QCOMPARE(rtf.count("\\u28450"), 1);
}

// The number picks the case of the switch in roundTrip(), so a new row needs a matching case
// there.
void tst_RtfAnnotations::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("group rubies, side by side and over formatted text") << 0;
    QTest::newRow("mono ruby, a surrogate pair in its base") << 1;
    QTest::newRow("ruby values of their own, escaped arguments") << 2;
    QTest::newRow("縦中横 runs, adjacent and beside a ruby") << 3;
    QTest::newRow("each emphasis, over a ruby and a 縦中横 run") << 4;
    QTest::newRow("ruby in a hyperlink, small text") << 5;
}

void tst_RtfAnnotations::roundTrip()
{
    QFETCH(int, kind);
    QTextDocument doc;
    QFont font(u"IPAMincho"_s);
    // 10.5 points are 21 half-points, an odd number that does not halve evenly. A ruby of default
    // size must still come back with size 0 and not with the rounded number.
    font.setPointSizeF(10.5);
    doc.setDefaultFont(font);
    auto rubyOver = [&](int from, int to, const Ruby &r) { putRuby(doc, from, to, r); };
    auto upright = [&](int from, int to) { putUpright(doc, from, to); };
    auto emphasis = [&](int from, int to, Emphasis e) { putEmphasis(doc, from, to, e); };
    switch (kind) {
    case 0: {
        doc.setPlainText(u"漢字東京の太字\n二行目の振仮名"_s);
        rubyOver(0, 2, ruby(0, 0, u"かんじ"_s));
        rubyOver(2, 4, ruby(0, 0, u"とうきょう"_s, 0));
        // Bold goes on 太字 before the ruby does, so the ruby lies over text that already has
        // formatting of its own.
        QTextCursor b = selecting(doc, 5, 7);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        b.mergeCharFormat(bold);
        rubyOver(5, 7, ruby(0, 0, u"ふとじ"_s, 1));
        rubyOver(12, 15, ruby(0, 0, u"ふりがな"_s, 3));
        break;
    }
    case 1: {
        // 𠮷 is a surrogate pair, so the three base characters 𠮷野家 take up positions 1 to 5 and
        // meet three readings.
        doc.setPlainText(u"前𠮷野家後"_s);
        Ruby r;
        r.mono = true;
        r.readings = {u"よし"_s, u"の"_s, u"や"_s};
        rubyOver(1, 5, r);
        break;
    }
    case 2:
        doc.setPlainText(u"a(b),c\\d 漢字"_s);
        // Base and reading hold each character with a meaning in the arguments: parentheses, comma
        // and backslash. The reading ends in a backslash, which unescaped would swallow the
        // parenthesis closing it.
        rubyOver(0, 8, ruby(0, 0, u"x(y),z\\"_s, 4, 9, 3, u"Arial"_s));
        rubyOver(9, 11, ruby(0, 0, u"かんじ"_s, 2, 0, 15));
        break;
    case 3:
        doc.setPlainText(u"第12回34ab漢字"_s);
        upright(1, 3);
        // 34 and ab adjoin and must come back as two runs; the second also touches the ruby that
        // begins at 8.
        upright(4, 6);
        upright(6, 8);
        rubyOver(8, 10, ruby(0, 0, u"かんじ"_s));
        break;
    case 4:
        doc.setPlainText(u"大切な事12と漢字と点"_s);
        emphasis(0, 2, Emphasis::Dot);
        emphasis(2, 3, Emphasis::Sesame);
        emphasis(3, 4, Emphasis::Circle);
        // One range takes both an upright run and a mark, and below 漢字 takes both a ruby and a
        // mark, so the writer has to nest the two forms without losing either.
        upright(4, 6);
        emphasis(4, 6, Emphasis::Sesame);
        rubyOver(7, 9, ruby(0, 0, u"かんじ"_s));
        emphasis(7, 9, Emphasis::Sesame);
        emphasis(10, 11, Emphasis::UnderDot);
        break;
    case 5: {
        doc.setPlainText(u"リンクの漢字"_s);
        // The link covers the whole text and the ruby only its last two characters, so the ruby's
        // field is written inside the link. The 8-point size moves the ruby's defaults away from
        // those of the document font.
        QTextCursor link = selecting(doc, 0, 6);
        QTextCharFormat f;
        f.setAnchor(true);
        f.setAnchorHref(u"https://example.org/"_s);
        f.setFontPointSize(8);
        link.mergeCharFormat(f);
        rubyOver(4, 6, ruby(0, 0, u"かんじ"_s));
        break;
    }
    }
    QTextDocument back;
    // Both documents start from the same default font; with different ones the second write could
    // differ for reasons that have nothing to do with the reader.
    back.setDefaultFont(font);
    const QByteArray rtf = tovi::rtf::write(&doc);
    tovi::rtf::read(rtf, &back);
    QCOMPARE(annotationsOf(back), annotationsOf(doc));
    // Writing the document read back gives the same file.
    QCOMPARE(tovi::rtf::write(&back), rtf);
}

// Converts the file at path to the given format, writing the result into m_dir under the same base
// name.
QString tst_RtfAnnotations::soffice(const QString &path, const QString &format)
{
    QProcess lo;
    // Puts error output together with standard output, so the message below holds whatever soffice
    // printed.
    lo.setProcessChannelMode(QProcess::MergedChannels);
    // A profile directory of its own keeps the conversion clear of the user's settings and of an
    // instance already running, which would otherwise take the request over.
    lo.start(QStandardPaths::findExecutable(u"soffice"_s),
             {u"--headless"_s, u"--norestore"_s,
              u"-env:UserInstallation="_s + QUrl::fromLocalFile(m_dir.filePath(u"lo-profile"_s)).toString(),
              u"--convert-to"_s, format, u"--outdir"_s, m_dir.path(), path});
    if (!lo.waitForStarted()) return u"cannot start soffice: "_s + lo.errorString();
    // On a timeout the process is killed and waited for, so that the QProcess is not destroyed
    // while its program still runs.
    if (!lo.waitForFinished(120'000)) {
        lo.kill();
        lo.waitForFinished(5'000);
        return u"soffice did not finish in 120 s"_s;
    }
    if (lo.exitStatus() != QProcess::NormalExit || lo.exitCode() != 0)
        return u"soffice failed (exit %1): %2"_s.arg(lo.exitCode()).arg(QString::fromLocal8Bit(lo.readAll()));
    return {};
}

void tst_RtfAnnotations::libreOfficeReadsOurs()
{
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    QTextDocument doc;
    doc.setPlainText(u"前漢字後東京\n第12回大切な点線円下"_s);
    {
        putRuby(doc, 1, 3, ruby(0, 0, u"かんじ"_s));
        Ruby mono;
        mono.mono = true;
        mono.readings = {u"とう"_s, u"きょう"_s};
        putRuby(doc, 4, 6, mono);
        putUpright(doc, 8, 10);
        // Positions count over the paragraph break at 6, so the second paragraph starts at 7 and
        // 大切 is 11 to 13. Dot is the only mark over two characters; 線 at 15 stays unmarked between
        // two marked ones.
        const std::pair<int, Emphasis> marks[] = {{11, Emphasis::Dot}, {14, Emphasis::Sesame},
                                                  {16, Emphasis::Circle}, {17, Emphasis::UnderDot}};
        for (const auto &[at, kind] : marks) putEmphasis(doc, at, at + (kind == Emphasis::Dot ? 2 : 1), kind);
    }
    const QString rtfPath = m_dir.filePath(u"ours.rtf"_s);
    QFile rtf(rtfPath);
    QVERIFY(rtf.open(QIODevice::WriteOnly));
    rtf.write(tovi::rtf::write(&doc));
    // Closing flushes the file before soffice opens it.
    rtf.close();
    const QString error = soffice(rtfPath, u"fodt"_s);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile fodt(m_dir.filePath(u"ours.fodt"_s));
    QVERIFY(fodt.open(QIODevice::ReadOnly));
    QString xmlError;
    const QList<LoParagraph> paras = parseFodt(&fodt, &xmlError);
    QVERIFY2(xmlError.isEmpty(), qPrintable(xmlError));
    QCOMPARE(paras.size(), 2);

    // Each base once, its reading beside it; the mono ruby one ruby a character.
    QCOMPARE(paras[0].text, u"前漢字後東京"_s);
    // The mono ruby arrives as two rubies, 東 and 京, because each character is written as a field
    // of its own.
    const QList<LoRuby> rubies = {{u"漢字"_s, u"かんじ"_s}, {u"東"_s, u"とう"_s}, {u"京"_s, u"きょう"_s}};
    QCOMPARE(paras[0].rubies, rubies);

    QCOMPARE(paras[1].text, u"第12回大切な点線円下"_s);
    // Finds a span by its exact text, so each string asked for must be a stretch of text with a
    // style of its own. Text that is not found gives empty attributes.
    auto propsOf = [&](const QString &text) {
        for (const LoSpan &s : paras[1].spans)
            if (s.text == text) return s.props;
        return QXmlStreamAttributes();
    };
    // \horzvert1 is text rotated into the line, at its own size.
    QCOMPARE(propsOf(u"12"_s).value(u"style:text-rotation-angle"_s), u"90"_s);
    QCOMPARE(propsOf(u"12"_s).value(u"style:text-rotation-scale"_s), u"fixed"_s);
    QVERIFY(!propsOf(u"回"_s).hasAttribute(u"style:text-rotation-angle"_s));
    // The names LibreOffice uses for our kinds: Sesame is "accent above" and UnderDot is "dot
    // below".
    const std::pair<QString, QString> marks[] = {{u"大切"_s, u"dot above"_s}, {u"点"_s, u"accent above"_s},
                                                 {u"円"_s, u"circle above"_s}, {u"下"_s, u"dot below"_s}};
    for (const auto &[text, mark] : marks)
        QCOMPARE(propsOf(text).value(u"style:text-emphasize"_s), mark);
    // な directly follows the marked 大切, so this shows that the mark ends with its range. A missing
    // attribute and an explicit "none" both mean no mark.
    const QStringView after = propsOf(u"な"_s).value(u"style:text-emphasize"_s);
    QVERIFY(after.isEmpty() || after == u"none");
}

// LibreOffice's RTF of a flat ODT with ruby (three alignments), rotated text and emphasis.
void tst_RtfAnnotations::weReadLibreOffices()
{
    if (!m_haveLo) QSKIP("LibreOffice (soffice) is not installed");
    const QString fodtPath = m_dir.filePath(u"theirs.fodt"_s);
    QFile fodt(fodtPath);
    QVERIFY(fodt.open(QIODevice::WriteOnly));
    // Style RD distributes the reading, RC centres it and RL sets it left, which are read below as
    // align 2, 0 and 3. The rubies over 東京 and 読 have no text between them, so they also test that
    // neighbours stay separate.
    fodt.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="RC" style:family="ruby"><style:ruby-properties style:ruby-position="above" style:ruby-align="center"/></style:style>
<style:style style:name="RD" style:family="ruby"><style:ruby-properties style:ruby-position="above" style:ruby-align="distribute-space"/></style:style>
<style:style style:name="RL" style:family="ruby"><style:ruby-properties style:ruby-position="above" style:ruby-align="left"/></style:style>
<style:style style:name="V" style:family="text"><style:text-properties style:text-rotation-angle="90" style:text-rotation-scale="fixed"/></style:style>
<style:style style:name="E1" style:family="text"><style:text-properties style:text-emphasize="dot above"/></style:style>
<style:style style:name="E2" style:family="text"><style:text-properties style:text-emphasize="accent above"/></style:style>
<style:style style:name="E3" style:family="text"><style:text-properties style:text-emphasize="circle above"/></style:style>
<style:style style:name="E4" style:family="text"><style:text-properties style:text-emphasize="dot below"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p>前<text:ruby text:style-name="RD"><text:ruby-base>漢字</text:ruby-base><text:ruby-text>かんじ</text:ruby-text></text:ruby>と<text:ruby text:style-name="RC"><text:ruby-base>東京</text:ruby-base><text:ruby-text>とうきょう</text:ruby-text></text:ruby><text:ruby text:style-name="RL"><text:ruby-base>読</text:ruby-base><text:ruby-text>よ</text:ruby-text></text:ruby></text:p>
<text:p>第<text:span text:style-name="V">12</text:span>回<text:span text:style-name="E1">大切</text:span>な<text:span text:style-name="E2">点</text:span><text:span text:style-name="E3">円</text:span><text:span text:style-name="E4">下</text:span></text:p>
</office:text></office:body></office:document>
)");
    fodt.close();
    const QString error = soffice(fodtPath, u"rtf"_s);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile rtf(m_dir.filePath(u"theirs.rtf"_s));
    QVERIFY(rtf.open(QIODevice::ReadOnly));
    QTextDocument doc;
    tovi::rtf::read(rtf.readAll(), &doc);
    QCOMPARE(doc.blockCount(), 2);
    const QTextBlock first = doc.begin();
    QCOMPARE(first.text(), u"前漢字と東京読"_s);
    // A copy, as the loop below clears fields in it before the comparison.
    QList<Ruby> rubies = rubiesOf(first);
    // Size, raise and font are what LibreOffice chose; the rest is the document's.
    for (Ruby &r : rubies) {
        r.size = 0;
        r.raise = 0;
        r.font.clear();
    }
    QCOMPARE(rubies, (Rubies{ruby(1, 2, u"かんじ"_s, 2), ruby(4, 2, u"とうきょう"_s, 0), ruby(6, 1, u"よ"_s, 3)}));
    const QTextBlock second = first.next();
    QCOMPARE(second.text(), u"第12回大切な点円下"_s);
    QCOMPARE(uprightRunsOf(second), (Runs{{1, 2}}));
    // Offsets in 第12回大切な点円下: 大切 is 4 and 5, then 点, 円 and 下 are 7, 8 and 9. The three neighbours
    // differ in kind and so stay three runs.
    QCOMPARE(emphasisRunsOf(second), (Emphases{{4, 2, Emphasis::Dot}, {7, 1, Emphasis::Sesame},
                                               {8, 1, Emphasis::Circle}, {9, 1, Emphasis::UnderDot}}));
}

// Fonts and text documents need a GUI application object, which QTEST_MAIN sets up before it runs
// the tests. The moc output is included after it because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(tst_RtfAnnotations)
#include "tst_rtfannotations.moc"
