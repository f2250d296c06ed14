/*
 * Builds pairs of QTextDocuments from strings, runs compareDocuments on them and checks the
 * changes it reports. Most tests turn the changes into one-line strings with describe and compare
 * the lists, so kind, place, texts, spans and order are checked together. The random test works
 * the other way round: applied replays the text changes on the older text and the result must be
 * the newer one. Options travel through the data tables as an int of flag bits, which optionsOf
 * turns into CompareOptions.
 */
#include "compare/comparison.h"

#include <QAbstractTextDocumentLayout>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <memory>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// One bit apiece, so a row can join them: Width | Blanks is 3 and sets two options.
constexpr int Blanks = 1, Width = 2, LineBreaks = 4;

// A masked bit becomes a bool, whatever its size: 6 gives 0, 2 and 4 for the three tests, so width
// and line breaks are ignored and blanks count.
CompareOptions optionsOf(int flags)
{
    CompareOptions o;
    o.ignoreBlanks = flags & Blanks;
    o.ignoreWidth = flags & Width;
    o.ignoreLineBreaks = flags & LineBreaks;
    return o;
}

// One change in a line: kind, place, the texts (breaks as ↵) and both spans.
QString describe(const TextChange &c)
{
    // The kind's number is the index, so the letters must stand in the order of the enum's values.
    static const char *const kinds[] = {"I", "D", "R", "F"};
    // Takes the text by value because replace works in place. U+2028 is left as it is, so a line
    // break inside a paragraph can be told from a paragraph break in the expected strings.
    auto shown = [](QString t) { return t.replace(u'\n', u'↵'); };
    QString s = QStringLiteral("%1 %2:%3 [%4|%5] o%6+%7 n%8+%9")
                    .arg(QLatin1String(kinds[c.kind]))
                    .arg(c.line)
                    .arg(c.column)
                    .arg(shown(c.oldText), shown(c.newText))
                    .arg(c.oldStart)
                    .arg(c.oldLength)
                    .arg(c.newStart)
                    .arg(c.newLength);
    // The names of the changed properties are added for this kind alone; the other kinds end at
    // the spans.
    if (c.kind == TextChange::Formatting) s += u' ' + c.formatting;
    return s;
}

QStringList describeAll(const Comparison &c)
{
    QStringList out;
    for (const TextChange &t : c.changes) out << describe(t);
    return out;
}

// Swaps one character for one, so an index into the result is still a document position and the
// spans of a change can be used on it directly. U+2028 stays.
QString flatText(const QTextDocument &d)
{
    QString t = d.toRawText();
    for (QChar &ch : t)
        if (ch == QChar::ParagraphSeparator || ch.unicode() == 0xfdd0 || ch.unicode() == 0xfdd1) ch = u'\n';
    return t;
}

// The older text with every text change made: must give the newer text.
QString applied(const QTextDocument &older, const Comparison &c)
{
    const QString old = flatText(older);
    QString out;
    int at = 0;
    // Copies the older text up to a change, puts in the new text and steps over the replaced part.
    // With 吾輩は猫である。 and 白い put in at 3+0, it takes 吾輩は, then 白い, and goes on from 3. This needs
    // the changes in rising order of oldStart, without overlap.
    for (const TextChange &t : c.changes) {
        // A formatting change leaves the text alone; its characters come over with the next
        // stretch copied.
        if (t.kind == TextChange::Formatting) continue;
        out += old.mid(at, t.oldStart - at);
        out += t.newText;
        at = t.oldStart + t.oldLength;
    }
    // The tail after the last change, or the whole older text when there is none.
    return out + old.mid(at);
}

} // namespace

// Qt Test finds the slots by name: one ending in _data fills the table, and the slot without that
// ending then runs once for each row.
class tst_Comparison : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
    void wrappingInTheViewIsNoChange();
    void formatting_data();
    void formatting();
    void tableCell();
    void context();
    void randomEditsGiveTheNewerText_data();
    void randomEditsGiveTheNewerText();
};

