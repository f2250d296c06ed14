#include "markup/sheetcounter.h"
#include "markup/sheetlayout.h"
#include "richtext/annotations.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <limits>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// A layout as text: lines joined by "/", a line's cells by "|", an empty cell as "□" (trailing
// empty cells left out), a hanging entry as "^" and its text after the cell it hangs in. Cells
// that do not cover the paragraph in order, overlap, or leave their line are marked with "!".
QString render(QStringView text, const QList<SheetCell> &cells, int columns)
{
    QList<QStringList> lines;
    QString faults;
    // Where the next cell has to start. Line separators belong to no cell and are skipped; any
    // other gap between two cells is a fault.
    qsizetype expectedStart = 0;
    for (const SheetCell &c : cells) {
        while (expectedStart < text.size() && text[expectedStart] == QChar::LineSeparator)
            ++expectedStart;
        if (c.start != expectedStart || c.length < 1 || c.column < 0 || c.column >= columns || c.line < 0)
            faults += u'!';
        expectedStart = c.start + c.length;
        // Fills in lines that received no cell, so two separators in a row show as "あ//い". Empty
        // lines after the last cell don't appear, which is why the rows also give a line count.
        while (lines.size() <= c.line)
            lines.append(QStringList());
        QStringList &line = lines[c.line];
        const QString cellText = text.mid(c.start, c.length).toString();
        if (c.hanging) {
            // A character may hang only from the last cell of a full line. It is appended to that
            // cell's text, so お followed by a hanging 。 reads "お^。" and the line keeps its number
            // of cells.
            if (c.column != columns - 1 || line.size() != columns) faults += u'!';
            line.last() += u'^' + cellText;
            continue;
        }
        // A column below the number of cells already placed means that this cell is taken. A
        // column beyond it means that cells were skipped, and those are filled with □.
        if (c.column < line.size()) faults += u'!';
        while (line.size() < c.column)
            line.append(u"□"_s);
        line.append(cellText);
    }
    while (expectedStart < text.size() && text[expectedStart] == QChar::LineSeparator)
        ++expectedStart;
    // Text left over after the last cell means that the layout dropped characters.
    if (expectedStart != text.size()) faults += u'!';
    QStringList out;
    for (const QStringList &line : lines)
        out.append(line.join(u'|'));
    // Faults go in front, so a broken layout can't match an expected string by chance.
    return faults + out.join(u'/');
}

// Lines and characters of a whole document, paragraph by paragraph, without a cache.
struct Count {
    int lines = 0;
    int characters = 0;
};

Count countFromScratch(const QTextDocument &doc, int columns, const SheetRules &rules)
{
    Count count;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        count.lines += paragraphLines(b.text(), columns, rules);
        count.characters += sheetCharacters(b.text());
    }
    return count;
}

// Gives a line counted from 0 in the whole document: the lines of the paragraphs before, plus the
// line within the position's own paragraph. The position must lie inside the document, so that a
// block is found for it.
int lineFromScratch(const QTextDocument &doc, int position, int columns, const SheetRules &rules)
{
    const QTextBlock block = doc.findBlock(position);
    int line = 0;
    for (QTextBlock b = doc.begin(); b != block; b = b.next())
        line += paragraphLines(b.text(), columns, rules);
    return line + paragraphLineOf(block.text(), columns, rules, position - block.position());
}

} // namespace

class tst_SheetLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void partialLayoutsOfRandomText();
    void strictPullsDependOnTheLineStartAlone();
    void hangingCellEntries();
    void uprightRunTakesOneCell_data();
    void uprightRunTakesOneCell();
    void countOfAnnotatedText();
    void lineOfPosition_data();
    void lineOfPosition();
    void characters_data();
    void characters();
    void sheets_data();
    void sheets();
    void sheetAndLine_data();
    void sheetAndLine();
    void sizeAndRulesChanges();
    void randomEditsMatchACountFromScratch_data();
    void randomEditsMatchACountFromScratch();
};

