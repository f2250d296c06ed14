#include "markup/sheetcounter.h"
#include "markup/sheetlayout.h"
#include "richtext/annotations.h"
#include "richtext/manuscript.h"
#include "textfixtures.h"
#include "sheetview/sheetviewlayout.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace tovi;
using textfixtures::repeated;

Q_DECLARE_METATYPE(tovi::SheetSize)
Q_DECLARE_METATYPE(tovi::SheetPlace)

namespace {


// Every line of every sheet, read through sheetLines, set against layoutParagraph of each block
// and the count: the same lines, the same cells, in the same order.
void compareWithFreshLayout(const SheetViewLayout &layout)
{
    QTextDocument *doc = layout.document();
    const SheetSize size = layout.size();
    QList<QList<SheetCell>> expected; // per block
    int totalLines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QList<annotation::Run> upright = annotation::uprightRunsOf(b);
        expected.append(layoutParagraph(b.text(), size.columns, layout.rules(), upright));
        const int lines = tovi::paragraphLines(b.text(), size.columns, layout.rules(), upright);
        QCOMPARE(layout.paragraphLines(b.blockNumber()), lines);
        QCOMPARE(layout.firstLineOf(b.blockNumber()), totalLines);
        totalLines += lines;
    }
    SheetCounter counter(doc);
    counter.setSize(size);
    counter.setRules(layout.rules());
    QCOMPARE(layout.lines(), counter.lines());
    QCOMPARE(layout.lines(), totalLines);
    QCOMPARE(layout.sheets(), counter.sheets());
    QList<QList<SheetCell>> got(expected.size());
    int seenLines = 0;
    for (int s = 0; s < layout.sheets(); ++s) {
        const QList<SheetViewLine> lines = layout.sheetLines(s);
        QVERIFY(lines.size() <= size.rows);
        QVERIFY(s + 1 == layout.sheets() || lines.size() == size.rows);
        for (const SheetViewLine &l : lines) {
            QCOMPARE(l.blockPosition, doc->findBlockByNumber(l.block).position());
            for (const SheetCell &c : l.cells)
                QCOMPARE(c.line, l.paragraphLine);
            got[l.block] += l.cells;
            ++seenLines;
        }
    }
    QCOMPARE(seenLines, totalLines);
    QVERIFY(layout.sheetLines(layout.sheets()).isEmpty());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (got[i] != expected[i]) {
            const QTextBlock b = doc->findBlockByNumber(int(i));
            QFAIL(qPrintable(u"block %1 (%2 characters) differs from a fresh layout"_s.arg(i).arg(b.length() - 1)));
        }
    }
}

} // namespace

class TestSheetViewLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placesAsTheCount_data();
    void placesAsTheCount();
    void followsEdits_data();
    void followsEdits();
    void positionsOutsideTheCells_data();
    void positionsOutsideTheCells();
    void followsSizeAndRules();
    void manuscriptAndSignal();
    void compositionLaidOutWhereTyped();
    void compositionBesideAnUprightRun();
};

void TestSheetViewLayout::placesAsTheCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SheetSize>("size");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("sheets");

    const SheetSize s20{20, 20}, s10{10, 20};
    QTest::newRow("400 one sheet") << repeated(u"あ"_s, 400) << s20 << false << 1;
    QTest::newRow("401 two sheets") << repeated(u"あ"_s, 401) << s20 << false << 2;
    QTest::newRow("20x10 201") << repeated(u"あ"_s, 201) << s10 << false << 2;
    QTest::newRow("hanging 。 and 」") << repeated(u"あ"_s, 20) + u"。"_s + repeated(u"い"_s, 19) + u"」次"_s << s20 << false << 1;
    QTest::newRow("。」 share a hanging cell") << repeated(u"あ"_s, 20) + u"。」次"_s << s20 << false << 1;
    QTest::newRow("second mark pulls down") << repeated(u"あ"_s, 20) + u"。。次"_s << s20 << false << 1;
    QTest::newRow("「 never at a line end") << repeated(u"あ"_s, 19) + u"「かぎ」"_s + repeated(u"う"_s, 30) << s20 << false << 1;
    QTest::newRow("「「 at a line end") << repeated(u"あ"_s, 18) + u"「「かぎ」」"_s << s20 << false << 1;
    QTest::newRow("half-width pairs") << u"abcdefghij0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijk"_s << s20 << false << 1;
    QTest::newRow("dashes and dots") << repeated(u"あ――い……"_s, 30) << s20 << false << 1;
    QTest::newRow("empty paragraph") << QString() << s20 << false << 1;
    QTest::newRow("several paragraphs") << u"　吾輩は猫である。\n\n　名前はまだ無い。"_s + repeated(u"か"_s, 50) +
                                               u"\n「ちょっと」\n"_s + repeated(u"さ"_s, 19) + u"、」"_s
                                        << s20 << false << 1;
    QTest::newRow("line breaks in a paragraph") << u"あい\u2028\u2028う"_s + repeated(u"え"_s, 20) + u"\u2028"_s << s10 << false << 1;
    QTest::newRow("surrogates and selectors") << repeated(u"𠮷\U000E0100葛\U000E0101か\u3099"_s, 20) << s10 << false << 1;
    QTest::newRow("strict small kana") << repeated(u"あ"_s, 20) + u"ょっとー"_s + repeated(u"きゃ"_s, 30) << s20 << true << 1;
    QTest::newRow("paragraphs over sheets 20x10")
        << repeated(repeated(u"な"_s, 37) + u"。\n"_s, 12) << s10 << false << 3;
}