// In the expected strings line and column count from 1, while the o and n spans are offsets from 0
// in UTF-16 units. The two differ after a surrogate pair and from the second paragraph on.
void tst_Comparison::text_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("newer");
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("insertion") << u"吾輩は猫である。"_s << u"吾輩は白い猫である。"_s << 0
                               << QStringList{u"I 1:4 [|白い] o3+0 n3+2"_s};
    QTest::newRow("deletion") << u"吾輩は白い猫である。"_s << u"吾輩は猫である。"_s << 0
                              << QStringList{u"D 1:4 [白い|] o3+2 n3+0"_s};
    // The change is cut down to the one differing character at offset 1; the shared 東 and 都庁へ stay
    // out of it.
    QTest::newRow("replacement inside a word") << u"東京都庁へ"_s << u"東北都庁へ"_s << 0
                                               << QStringList{u"R 1:2 [京|北] o1+1 n1+1"_s};
    QTest::newRow("second paragraph") << u"一行目\n二行目の文"_s << u"一行目\n二行目の分"_s << 0
                                      << QStringList{u"R 2:5 [文|分] o8+1 n8+1"_s};
    QTest::newRow("paragraph break put in") << u"あいう"_s << u"あ\nいう"_s << 0 << QStringList{u"I 1:2 [|↵] o1+0 n1+1"_s};
    QTest::newRow("paragraph break taken out") << u"あ\nいう"_s << u"あいう"_s << 0
                                               << QStringList{u"D 1:2 [↵|] o1+1 n1+0"_s};
    // A move has no kind of its own: it comes as a deletion and an insertion. The insertion's line
    // is that of the newer text, where 甲 is the fourth paragraph.
    QTest::newRow("moved paragraph") << u"一\n甲\n乙\n丙\n終"_s << u"一\n乙\n丙\n甲\n終"_s << 0
                                     << QStringList{u"D 2:1 [甲↵|] o2+2 n2+0"_s, u"I 4:1 [|甲↵] o8+0 n6+2"_s};
    QTest::newRow("re-wrapped paragraph, line breaks ignored")
        << u"あいう\u2028えおかき\u2028くけ"_s << u"あ\u2028いうえお\u2028かきくけ"_s << LineBreaks << QStringList();
    QTest::newRow("re-wrapped paragraph, a change beside a moved line break")
        << u"あいう\u2028えお"_s << u"あいう\u2028えか"_s << LineBreaks << QStringList{u"R 1:6 [お|か] o5+1 n5+1"_s};
    QTest::newRow("line breaks count without the option") << u"あいう\u2028えお"_s << u"あいうえお"_s << 0
                                                          << QStringList{u"D 1:4 [\u2028|] o3+1 n3+0"_s};
    // Both characters begin with the same high surrogate, so a comparison by UTF-16 unit would
    // report half a character at o1+1. The span must cover the pair.
    QTest::newRow("surrogate pair with the same high half") << u"𠮷野"_s << u"𠮹野"_s << 0
                                                            << QStringList{u"R 1:1 [𠮷|𠮹] o0+2 n0+2"_s};
    // 𠮷 is two units but one column, so 家 is at offset 3 and column 3.
    QTest::newRow("column after a surrogate pair counts code points") << u"𠮷野家"_s << u"𠮷野屋"_s << 0
                                                                      << QStringList{u"R 1:3 [家|屋] o3+1 n3+1"_s};
    // A base and its combining mark are compared as one character: the whole か is replaced, where
    // a comparison by code point would delete the mark alone at column 2.
    QTest::newRow("combining mark taken off") << u"か\u3099く"_s << u"かく"_s << 0
                                              << QStringList{u"R 1:1 [か\u3099|か] o0+2 n0+1"_s};
    QTest::newRow("combining mark put on") << u"はし"_s << u"は\u309aし"_s << 0
                                           << QStringList{u"R 1:1 [は|は\u309a] o0+1 n0+2"_s};
    QTest::newRow("both empty") << QString() << QString() << 0 << QStringList();
    QTest::newRow("empty older") << QString() << u"あ"_s << 0 << QStringList{u"I 1:1 [|あ] o0+0 n0+1"_s};
    // One deletion spans both paragraphs, the break between them included: 1 + 1 + 1 = 3.
    QTest::newRow("empty newer") << u"あ\nい"_s << QString() << 0 << QStringList{u"D 1:1 [あ↵い|] o0+3 n0+0"_s};
    QTest::newRow("equal") << u"同じ\n文"_s << u"同じ\n文"_s << 0 << QStringList();
    QTest::newRow("blanks ignored") << u"猫 で\u3000ある\t"_s << u"猫である"_s << Blanks << QStringList();
    QTest::newRow("blanks count without the option") << u"猫\u3000である"_s << u"猫である"_s << 0
                                                     << QStringList{u"D 1:2 [\u3000|] o1+1 n1+0"_s};
    // Ignored blanks are left out of the comparison but not out of the positions: 猫, the blank and
    // で come first, so ある starts at 3.
    QTest::newRow("blanks ignored, a change after one") << u"猫 である"_s << u"猫 でない"_s << Blanks
                                                        << QStringList{u"R 1:4 [ある|ない] o3+2 n3+2"_s};
    // Two changed characters with an ignored blank between them make one change, and its texts and
    // spans take the blank in.
    QTest::newRow("blanks ignored, the change's span holds the blank") << u"猫 犬"_s << u"鳥 魚"_s << Blanks
                                                                      << QStringList{u"R 1:1 [猫 犬|鳥 魚] o0+3 n0+3"_s};
    // Half-width ｶﾞ is two characters and matches the single ガ, so equal texts may differ in
    // length. The ideographic space matches the plain one as well.
    QTest::newRow("width ignored") << u"ＡＢＣｶﾞｷﾞｮｳ\u3000１"_s << u"ABCガギョウ 1"_s << Width << QStringList();
    QTest::newRow("width counts without the option") << u"Ａ"_s << u"A"_s << 0 << QStringList{u"R 1:1 [Ａ|A] o0+1 n0+1"_s};
    // Folding the width must not drop the voiced mark, or these two would come out equal.
    QTest::newRow("width ignored, voiced and plain differ") << u"ｶﾞ"_s << u"カ"_s << Width
                                                            << QStringList{u"R 1:1 [ｶﾞ|カ] o0+2 n0+1"_s};
    QTest::newRow("width and blanks ignored together") << u"Ａ\u3000Ｂ"_s << u"AB"_s << (Width | Blanks) << QStringList();
}