namespace {

// The whole layout through layoutParagraphLines, to the end from the paragraph's start.
QList<SheetCell> layoutParagraphLines_all(const QString &text, int columns, const SheetRules &rules)
{
    QList<SheetCell> cells;
    layoutParagraphLines(text, columns, rules, 0, std::numeric_limits<int>::max(), &cells, nullptr);
    return cells;
}

void checkPartialLayouts(const QString &text, int columns, const SheetRules &rules, UprightRuns upright = {})
{
    const QList<SheetCell> whole = layoutParagraph(text, columns, rules, upright);
    const int lines = paragraphLines(text, columns, rules, upright);
    std::vector<int> starts;
    QCOMPARE(layoutParagraphLines(text, columns, rules, 0, std::numeric_limits<int>::max(), nullptr, &starts, upright),
             lines);
    QCOMPARE(int(starts.size()), lines);
    QCOMPARE(starts.front(), 0);
    for (int line = 0; line < lines; ++line) {
        QList<SheetCell> expected;
        for (const SheetCell &c : whole)
            if (c.line >= line) expected.append({c.line - line, c.column, c.start, c.length, c.hanging});
        QList<SheetCell> rest;
        std::vector<int> restStarts;
        QCOMPARE(layoutParagraphLines(text, columns, rules, starts[size_t(line)], std::numeric_limits<int>::max(),
                                      &rest, &restStarts, upright),
                 lines - line);
        QCOMPARE(rest, expected);
        QVERIFY(std::equal(restStarts.begin(), restStarts.end(), starts.begin() + line, starts.end()));
        QList<SheetCell> one;
        std::vector<int> oneStarts;
        QCOMPARE(layoutParagraphLines(text, columns, rules, starts[size_t(line)], 1, &one, &oneStarts, upright), 1);
        QList<SheetCell> expectedOne;
        for (const SheetCell &c : expected)
            if (c.line == 0) expectedOne.append(c);
        QCOMPARE(one, expectedOne);
        // Where it stops before the end, the next line's start comes last.
        QCOMPARE(int(oneStarts.size()), line + 1 < lines ? 2 : 1);
        if (line + 1 < lines) QCOMPARE(oneStarts.back(), starts[size_t(line) + 1]);
        // A line holds the characters from its start to the next one's.
        for (const SheetCell &c : expectedOne) {
            QVERIFY(c.start >= starts[size_t(line)]);
            QVERIFY(line + 1 == lines || c.start + c.length <= starts[size_t(line) + 1]);
        }
    }
}

} // namespace