// Every character's place and every caret's line as layoutParagraph and the count have them,
// and back from each place to its character.
void TestSheetViewLayout::placesAsTheCount()
{
    QFETCH(QString, text);
    QFETCH(SheetSize, size);
    QFETCH(bool, strict);
    QFETCH(int, sheets);
    QTextDocument doc;
    doc.setPlainText(text);
    const SheetRules rules{strict, true};
    SheetViewLayout layout(&doc, size, rules);
    SheetCounter counter(&doc);
    counter.setSize(size);
    counter.setRules(rules);
    QCOMPARE(layout.sheets(), sheets);
    compareWithFreshLayout(layout);

    int firstLine = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QString para = b.text();
        const QList<SheetCell> cells = layoutParagraph(para, size.columns, rules);
        for (const SheetCell &c : cells) {
            const int line = firstLine + c.line;
            for (int k = 0; k < c.length; ++k) {
                const SheetPlace place = layout.placeOf(b.position() + c.start + k);
                QCOMPARE(place, (SheetPlace{line / size.rows, line % size.rows, c.column, c.hanging}));
            }
            const SheetPlace place{line / size.rows, line % size.rows, c.column, c.hanging};
            QCOMPARE(layout.positionAt(place), b.position() + c.start);
        }
        for (int caret = 0; caret <= para.size(); ++caret) {
            const int line = firstLine + paragraphLineOf(para, size.columns, rules, caret);
            const SheetPlace place = layout.placeOf(b.position() + caret);
            QCOMPARE(place.sheet * size.rows + place.line, line);
            QCOMPARE(counter.sheetAndLine(b.position() + caret), std::make_pair(place.sheet + 1, place.line + 1));
        }
        // The caret at the paragraph's end: after its last cell, and back to it.
        const SheetPlace end = layout.placeOf(b.position() + int(para.size()));
        QCOMPARE(layout.positionAt(end), b.position() + int(para.size()));
        firstLine += tovi::paragraphLines(para, size.columns, rules);
    }
    // Past the last line: the document's end.
    QCOMPARE(layout.positionAt({sheets, 0, 0, false}), doc.characterCount() - 1);
}

void TestSheetViewLayout::followsEdits_data()
{
    QTest::addColumn<int>("paragraphLength");
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("checkEvery");
    QTest::addColumn<SheetSize>("size");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("annotated"); // 縦中横 and ruby set among the edits, undo takes them off
    QTest::newRow("short paragraphs 20x20") << 60 << 20 << 400 << 1 << SheetSize{20, 20} << false << false;
    QTest::newRow("short paragraphs 20x10 strict") << 45 << 15 << 300 << 1 << SheetSize{10, 20} << true << false;
    QTest::newRow("narrow 5 columns") << 30 << 8 << 300 << 1 << SheetSize{10, 5} << false << false;
    QTest::newRow("one long paragraph") << 40000 << 1 << 400 << 20 << SheetSize{20, 20} << false << false;
    QTest::newRow("縦中横 and ruby, 20x20") << 60 << 20 << 400 << 1 << SheetSize{20, 20} << false << true;
    QTest::newRow("縦中横 and ruby, narrow, strict") << 30 << 8 << 300 << 1 << SheetSize{10, 3} << true << true;
    QTest::newRow("縦中横 in a long paragraph") << 6000 << 2 << 300 << 10 << SheetSize{20, 20} << false << true;
    QTest::newRow("long paragraphs strict") << 15000 << 3 << 300 << 15 << SheetSize{10, 20} << true << false;
}