// setPlainText makes a paragraph of each \n, while U+2028 stays inside one. The first argument of
// compareDocuments is the older text, and swapping the two would turn insertions into deletions.
void tst_Comparison::text()
{
    QFETCH(QString, older);
    QFETCH(QString, newer);
    QFETCH(int, options);
    QTextDocument a, b;
    a.setPlainText(older);
    b.setPlainText(newer);
    const Comparison c = compareDocuments(a, b, optionsOf(options));
    QTEST(describeAll(c), "changes");
    // equal() must agree with the list in each row, also where ignored differences leave it empty.
    QCOMPARE(c.equal(), c.changes.isEmpty());
}

void tst_Comparison::wrappingInTheViewIsNoChange()
{
    const QString text = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"_s.repeated(20);
    QTextDocument a, b;
    a.setPlainText(text);
    b.setPlainText(text);
    a.setTextWidth(120);
    b.setTextWidth(700);
    // Guards the test itself: if both widths gave the same layout, the equality below would prove
    // nothing about wrapping.
    QVERIFY(a.documentLayout()->documentSize() != b.documentLayout()->documentSize());
    QVERIFY(compareDocuments(a, b).equal());
}

void tst_Comparison::formatting_data()
{
    // Words that formatting() looks for with contains, so one row can ask for several, as "bold
    // size" does.
    QTest::addColumn<QString>("what"); // the format given to 「猫」 in the newer text
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("red coloured black") << u"black"_s << QStringList{u"F 1:3 [赤い猫|赤い猫] o2+3 n2+3 色"_s};
    QTest::newRow("bold") << u"bold"_s << QStringList{u"F 1:3 [赤い猫|赤い猫] o2+3 n2+3 太字"_s};
    QTest::newRow("size") << u"size"_s << QStringList{u"F 1:3 [赤い猫|赤い猫] o2+3 n2+3 文字サイズ"_s};
    QTest::newRow("bold and size") << u"bold size"_s << QStringList{u"F 1:3 [赤い猫|赤い猫] o2+3 n2+3 太字、文字サイズ"_s};
    // The older run is red and the newer one black throughout. 赤 and 猫 are replaced, which covers
    // their colour too; い is kept, so its colour change is reported by itself, in place between
    // the two.
    QTest::newRow("text and colour both changed: the common character's colour apart")
        << u"black text"_s
        << QStringList{u"R 1:3 [赤|黒] o2+1 n2+1"_s, u"F 1:4 [い|い] o3+1 n3+1 色"_s, u"R 1:5 [猫|犬] o4+1 n4+1"_s};
    QTest::newRow("the same format") << QString() << QStringList();
}