void tst_SheetLayout::layout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("pairs");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("lines");

    QTest::newRow("a full line") << u"あいうえお"_s << 5 << false << true << u"あ|い|う|え|お"_s << 1;
    QTest::newRow("the sixth character wraps")
        << u"あいうえおか"_s << 5 << false << true << u"あ|い|う|え|お/か"_s << 2;
    QTest::newRow("。 at a line start hangs")
        << u"あいうえお。"_s << 5 << false << true << u"あ|い|う|え|お^。"_s << 1;
    QTest::newRow("」 at a line start hangs")
        << u"あいうえお」か"_s << 5 << false << true << u"あ|い|う|え|お^」/か"_s << 2;
    QTest::newRow("，． and ） hang") << u"あいうえお，あいうえお．あいうえお）"_s << 5 << false << true
                                      << u"あ|い|う|え|お^，/あ|い|う|え|お^．/あ|い|う|え|お^）"_s << 3;
    QTest::newRow("、 inside a line takes a cell") << u"あ、い"_s << 5 << false << true << u"あ|、|い"_s << 1;
    QTest::newRow("。」 share a cell") << u"あ。」い"_s << 5 << false << true << u"あ|。」|い"_s << 1;
    QTest::newRow("、』 share a cell") << u"あ、』"_s << 5 << false << true << u"あ|、』"_s << 1;
    QTest::newRow("。」 hang as one")
        << u"あいうえお。」か"_s << 5 << false << true << u"あ|い|う|え|お^。」/か"_s << 2;
    QTest::newRow("）。: one mark hangs, so お comes down with both")
        << u"あいうえお）。か"_s << 5 << false << true << u"あ|い|う|え/お|）|。|か"_s << 2;
    QTest::newRow("、、 after a full line bring its last character down")
        << u"あいうえお、、"_s << 5 << false << true << u"あ|い|う|え/お|、|、"_s << 2;
    QTest::newRow("a hanging 。」 is the line's one mark: 、 after it brings お down")
        << u"あいうえお。」、"_s << 5 << false << true << u"あ|い|う|え/お|。」|、"_s << 2;
    QTest::newRow("「 before the character that comes down comes too")
        << u"あいう「え、、"_s << 5 << false << true << u"あ|い|う/「|え|、|、"_s << 2;
    QTest::newRow("a run of 、 hangs one a line after the character before it")
        << u"あいうえお、、、、、、、、、、、、、、"_s << 5 << false << true
        << u"あ|い|う|え/お|、|、|、|、^、/、|、|、|、|、^、/、|、|、"_s << 4;
    QTest::newRow("a line of ）: one hangs, the next starts the next line")
        << u"））））））））））））"_s << 5 << false << true << u"）|）|）|）|）^）/）|）|）|）|）^）"_s << 2;
    QTest::newRow("one column: a second 、 starts the next line")
        << u"あ、、い"_s << 1 << false << true << u"あ^、/、/い"_s << 3;
    QTest::newRow("ASCII ). after a full line: one hangs")
        << u"abcdefghij).k"_s << 5 << false << true << u"ab|cd|ef|gh/ij|)|.|k"_s << 2;
    QTest::newRow("」 after 」 takes its own cell")
        << u"あ」」"_s << 5 << false << true << u"あ|」|」"_s << 1;
    QTest::newRow("。 first in a paragraph takes a cell")
        << u"。あ"_s << 5 << false << true << u"。|あ"_s << 1;
    QTest::newRow("ゃ at a line start stays there")
        << u"あいうえきゃく"_s << 5 << false << true << u"あ|い|う|え|き/ゃ|く"_s << 2;
    QTest::newRow("ー and ・ at a line start stay there")
        << u"あいうえおーあいうえお・"_s << 5 << false << true << u"あ|い|う|え|お/ー|あ|い|う|え/お|・"_s
        << 3;
    QTest::newRow("strict: ゃ pulls the character before it")
        << u"あいうえきゃく"_s << 5 << true << true << u"あ|い|う|え/き|ゃ|く"_s << 2;
    QTest::newRow("strict: ー after っ pulls back to か")
        << u"あいうかっーと"_s << 5 << true << true << u"あ|い|う/か|っ|ー|と"_s << 2;
    QTest::newRow("strict: ッ after a hanging 。 brings the character before both")
        << u"あいうえお。ッ"_s << 5 << true << true << u"あ|い|う|え/お|。|ッ"_s << 2;
    QTest::newRow("strict: 「 before the character that comes down comes too")
        << u"あいう「えっ"_s << 5 << true << true << u"あ|い|う/「|え|っ"_s << 2;
    QTest::newRow("strict: a line of small kana lets the next one start a line")
        << u"ゃゃゃゃゃゃ"_s << 5 << true << true << u"ゃ|ゃ|ゃ|ゃ|ゃ/ゃ"_s << 2;
    QTest::newRow("strict: ・ inside a line stays") << u"あ・い"_s << 5 << true << true << u"あ|・|い"_s << 1;
    QTest::newRow("「 at a line end moves")
        << u"あいうえ「お」"_s << 5 << false << true << u"あ|い|う|え/「|お|」"_s << 2;
    QTest::newRow("「『 at a line end move together")
        << u"あいう「『お"_s << 5 << false << true << u"あ|い|う/「|『|お"_s << 2;
    QTest::newRow("「 after a full line starts the next")
        << u"あいうえお「か"_s << 5 << false << true << u"あ|い|う|え|お/「|か"_s << 2;
    QTest::newRow("a line of openings keeps them")
        << u"「「「「「あ"_s << 5 << false << true << u"「|「|「|「|「/あ"_s << 2;
    QTest::newRow("one column: 「 stays") << u"「あ"_s << 1 << false << true << u"「/あ"_s << 2;
    QTest::newRow("one column: 。 hangs") << u"あ。い"_s << 1 << false << true << u"あ^。/い"_s << 2;
    QTest::newRow("half-width digits two to a cell") << u"12345"_s << 5 << false << true << u"12|34|5"_s << 1;
    QTest::newRow("half-width digits one to a cell when set")
        << u"123456"_s << 5 << false << false << u"1|2|3|4|5/6"_s << 2;
    QTest::newRow("letters pair, a space does not") << u"ab cd"_s << 5 << false << true << u"ab| |cd"_s << 1;
    QTest::newRow("a pair breaks at a full-width character")
        << u"a1あb"_s << 5 << false << true << u"a1|あ|b"_s << 1;
    QTest::newRow("ASCII , hangs in its own entry")
        << u"abcdefghij,k"_s << 5 << false << true << u"ab|cd|ef|gh|ij^,/k"_s << 2;
    QTest::newRow("ASCII ( at a line end moves")
        << u"あいうえ(ab)"_s << 5 << false << true << u"あ|い|う|え/(|ab|)"_s << 2;
    QTest::newRow("―― and …… take a cell a character")
        << u"――……"_s << 5 << false << true << u"―|―|…|…"_s << 1;
    QTest::newRow("a surrogate pair is one character")
        << u"𠮷野家"_s << 5 << false << true << u"𠮷|野|家"_s << 1;
    QTest::newRow("an ideographic variation selector joins its character")
        << u"葛\U000E0100城"_s << 5 << false << true << u"葛\U000E0100|城"_s << 1;
    QTest::newRow("full-width blank takes a cell") << u"　あ"_s << 5 << false << true << u"　|あ"_s << 1;
    QTest::newRow("a line separator ends a line")
        << u"あい\u2028う"_s << 5 << false << true << u"あ|い/う"_s << 2;
    QTest::newRow("two line separators leave an empty line")
        << u"あ\u2028\u2028い"_s << 5 << false << true << u"あ//い"_s << 3;
    QTest::newRow("a line separator at the end leaves an empty line")
        << u"あ\u2028"_s << 5 << false << true << u"あ"_s << 2;
    QTest::newRow("。 after a line separator does not hang")
        << u"あいうえお\u2028。"_s << 5 << false << true << u"あ|い|う|え|お/。"_s << 2;
    QTest::newRow("an empty paragraph is one empty line")
        << QString() << 5 << false << true << QString() << 1;
    QTest::newRow("20 columns: 20 characters and 。 stay one line")
        << u"あいうえおかきくけこさしすせそたちつてと。"_s << 20 << false << true
        << u"あ|い|う|え|お|か|き|く|け|こ|さ|し|す|せ|そ|た|ち|つ|て|と^。"_s << 1;
}