// Typing, Backspace, Delete, Enter, pastes of several paragraphs and undo in random order, each
// at a random place (mostly near the last one, as a writer edits): the cached layout stays the
// layout made afresh.
void TestSheetViewLayout::followsEdits()
{
    QFETCH(int, paragraphLength);
    QFETCH(int, paragraphs);
    QFETCH(int, edits);
    QFETCH(int, checkEvery);
    QFETCH(SheetSize, size);
    QFETCH(bool, strict);
    QFETCH(bool, annotated);

    const QString alphabet = u"あいうかきくさしすたちつなにぬ漢字。、」「『』（）ょっャー・ab12XY――……　 𠮷\U000E0100\u3099\u2028"_s;
    QRandomGenerator rng(quint32(paragraphLength * 31 + paragraphs));
    auto randomText = [&](int length, bool breaks) {
        QString s;
        while (s.size() < length) {
            const int i = int(rng.bounded(alphabet.size()));
            QChar ch = alphabet[i];
            if (ch.isHighSurrogate() || ch.isLowSurrogate()) {
                // Whole pairs only, so that the alphabet's pairs stay pairs.
                const int hi = ch.isHighSurrogate() ? i : i - 1;
                s += alphabet.mid(hi, 2);
                continue;
            }
            if (!breaks && ch == QChar::LineSeparator) continue;
            s += ch;
        }
        return s;
    };
    QString start;
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0) start += u'\n';
        start += randomText(paragraphLength, i % 2 == 1);
    }
    QTextDocument doc;
    doc.setPlainText(start);
    SheetViewLayout layout(&doc, size, SheetRules{strict, true});
    compareWithFreshLayout(layout);
    if (QTest::currentTestFailed()) return;

    QTextCursor cursor(&doc);
    int place = doc.characterCount() / 2;
    for (int e = 0; e < edits; ++e) {
        const int length = doc.characterCount() - 1;
        place = rng.bounded(4) == 0 ? int(rng.bounded(length + 1))
                                    : std::clamp(place + int(rng.bounded(21)) - 10, 0, length);
        cursor.setPosition(place);
        switch (rng.bounded(annotated ? 12 : 9)) {
        case 0: case 1: case 2: // typing
            cursor.insertText(randomText(1 + int(rng.bounded(2)), true));
            break;
        case 3: // Backspace
            cursor.deletePreviousChar();
            break;
        case 4: // Delete of a selection
            cursor.setPosition(std::min(length, place + int(rng.bounded(30))), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 5: // Enter
            cursor.insertBlock();
            break;
        case 6: // a paste of several paragraphs
            cursor.insertText(randomText(10, false) + u'\n' + randomText(25, true) + u'\n' + randomText(5, false));
            break;
        case 7: // undo
            doc.undo(&cursor);
            break;
        case 8: // one character typed that an IME replaces
            cursor.insertText(u"か"_s);
            cursor.deletePreviousChar();
            cursor.insertText(u"蚊"_s);
            break;
        case 9: case 10: { // 縦中横 over one to five characters, which may fit a cell or not
            // The properties merged over the selection in one step, whatever fragments and
            // paragraphs it spans.
            cursor.setPosition(std::min(length, place + 1 + int(rng.bounded(5))), QTextCursor::KeepAnchor);
            QTextCharFormat upright;
            upright.setProperty(annotation::Upright, annotation::newId());
            cursor.mergeCharFormat(upright);
            break;
        }
        default: { // a ruby, which takes no cell
            cursor.setPosition(std::min(length, place + 1 + int(rng.bounded(3))), QTextCursor::KeepAnchor);
            annotation::Ruby ruby;
            ruby.reading = u"るび"_s;
            QTextCharFormat format;
            annotation::setRuby(format, ruby, ruby.reading, annotation::newId());
            cursor.mergeCharFormat(format);
            break;
        }
        }
        place = std::clamp(cursor.position(), 0, doc.characterCount() - 1);
        if (e % checkEvery == checkEvery - 1 || e + 1 == edits) {
            compareWithFreshLayout(layout);
            if (QTest::currentTestFailed()) {
                qWarning("after edit %d", e);
                return;
            }
        }
    }
}