// Both texts have the marked words at positions 2 to 5. The replacement text has the same length,
// so one selection fits both.
void tst_Comparison::formatting()
{
    QFETCH(QString, what);
    // 「赤い猫」 is an instruction in red in the older text.
    QTextDocument a, b;
    a.setPlainText(u"本文赤い猫を見る"_s);
    QTextCursor ca(&a);
    ca.setPosition(2);
    ca.setPosition(5, QTextCursor::KeepAnchor);
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    ca.mergeCharFormat(red);

    b.setPlainText(what.contains(u"text"_s) ? u"本文黒い犬を見る"_s : u"本文赤い猫を見る"_s);
    QTextCursor cb(&b);
    cb.setPosition(2);
    cb.setPosition(5, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    // Red unless the row asks for black, so the rows for weight and size differ from the older
    // text in that property alone.
    f.setForeground(what.contains(u"black"_s) ? QColor(Qt::black) : QColor(Qt::red));
    if (what.contains(u"bold"_s)) f.setFontWeight(QFont::Bold);
    if (what.contains(u"size"_s)) f.setFontPointSize(24);
    cb.mergeCharFormat(f);
    QTEST(describeAll(compareDocuments(a, b)), "changes");
}

void tst_Comparison::tableCell()
{
    // A paragraph, a 2x2 table, a paragraph: each cell is a paragraph of its own.
    auto make = [](const QString &cell) {
        // A QTextDocument cannot be copied, so the lambda hands it over by pointer.
        auto d = std::make_unique<QTextDocument>();
        QTextCursor c(d.get());
        c.insertText(u"前"_s);
        QTextTable *t = c.insertTable(2, 2);
        t->cellAt(0, 0).firstCursorPosition().insertText(u"甲"_s);
        t->cellAt(0, 1).firstCursorPosition().insertText(u"乙"_s);
        t->cellAt(1, 0).firstCursorPosition().insertText(cell);
        t->cellAt(1, 1).firstCursorPosition().insertText(u"丁"_s);
        // insertTable leaves the cursor in the first cell; without this move 後 would go there and
        // not after the table.
        c.movePosition(QTextCursor::End);
        c.insertText(u"後"_s);
        return d;
    };
    const auto a = make(u"丙の欄"_s);
    const auto b = make(u"丙の枠"_s);
    const Comparison c = compareDocuments(*a, *b);
    QCOMPARE(c.changes.size(), 1);
    const TextChange &t = c.changes.first();
    const QTextBlock cell = b->findBlock(t.newStart);
    QCOMPARE(cell.text(), u"丙の枠"_s);
    // The expected place is worked out from the block, since the table's own marks also take
    // document positions. %2 stands for both starts: the texts agree up to the third character of
    // the cell.
    QCOMPARE(describe(t), u"R %1:3 [欄|枠] o%2+1 n%2+1"_s.arg(cell.blockNumber() + 1).arg(cell.position() + 2));
    QCOMPARE(t.line, 4); // 前, 甲, 乙, then the cell
}

void tst_Comparison::context()
{
    QTextDocument a, b;
    // The change is 百 to 萬. The ten characters before it are 二三, the break and seven more, which
    // leaves 一 out; after it the text ends, so two characters are all there is.
    a.setPlainText(u"一二三\n四五六七八九十百千万"_s);
    b.setPlainText(u"一二三\n四五六七八九十萬千万"_s);
    const Comparison c = compareDocuments(a, b);
    QCOMPARE(c.changes.size(), 1);
    QCOMPARE(c.changes[0].before, u"二三\n四五六七八九十"_s); // ten characters, the break one of them
    QCOMPARE(c.changes[0].after, u"千万"_s);

    // Eleven pairs on each side of X, one more than the context holds. Ten characters are twenty
    // units here, so counting in units would give five 𠮷 instead of ten.
    b.setPlainText(u"𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷X𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷"_s);
    a.setPlainText(u"𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷"_s);
    const Comparison d = compareDocuments(a, b);
    QCOMPARE(describeAll(d), QStringList{u"I 1:12 [|X] o22+0 n22+1"_s});
    QCOMPARE(d.changes[0].before, u"𠮷"_s.repeated(10));
    QCOMPARE(d.changes[0].after, u"𠮷"_s.repeated(10));
}

void tst_Comparison::randomEditsGiveTheNewerText_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("edits");     // -1: two unrelated texts
    QTest::addColumn<int>("paragraph"); // characters a paragraph has; 0: breaks at random
    QTest::newRow("a few edits in a short text") << 400 << 5 << 0;
    QTest::newRow("many edits") << 3000 << 300 << 0;
    QTest::newRow("many edits in long paragraphs") << 20000 << 200 << 2000;
    // Texts that share little: too costly as one run, compared paragraph by paragraph, or as
    // one replacement when there is one paragraph.
    QTest::newRow("entirely different paragraphs") << 30000 << -1 << 3000;
    QTest::newRow("entirely different, one paragraph") << 30000 << -1 << 30000;
}