void tst_SheetLayout::layout()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(bool, strict);
    QFETCH(bool, pairs);
    QFETCH(QString, expected);
    QFETCH(int, lines);
    const SheetRules rules{strict, pairs};
    QCOMPARE(render(text, layoutParagraphLines_all(text, columns, rules), columns), expected);
    QCOMPARE(paragraphLines(text, columns, rules), lines);
    checkPartialLayouts(text, columns, rules);
}

// The layout from a line's start, one line or all the rest, is the whole layout's from there.
void tst_SheetLayout::partialLayoutsOfRandomText()
{
    const QString alphabet = u"あいかきょっー・、。」』）「『（ab12――……　𠮷\u3099\u2028"_s;
    QRandomGenerator rng(2028), runRng(2029);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = int(rng.bounded(200));
        while (text.size() < length) {
            const int i = int(rng.bounded(alphabet.size()));
            if (alphabet[i].isLowSurrogate()) continue;
            text += alphabet[i].isHighSurrogate() ? alphabet.mid(i, 2) : QString(alphabet[i]);
        }
        const int columns = 1 + int(rng.bounded(8));
        // Every other round with 縦中横 runs of one to five characters here and there, some of
        // which fit a cell (from a generator of their own, so that the texts stay those above).
        QList<annotation::Run> runs;
        for (int at = 0; round % 2 == 1 && at < text.size(); ++at) {
            if (runRng.bounded(6) != 0 || text[at].isLowSurrogate()) continue;
            int end = std::min(int(text.size()), at + 1 + int(runRng.bounded(5)));
            while (end < text.size() && text[end].isLowSurrogate())
                ++end;
            runs.append({at, end - at});
            at = end;
        }
        checkPartialLayouts(text, columns, SheetRules{rng.bounded(2) == 1, rng.bounded(2) == 1}, runs);
        if (QTest::currentTestFailed()) {
            qWarning() << text << columns << runs.size();
            return;
        }
    }
}

// Under the strict rule, runs of small kana and marks that may not start a line pull
// characters down again and again; a line's start alone still decides what follows it.
void tst_SheetLayout::strictPullsDependOnTheLineStartAlone()
{
    checkPartialLayouts(u"ゃうっえ。っ」「か。、あーえくあえ、いっうえう「「・」ーー"_s, 4, SheetRules{true, true});
    const QString alphabet = u"あいうかきくょっゃーァ・、。」「"_s;
    QRandomGenerator rng(7);
    for (int round = 0; round < 2000 && !QTest::currentTestFailed(); ++round) {
        QString text;
        const int length = 10 + int(rng.bounded(60));
        while (text.size() < length)
            text += alphabet[int(rng.bounded(alphabet.size()))];
        checkPartialLayouts(text, 3 + int(rng.bounded(8)), SheetRules{true, true});
        if (QTest::currentTestFailed()) qWarning() << text;
    }
}