void TestSheetViewLayout::positionsOutsideTheCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SheetPlace>("place");
    QTest::addColumn<int>("position");
    // Lines of 20: "あい" ended by a break, "う" and 19 え, 6 え; then a paragraph of 20 あ with a
    // hanging 。 and い on the next line.
    const QString text = u"あい\u2028う"_s + repeated(u"え"_s, 25) + u"\n"_s + repeated(u"あ"_s, 20) + u"。い"_s;
    QTest::newRow("past a line ended by a break: before the break") << text << SheetPlace{0, 0, 5, false} << 2;
    QTest::newRow("past a full line: the next line's start") << text << SheetPlace{0, 1, 25, false} << 23;
    QTest::newRow("past the paragraph's last line: its end") << text << SheetPlace{0, 2, 10, false} << 29;
    QTest::newRow("the cell a hanging mark shares") << text << SheetPlace{0, 3, 19, false} << 30 + 19;
    QTest::newRow("the hanging mark") << text << SheetPlace{0, 3, 19, true} << 30 + 20;
    QTest::newRow("hanging asked where none hangs") << text << SheetPlace{0, 4, 0, true} << 30 + 21;
    QTest::newRow("past the last line: the end") << text << SheetPlace{0, 5, 0, false} << 30 + 22;
    QTest::newRow("past the last sheet: the end") << text << SheetPlace{3, 0, 0, false} << 30 + 22;
    QTest::newRow("before the first sheet: the start") << text << SheetPlace{-1, 0, 0, false} << 0;
    QTest::newRow("a line off the sheet") << text << SheetPlace{0, 20, 0, false} << -1;
}

void TestSheetViewLayout::positionsOutsideTheCells()
{
    QFETCH(QString, text);
    QFETCH(SheetPlace, place);
    QFETCH(int, position);
    QTextDocument doc;
    doc.setPlainText(text);
    SheetViewLayout layout(&doc, {20, 20}, {});
    QCOMPARE(layout.positionAt(place), position);
}

void TestSheetViewLayout::followsSizeAndRules()
{
    QTextDocument doc;
    doc.setPlainText(repeated(u"あいうえおかきくけこ。ゃ"_s, 50) + u"\n"_s + repeated(u"abc"_s, 40));
    SheetViewLayout layout(&doc, {20, 20}, {});
    compareWithFreshLayout(layout);
    layout.setSize({10, 20});
    compareWithFreshLayout(layout);
    layout.setSize({30, 40});
    compareWithFreshLayout(layout);
    layout.setRules({true, false});
    compareWithFreshLayout(layout);
    layout.setSize({0, -3}); // counts as 1×1
    QCOMPARE(layout.size(), (SheetSize{1, 1}));
    compareWithFreshLayout(layout);
}

void TestSheetViewLayout::manuscriptAndSignal()
{
    Manuscript manuscript;
    manuscript.document()->setPlainText(u"一\n"_s + repeated(u"二"_s, 45) + u"\n三"_s);
    SheetViewLayout layout(&manuscript, {20, 20}, {});
    QCOMPARE(layout.lines(), 5);
    QCOMPARE(layout.blockAndLineOf(3), std::make_pair(1, 2));
    QCOMPARE(layout.blockAndLineOf(5), std::make_pair(-1, -1));
    QSignalSpy spy(&layout, &SheetViewLayout::changed);
    QTextCursor cursor(manuscript.document());
    cursor.setPosition(manuscript.document()->findBlockByNumber(2).position());
    cursor.insertText(u"四"_s);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 4); // the third paragraph's first line
    QCOMPARE(layout.placeOf(cursor.position()), (SheetPlace{0, 4, 1, false}));
    // The whole text replaced, as a file is loaded.
    manuscript.document()->setPlainText(repeated(u"五。\n"_s, 30) + repeated(u"六"_s, 500));
    compareWithFreshLayout(layout);
    manuscript.document()->clear();
    compareWithFreshLayout(layout);
    QCOMPARE(layout.lines(), 1);
}