void tst_Comparison::randomEditsGiveTheNewerText()
{
    QFETCH(int, length);
    QFETCH(int, edits);
    QFETCH(int, paragraph);
    // The seed comes from the row, so a failing run can be repeated. The two rows with 30000 and
    // -1 share the seed 929999 and differ in the paragraph length.
    QRandomGenerator random(length * 31 + edits);
    // With breaks at random, two of the twenty units are \n, about one pick in ten.
    const QString alphabet = paragraph ? u"あいうえおかきくけこ猫犬空海山川𠮷"_s : u"あいうえおかきくけこ猫犬空海山川𠮷\n\n"_s;
    auto randomText = [&](int n) {
        QString s;
        while (s.size() < n) {
            // With 2000, the break goes in when the length is 1999. A surrogate pair can step over
            // that place, and then the paragraph runs on.
            if (paragraph && s.size() % paragraph == paragraph - 1) s += u'\n';
            const int i = random.bounded(int(alphabet.size()));
            s += alphabet.at(i);
            // A high surrogate brings its other half along, so the text may end up one unit longer
            // than n.
            if (alphabet.at(i).isHighSurrogate()) s += alphabet.at(i + 1);
        }
        return s;
    };
    const QString older = randomText(length);
    // The edit loop below does not run for -1, so the second random text stays as made.
    QString newer = edits < 0 ? randomText(length) : older;
    for (int i = 0; i < edits; ++i) {
        const int at = random.bounded(int(newer.size()));
        // A place inside a pair is passed over, so a row may make fewer edits than it names.
        if (at > 0 && newer.at(at).isLowSurrogate()) continue;
        const int cut = int(random.bounded(3));
        int end = std::min(int(newer.size()), at + cut);
        // The cut is widened by one unit when it would leave the low half of a pair behind.
        if (end < newer.size() && newer.at(end).isLowSurrogate()) ++end;
        newer.replace(at, end - at, randomText(int(random.bounded(3))));
    }
    QTextDocument a, b;
    a.setPlainText(older);
    b.setPlainText(newer);
    const Comparison c = compareDocuments(a, b);
    // Any correct list of changes passes, since the test does not ask for the shortest one.
    QCOMPARE(applied(a, c), flatText(b));
    // Equal starts are allowed, as a deletion takes no room in the newer text.
    for (qsizetype i = 1; i < c.changes.size(); ++i) QVERIFY(c.changes[i].newStart >= c.changes[i - 1].newStart);
    // Places are checked against the newer document itself: the line from the block's number, the
    // column from code points, which toUcs4 counts as one for a pair.
    for (const TextChange &t : c.changes) {
        const QTextBlock block = b.findBlock(t.newStart);
        QCOMPARE(t.line, block.blockNumber() + 1);
        QCOMPARE(t.column, int(block.text().left(t.newStart - block.position()).toUcs4().size()) + 1);
    }
}

QTEST_MAIN(tst_Comparison)
#include "tst_comparison.moc"