void tst_SheetLayout::hangingCellEntries()
{
    // The hanging 。」 has an entry of its own after the cell it shares.
    const QList<SheetCell> expected = {
        {0, 0, 0, 1, false}, {0, 1, 1, 1, false}, {0, 2, 2, 1, false},
        {0, 2, 3, 2, true},  {1, 0, 5, 1, false},
    };
    QCOMPARE(layoutParagraph(u"あいう。」え", 3, SheetRules{}), expected);
}

// A paragraph with its 縦中横 runs between ⟦ and ⟧: the text without them, and the runs.
std::pair<QString, QList<annotation::Run>> withRuns(const QString &marked)
{
    QString text;
    QList<annotation::Run> runs;
    for (const QChar c : marked) {
        if (c == u'⟦') runs.append({int(text.size()), 0});
        else if (c == u'⟧') runs.back().length = int(text.size()) - runs.back().start;
        else text += c;
    }
    return {text, runs};
}

void tst_SheetLayout::uprightRunTakesOneCell_data()
{
    QTest::addColumn<QString>("marked");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("pairs");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret"); // a position whose line paragraphLineOf is asked
    QTest::addColumn<int>("caretLine");

    QTest::newRow("four digits in one cell") << u"第⟦2024⟧回"_s << 5 << true << u"第|2024|回"_s << 5 << 0;
    QTest::newRow("!? in one cell") << u"第⟦!?⟧回"_s << 5 << true << u"第|!?|回"_s << 3 << 0;
    QTest::newRow("12 in one cell without pairs") << u"第⟦12⟧回"_s << 5 << false << u"第|12|回"_s << 3 << 0;
    QTest::newRow("a letter before does not pair into it") << u"a⟦12⟧b"_s << 5 << true << u"a|12|b"_s << 3 << 0;
    QTest::newRow("two full-width characters fit") << u"⟦！？⟧あ"_s << 5 << true << u"！？|あ"_s << 2 << 0;
    QTest::newRow("three full-width ones do not") << u"⟦！！？⟧"_s << 5 << true << u"！|！|？"_s << 2 << 0;
    QTest::newRow("five digits are laid out as text") << u"第⟦12345⟧回"_s << 8 << true << u"第|12|34|5|回"_s << 6 << 0;
    QTest::newRow("not broken at a line's end") << u"一二三⟦!?⟧四"_s << 3 << true << u"一|二|三/!?|四"_s << 4 << 1;
    QTest::newRow("fills a line's last cell") << u"一二⟦!?⟧三"_s << 3 << true << u"一|二|!?/三"_s << 3 << 0;
    QTest::newRow("a stop after it hangs") << u"一二⟦!?⟧。三"_s << 3 << true << u"一|二|!?^。/三"_s << 4 << 0;
    QTest::newRow("two runs side by side") << u"⟦12⟧⟦34⟧⟦5⟧"_s << 5 << false << u"12|34|5"_s << 4 << 0;
}

// A 縦中横 run of up to four half-width characters is one cell that no line break splits; a
// longer one is laid out as its text.
void tst_SheetLayout::uprightRunTakesOneCell()
{
    QFETCH(QString, marked);
    QFETCH(int, columns);
    QFETCH(bool, pairs);
    QFETCH(QString, expected);
    QFETCH(int, caret);
    QFETCH(int, caretLine);
    const auto [text, runs] = withRuns(marked);
    const SheetRules rules{false, pairs};
    const QList<SheetCell> cells = layoutParagraph(text, columns, rules, runs);
    QCOMPARE(render(text, cells, columns), expected);
    QCOMPARE(paragraphLines(text, columns, rules, runs), int(expected.count(u'/')) + 1);
    QCOMPARE(paragraphLineOf(text, columns, rules, caret, runs), caretLine);
    checkPartialLayouts(text, columns, rules, runs);
}