// A composition is laid out as if typed: the lines are those of the text with it inserted,
// positions after it stand after it, and it can grow, shrink, move and go, each time as a fresh
// layout of that text has it; an edit of the document ends it.
void TestSheetViewLayout::compositionLaidOutWhereTyped()
{
    QTextDocument doc;
    const QString first = repeated(u"あ"_s, 10) + u"。"_s + repeated(u"い"_s, 500);
    doc.setPlainText(first + u"\n"_s + repeated(u"う"_s, 30));
    SheetViewLayout layout(&doc, {20, 20}, {});
    QCOMPARE(layout.lines(), 26 + 2);
    QSignalSpy changes(&layout, &SheetViewLayout::changed);
    const SheetRules rules;
    auto expectLaidOutAs = [&](const QString &firstText) {
        QCOMPARE(layout.paragraphText(0), firstText);
        const QList<SheetCell> fresh = layoutParagraph(firstText, 20, rules);
        QList<SheetCell> got;
        for (int s = 0; s < layout.sheets(); ++s)
            for (const SheetViewLine &l : layout.sheetLines(s))
                if (l.block == 0) got += l.cells;
        QCOMPARE(got, fresh);
        QCOMPARE(layout.lines(), tovi::paragraphLines(firstText, 20, rules) + 2);
    };
    // Typed at 250, in the middle of the long paragraph.
    layout.setComposition(250, u"かんじ"_s);
    QVERIFY(layout.composing());
    QCOMPARE(changes.size(), 1);
    expectLaidOutAs(first.left(250) + u"かんじ"_s + first.mid(250));
    // The character after the caret stands after the composition; the caret's place too.
    const QList<SheetCell> fresh = layoutParagraph(layout.paragraphText(0), 20, rules);
    QCOMPARE(layout.placeOf(250).column, fresh[253].column);
    QCOMPARE(layout.compositionPlace(0).column, fresh[250].column);
    QCOMPARE(layout.documentOffset(0, 251), 250);
    QCOMPARE(layout.documentOffset(0, 260), 257);
    // Grows past a line's end, pushing a 。 to hang, and shrinks.
    layout.setComposition(250, u"かんじへんかんのてすとをしているところです"_s);
    expectLaidOutAs(first.left(250) + u"かんじへんかんのてすとをしているところです"_s + first.mid(250));
    layout.setComposition(250, u"漢"_s);
    expectLaidOutAs(first.left(250) + u"漢"_s + first.mid(250));
    // Moves to just before the 。, where the composition makes the mark hang.
    layout.setComposition(10, u"ああああああああああ"_s);
    expectLaidOutAs(first.left(10) + u"ああああああああああ"_s + first.mid(10));
    // Goes: the document's own layout, all of it as a fresh one.
    layout.setComposition(0, QString());
    QVERIFY(!layout.composing());
    compareWithFreshLayout(layout);
    // An edit of the document ends a composition.
    layout.setComposition(5, u"さ"_s);
    QTextCursor(&doc).insertText(u"前"_s);
    QVERIFY(!layout.composing());
    compareWithFreshLayout(layout);
}

// A composition after a 縦中横 run leaves it one cell; one typed inside it grows the run, which
// then no longer fits a cell and is laid out as its text, as the document would be with the
// composition committed into the run.
void TestSheetViewLayout::compositionBesideAnUprightRun()
{
    QTextDocument doc;
    doc.setPlainText(u"第2024回"_s + repeated(u"あ"_s, 20));
    QTextCursor cursor(&doc);
    cursor.setPosition(1);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    annotation::setUpright(cursor, true);
    SheetViewLayout layout(&doc, {20, 20}, {});
    QCOMPARE(layout.lines(), 2);
    auto laidOut = [&] {
        QList<SheetCell> got;
        for (const SheetViewLine &l : layout.sheetLines(0))
            got += l.cells;
        return got;
    };
    const SheetRules rules;
    layout.setComposition(5, u"か"_s);
    QCOMPARE(layout.paragraphUprightRuns(0), (QList<annotation::Run>{{1, 4}}));
    QCOMPARE(laidOut(), layoutParagraph(layout.paragraphText(0), 20, rules, layout.paragraphUprightRuns(0)));
    QCOMPARE(layout.placeOf(5).column, 3); // 回 after 第, 2024 and か
    layout.setComposition(3, u"か"_s);
    QCOMPARE(layout.paragraphUprightRuns(0), (QList<annotation::Run>{{1, 5}}));
    const QList<SheetCell> fresh = layoutParagraph(layout.paragraphText(0), 20, rules, {{{1, 5}}});
    QCOMPARE(laidOut(), fresh);
    QCOMPARE(fresh.size(), 1 + 3 + 1 + 20); // 第, 20, か, 24, 回, 20 あ
    QCOMPARE(layout.lines(), 2);
    layout.setComposition(0, QString());
    compareWithFreshLayout(layout);
    QCOMPARE(layout.placeOf(5).column, 2);
}

QTEST_MAIN(TestSheetViewLayout)
#include "tst_sheetviewlayout.moc"