// Ruby is no text: a paragraph with ruby counts as its base alone. A 縦中横 run counts one
// cell, and the count follows it being set and taken off.
void tst_SheetLayout::countOfAnnotatedText()
{
    const QString text = u"漢字"_s.repeated(9) + u"一!?二"_s; // 18 kanji, 一, !, ?, 二: 22 cells
    QTextDocument plain, annotated;
    plain.setPlainText(text);
    annotated.setPlainText(text);
    SheetCounter plainCount(&plain), count(&annotated);
    QCOMPARE(count.lines(), 2);
    QTextCursor cursor(&annotated);
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    annotation::Ruby ruby;
    ruby.reading = u"かんじ"_s;
    annotation::applyRuby(cursor, ruby);
    QCOMPARE(annotation::rubiesOf(annotated.begin()).size(), 1);
    QCOMPARE(count.lines(), plainCount.lines());
    QCOMPARE(count.characters(), plainCount.characters());
    QCOMPARE(count.sheetAndLine(21), plainCount.sheetAndLine(21));

    // 18 kanji, 一, !? in one cell and 二: one line of 21 cells still; with 20 columns less one.
    cursor.setPosition(19);
    cursor.setPosition(21, QTextCursor::KeepAnchor);
    annotation::setUpright(cursor, true);
    QCOMPARE(annotation::uprightRunsOf(annotated.begin()).size(), 1);
    count.setSize({20, 21});
    plainCount.setSize({20, 21});
    QCOMPARE(plainCount.lines(), 2);
    QCOMPARE(count.lines(), 1);
    QCOMPARE(count.sheetAndLine(21), std::make_pair(1, 1));
    annotated.undo();
    QVERIFY(annotation::uprightRunsOf(annotated.begin()).isEmpty());
    QCOMPARE(count.lines(), 2);
}

void tst_SheetLayout::lineOfPosition_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("line");
    // Five columns throughout.
    QTest::newRow("start") << u"あいうえおか"_s << 0 << 0;
    QTest::newRow("before the last cell of a line") << u"あいうえおか"_s << 4 << 0;
    QTest::newRow("before the first character of the second line") << u"あいうえおか"_s << 5 << 1;
    QTest::newRow("end of the paragraph") << u"あいうえおか"_s << 6 << 1;
    // No character follows, so the position stays on the line it ends; a full last line doesn't
    // open an empty one.
    QTest::newRow("end of a full last line") << u"あいうえお"_s << 5 << 0;
    QTest::newRow("before a hanging 。") << u"あいうえお。か"_s << 5 << 0;
    QTest::newRow("after a hanging 。") << u"あいうえお。か"_s << 6 << 1;
    QTest::newRow("inside a pair of digits") << u"あいうえ12"_s << 5 << 0;
    QTest::newRow("before a line separator") << u"あ\u2028\u2028い"_s << 1 << 0;
    QTest::newRow("on the empty line between separators") << u"あ\u2028\u2028い"_s << 2 << 1;
    QTest::newRow("after the second separator") << u"あ\u2028\u2028い"_s << 3 << 2;
    QTest::newRow("after a separator at the end") << u"あいうえお\u2028"_s << 6 << 1;
    QTest::newRow("empty paragraph") << QString() << 0 << 0;
    QTest::newRow("past the end counts as the end") << u"あいうえおか"_s << 99 << 1;
}

void tst_SheetLayout::lineOfPosition()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, line);
    QCOMPARE(paragraphLineOf(text, 5, SheetRules{}, position), line);
}

void tst_SheetLayout::characters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characters");
    QTest::newRow("blanks are not counted") << u"あ い　う\tえ"_s << 4;
    QTest::newRow("punctuation and brackets are") << u"「あ。」"_s << 4;
    QTest::newRow("half-width letters one each") << u"ab12"_s << 4;
    QTest::newRow("a surrogate pair is one") << u"𠮷野"_s << 2;
    QTest::newRow("a variation selector is none") << u"葛\U000E0100"_s << 1;
    QTest::newRow("paragraph and line breaks are none") << u"あ\nい\u2028う\n\n"_s << 3;
    QTest::newRow("empty") << QString() << 0;
}

void tst_SheetLayout::characters()
{
    QFETCH(QString, text);
    QFETCH(int, characters);
    QTextDocument doc;
    SheetCounter counter(&doc);
    // The text is set after the counter is attached, so the total has to come from following the
    // document's changes. The sheets test does it the other way round and covers a document that
    // already has text.
    doc.setPlainText(text);
    QCOMPARE(counter.characters(), characters);
}

void tst_SheetLayout::sheets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("sheets");
    const QString twenty = u"あいうえおかきくけこさしすせそたちつてと"_s;
    QTest::newRow("400 characters are one 20×20 sheet") << twenty.repeated(20) << 20 << 20 << 20 << 1;
    QTest::newRow("401 characters are two") << twenty.repeated(20) + u"ん"_s << 20 << 20 << 21 << 2;
    QTest::newRow("400 characters and 。 are one") << twenty.repeated(20) + u"。"_s << 20 << 20 << 20 << 1;
    QTest::newRow("twenty 1-character paragraphs are one sheet")
        << u"あ\n"_s.repeated(19) + u"あ"_s << 20 << 20 << 20 << 1;
    QTest::newRow("twenty-one are two") << u"あ\n"_s.repeated(20) + u"あ"_s << 20 << 20 << 21 << 2;
    QTest::newRow("20 characters and 。 are one line") << twenty + u"。"_s << 20 << 20 << 1 << 1;
    QTest::newRow("20×10: 200 characters are one sheet") << twenty.repeated(10) << 10 << 20 << 10 << 1;
    QTest::newRow("20×10: 201 are two") << twenty.repeated(10) + u"ん"_s << 10 << 20 << 11 << 2;
    QTest::newRow("40×30: 1200 characters are one sheet") << twenty.repeated(60) << 30 << 40 << 30 << 1;
    QTest::newRow("40×30: 1201 are two") << twenty.repeated(60) + u"ん"_s << 30 << 40 << 31 << 2;
    QTest::newRow("40×30: 41 characters take two lines")
        << twenty.repeated(2) + u"ん"_s << 30 << 40 << 2 << 1;
    QTest::newRow("20 characters and 30 、 take three lines")
        << twenty + QString(30, u'、') << 20 << 20 << 3 << 1;
    QTest::newRow("500 ) take 24 lines of 20 and one hanging")
        << QString(500, u')') << 20 << 20 << 24 << 2;
    QTest::newRow("400 characters and 。」 are one sheet")
        << twenty.repeated(20) + u"。」"_s << 20 << 20 << 20 << 1;
    QTest::newRow("400 characters and 。。 are two")
        << twenty.repeated(20) + u"。。"_s << 20 << 20 << 21 << 2;
    QTest::newRow("empty document is one empty sheet") << QString() << 20 << 20 << 1 << 1;
    QTest::newRow("empty paragraphs count") << u"\n\n"_s << 20 << 20 << 3 << 1;
}

void tst_SheetLayout::sheets()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, lines);
    QFETCH(int, sheets);
    QTextDocument doc;
    doc.setPlainText(text);
    SheetCounter counter(&doc);
    counter.setSize({rows, columns});
    QCOMPARE(counter.lines(), lines);
    QCOMPARE(counter.sheets(), sheets);
}

void tst_SheetLayout::sheetAndLine_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("line");
    // The document: 401 あ, a paragraph break, いう.
    QTest::newRow("start") << 0 << 1 << 1;
    QTest::newRow("end of the first line") << 19 << 1 << 1;
    QTest::newRow("start of the second line") << 20 << 1 << 2;
    QTest::newRow("middle of the first sheet") << 210 << 1 << 11;
    QTest::newRow("last cell of the first sheet") << 399 << 1 << 20;
    QTest::newRow("first cell of the second sheet") << 400 << 2 << 1;
    QTest::newRow("end of the first paragraph") << 401 << 2 << 1;
    QTest::newRow("start of the second paragraph") << 402 << 2 << 2;
    QTest::newRow("end of the document") << 404 << 2 << 2;
    // Positions outside the document are pulled to its nearest end.
    QTest::newRow("past the end") << 9999 << 2 << 2;
    QTest::newRow("before the start") << -5 << 1 << 1;
}

void tst_SheetLayout::sheetAndLine()
{
    QFETCH(int, position);
    QFETCH(int, sheet);
    QFETCH(int, line);
    QTextDocument doc;
    doc.setPlainText(QString(401, u'あ') + u"\nいう"_s);
    SheetCounter counter(&doc);
    QCOMPARE(counter.sheetAndLine(position), std::make_pair(sheet, line));
}

void tst_SheetLayout::sizeAndRulesChanges()
{
    QTextDocument doc;
    doc.setPlainText(u"あいうえおかきくけこさしすせそたちつてと"_s.repeated(3) + u"\nきゃ"_s);
    SheetCounter counter(&doc);
    QSignalSpy changed(&counter, &SheetCounter::changed);
    // Sixty characters fill three lines, and the second paragraph adds one.
    QCOMPARE(counter.lines(), 4);

    counter.setSize({20, 20});
    // This is the size the counter already has, and setting it again must not report a change.
    QCOMPARE(changed.count(), 0);
    counter.setSize({2, 20});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(counter.lines(), 4);
    QCOMPARE(counter.sheets(), 2);
    QCOMPARE(counter.sheetAndLine(61), std::make_pair(2, 2));

    counter.setSize({2, 1});
    // With one column each of the 62 characters takes a line, and two rows to a sheet make 31
    // sheets.
    QCOMPARE(counter.lines(), 62);
    QCOMPARE(counter.sheets(), 31);
    // ゃ in the last line starts a line of its own; in strict mode, with one column, nothing can
    // be pulled down, so it still does.
    counter.setRules({true, true});
    QCOMPARE(changed.count(), 3);
    QCOMPARE(counter.lines(), 62);

    counter.setSize({0, 0}); // sizes below 1 count as 1
    QCOMPARE(counter.size(), (SheetSize{1, 1}));
    QCOMPARE(counter.sheets(), 62);
}

void tst_SheetLayout::randomEditsMatchACountFromScratch_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds repeat the same edits on each run, so a failing step can be reproduced.
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 400") << 400u;
    QTest::newRow("seed 2028") << 2028u;
}

void tst_SheetLayout::randomEditsMatchACountFromScratch()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    // Chosen to meet the layout rules at line ends: hanging and sharing punctuation, an opening
    // bracket, small kana, pairs, blanks, a line separator and a surrogate pair. The long piece
    // pushes the text after it across lines.
    const QString pieces[] = {u"あいうえお"_s,
                              u"。」"_s,
                              u"「"_s,
                              u"ゃっ"_s,
                              u"ー"_s,
                              u"12ab"_s,
                              u"　"_s,
                              u"、"_s,
                              u"\u2028"_s,
                              u"𠮷"_s,
                              u"かきくけこさしすせそたちつてとなにぬね"_s};
    QTextDocument doc;
    doc.setPlainText(u"吾輩は猫である。\n名前はまだ無い。\n\n「どこで生れたか」とんと見当がつかぬ。"_s);
    SheetCounter counter(&doc);
    QSignalSpy changed(&counter, &SheetCounter::changed);
    for (int step = 0; step < 400; ++step) {
        // characterCount() includes the closing paragraph separator, so the last valid cursor
        // position is one less. bounded(end + 1) excludes its limit and so yields 0 to end.
        const int end = doc.characterCount() - 1;
        QTextCursor c(&doc);
        c.setPosition(int(rng.bounded(end + 1)));
        const quint32 what = rng.bounded(100);
        if (what < 45) {
            c.insertText(pieces[rng.bounded(quint32(std::size(pieces)))]);
        } else if (what < 60) {
            c.insertBlock();
        } else if (what < 80) {
            // Selects up to 29 positions onwards, cut off at the end of the document. The
            // selection may span paragraph breaks, so this step also merges paragraphs.
            c.setPosition(std::min(end, c.position() + int(rng.bounded(30))), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        } else if (what < 88) {
            // Two edits in one step report one change.
            c.beginEditBlock();
            c.insertText(pieces[rng.bounded(quint32(std::size(pieces)))]);
            c.insertBlock();
            c.insertText(pieces[rng.bounded(quint32(std::size(pieces)))]);
            c.endEditBlock();
        } else if (what < 95) {
            // Undo can restore or remove several paragraphs at once, which the counter has to
            // follow just like direct edits.
            doc.undo();
        } else if (what < 98) {
            // The upper limits are excluded: 1 to 30 rows and 1 to 40 columns.
            counter.setSize({int(rng.bounded(1, 31)), int(rng.bounded(1, 41))});
        } else {
            counter.setRules({rng.bounded(2) == 1, rng.bounded(2) == 1});
        }
        const SheetSize size = counter.size();
        const Count expected = countFromScratch(doc, size.columns, counter.rules());
        QCOMPARE(counter.lines(), expected.lines);
        QCOMPARE(counter.characters(), expected.characters);
        // Rounds up to whole sheets: with 20 rows, 20 lines give 39 / 20 = 1 and 21 lines give 40
        // / 20 = 2. The maximum keeps the count at one sheet or more.
        QCOMPARE(counter.sheets(), std::max(1, (expected.lines + size.rows - 1) / size.rows));
        const int position = int(rng.bounded(doc.characterCount()));
        const int line = lineFromScratch(doc, position, size.columns, counter.rules());
        QCOMPARE(counter.sheetAndLine(position), std::make_pair(line / size.rows + 1, line % size.rows + 1));
    }
    // Every kind of step changes something; a handful of undos past the start may not.
    QVERIFY(changed.count() > 300);
}

QTEST_MAIN(tst_SheetLayout)
#include "tst_sheetlayout.moc"
