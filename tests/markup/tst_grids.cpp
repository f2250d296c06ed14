/*
 * Checks the manuscript grids, first as plain text and CP932 bytes, then as menu items and as
 * insertions into an editor. Expected grids are put together from a hand-written table of rows, so
 * they do not depend on the code under test. The editor tests set a text, insert at the caret or
 * append at the end, and then compare text, caret, colours and undo. Positions and lengths in the
 * editor count CP932 bytes, with two for a line break, so expectations are converted before they
 * are compared.
 */
#include "base/color.h"
#include "base/cp932.h"
#include "markup/grids.h"
#include "richtext/editor.h"
#include "editortext.h"

#include <QMenu>
#include <QTest>

using namespace tovi;
using namespace Qt::StringLiterals;

using namespace tovi::testing;

namespace {

constexpr TColor kBlue = rgb(0, 0, 255);

// The rows of a grid by its width: every row but the last, and the last row.
struct GridRows {
    int columns;
    const char16_t *other;
    const char16_t *last;
};
// Every fifth cell carries its number and the last cell of the last row is the end mark. At 20
// columns the mark takes the place of ⑳; at 21 the ⑳ stays and the mark follows it.
const GridRows kRows[] = {
    {16, u"□□□□⑤□□□□⑩□□□□⑮□", u"□□□□⑤□□□□⑩□□□□⑮■"},
    {18, u"□□□□⑤□□□□⑩□□□□⑮□□□", u"□□□□⑤□□□□⑩□□□□⑮□□■"},
    {19, u"□□□□⑤□□□□⑩□□□□⑮□□□□", u"□□□□⑤□□□□⑩□□□□⑮□□□■"},
    {20, u"□□□□⑤□□□□⑩□□□□⑮□□□□⑳", u"□□□□⑤□□□□⑩□□□□⑮□□□□■"},
    {21, u"□□□□⑤□□□□⑩□□□□⑮□□□□⑳□", u"□□□□⑤□□□□⑩□□□□⑮□□□□⑳■"},
};

// Gives rows - 1 copies of the ordinary row and then the last one. A width missing from the table
// yields a text that matches no grid, so the test fails with a readable message.
QStringList expectedRows(int rows, int columns)
{
    for (const GridRows &r : kRows) {
        if (r.columns != columns) continue;
        QStringList lines(rows - 1, QString::fromUtf16(r.other));
        lines << QString::fromUtf16(r.last);
        return lines;
    }
    return {u"no such width"_s};
}

QString expectedGrid(int rows, int columns) { return expectedRows(rows, columns).join(u"\r\n"_s); }

// Turns a text into the unit the editor counts in: "一行目" is 3 characters but 6 bytes.
int bytes(const QString &text) { return int(cp932::encode(text).size()); }

// An editor with the grid commands, outside a window.
struct Fixture {
    Editor editor;
    QMenu endMenu;
    QMenu caretMenu;
    QStringList ran;
    // The callback only notes the handler's name, so a test can see which one a menu item asks for
    // without anything being inserted. ran is declared before grids so that it exists for as long
    // as the callback does.
    ManuscriptGrids grids{{&editor, &endMenu, &caretMenu}, [this](const QString &h) { ran << h; }};
};

} // namespace

class tst_Grids : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gridRows_data();
    void gridRows();
    void gridBytes_data();
    void gridBytes();
    void menuItemsReachTheirHandlers();
    void atCaret_data();
    void atCaret();
    void appendAtEnd_data();
    void appendAtEnd();
    void appendKeepsTheColourOfExistingText();
    void eachInsertionIsOneUndoStep_data();
    void eachInsertionIsOneUndoStep();
};

void tst_Grids::gridRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    for (int rows : {5, 10})
        for (const GridRows &r : kRows)
            QTest::addRow("%d x %d", rows, r.columns) << rows << r.columns;
}

void tst_Grids::gridRows()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    const QString grid = gridText(rows, columns);
    QCOMPARE(grid.split(u"\r\n"_s), expectedRows(rows, columns));
    QVERIFY(!grid.endsWith(u"\r\n"_s));
}

// Bytes: cells and marks are two each, plus a CR LF between rows.
void tst_Grids::gridBytes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("tail"); // the last two cells
    // 5 rows of 16 cells at two bytes make 160, and the 4 breaks between them add 8. The other
    // sizes follow in the same way: 360 + 18, 200 + 8 and 420 + 18.
    QTest::newRow("5 x 16") << 5 << 16 << 168 << QByteArray::fromHex("874e81a1");
    QTest::newRow("10 x 18") << 10 << 18 << 378 << QByteArray::fromHex("81a081a1");
    QTest::newRow("5 x 20: the end mark takes the place of 20") << 5 << 20 << 208 << QByteArray::fromHex("81a081a1");
    QTest::newRow("10 x 21: 20 stays, the end mark follows") << 10 << 21 << 438 << QByteArray::fromHex("875381a1");
}

void tst_Grids::gridBytes()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, size);
    QFETCH(QByteArray, tail);
    bool lossless = false;
    const QByteArray b = cp932::encode(gridText(rows, columns), &lossless);
    // A character that CP932 lacks would be replaced in the encoding and could still leave the
    // size right, so this is checked first.
    QVERIFY(lossless);
    QCOMPARE(b.size(), size);
    // Columns 1 to 15 of the first row: □□□□⑤□□□□⑩□□□□⑮.
    QCOMPARE(b.left(30).toHex(), QByteArray("81a081a081a081a0" "8744" "81a081a081a081a0" "8749"
                                            "81a081a081a081a0" "874e"));
    // The first break comes right after the cells of the first row, at byte 32 for 16 columns.
    QCOMPARE(b.mid(2 * columns, 2), QByteArray("\r\n"));
    QCOMPARE(b.right(4), tail);
    QCOMPARE(b.count("\r\n"), rows - 1);
}

void tst_Grids::menuItemsReachTheirHandlers()
{
    Fixture f;
    QStringList end, caret;
    // Separators become "-", so one comparison covers names, captions, order and grouping of the
    // menu.
    for (QAction *a : f.endMenu.actions()) end << (a->isSeparator() ? u"-"_s : a->objectName() + u'|' + a->text());
    for (QAction *a : f.caretMenu.actions()) caret << (a->isSeparator() ? u"-"_s : a->objectName() + u'|' + a->text());
    QCOMPARE(end, (QStringList{u"N5162|5行×16字"_s, u"N5182|5行×18字"_s, u"N5192|5行×19字"_s,
                               u"N5202|5行×20字"_s, u"N5212|5行×21字"_s}));
    QCOMPARE(caret, (QStringList{u"N516|5行×16字"_s, u"N1016|10行×16字"_s, u"-"_s,
                                 u"N5181|5行×18字"_s, u"N10181|10行×18字"_s, u"-"_s,
                                 u"N5191|5行×19字"_s, u"N10191|10行×19字"_s, u"-"_s,
                                 u"N5201|5行×20字"_s, u"N10201|10行×20字"_s, u"-"_s,
                                 u"N5211|5行×21字"_s, u"N10211|10行×21字"_s}));
    f.endMenu.findChild<QAction *>(u"N5212"_s)->trigger();
    f.caretMenu.findChild<QAction *>(u"N10191"_s)->trigger();
    QCOMPARE(f.ran, (QStringList{u"N5212Click"_s, u"N10191Click"_s}));
    QCOMPARE(f.editor.text(), QString()); // the handlers run only through the frame
}

void tst_Grids::atCaret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty document, 5 x 20") << u""_s << 0 << 0 << 5 << 20 << u""_s << u""_s;
    // Caret position 6 lies behind three characters of two bytes each, hence "一行目" before the
    // grid.
    QTest::newRow("middle of a line, 10 x 21")
        << u"一行目の途中\r\n次の行"_s << 6 << 0 << 10 << 21 << u"一行目"_s << u"の途中\r\n次の行"_s;
    QTest::newRow("end of the text, 5 x 18") << u"abc"_s << 3 << 0 << 5 << 18 << u"abc"_s << u""_s;
    // In the rows with a selection the grid takes its place. In the next row, 4 bytes from
    // position 1 cover b, CR, LF and c, which leaves "a" and "d".
    QTest::newRow("selection replaced, 5 x 16") << u"abcdef"_s << 1 << 3 << 5 << 16 << u"a"_s << u"ef"_s;
    QTest::newRow("selection over a break replaced, 10 x 19")
        << u"ab\r\ncd"_s << 1 << 4 << 10 << 19 << u"a"_s << u"d"_s;
}

void tst_Grids::atCaret()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Fixture f;
    Editor &e = f.editor;
    setText(e, text);
    e.select(start, length);
    f.grids.insertAtCaret(rows, columns);

    const QString grid = expectedGrid(rows, columns);
    QCOMPARE(e.text(), before + grid + after);
    const int gridStart = bytes(before), gridEnd = gridStart + bytes(grid);
    QCOMPARE(e.selStart(), gridEnd);
    QCOMPARE(e.selLength(), 0);

    // Typed right after the grid: blue as well.
    QTest::keyClicks(&e, u"x"_s);
    QCOMPARE(e.text(), before + grid + u'x' + after);
    // One byte more than the grid, for the x just typed. The text behind starts at gridEnd + 1 for
    // the same reason.
    QCOMPARE(colourOf(e, gridStart, bytes(grid) + 1), kBlue);
    if (gridStart > 0) QCOMPARE(colourOf(e, 0, gridStart), clWindowText);
    if (!after.isEmpty()) QCOMPARE(colourOf(e, gridEnd + 1, bytes(after)), clWindowText);
}

void tst_Grids::appendAtEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("expected");
    const QString g = expectedGrid(5, 19);
    // If the last line has text, a break is put in front of the grid and none behind it. If the
    // last line is empty, the grid goes onto it and a break follows.
    QTest::newRow("last line with text") << u"abc"_s << 1 << u"abc\r\n"_s + g;
    QTest::newRow("empty document") << u""_s << 0 << g + u"\r\n"_s;
    QTest::newRow("text ending in a break") << u"abc\r\n"_s << 0 << u"abc\r\n"_s + g + u"\r\n"_s;
    QTest::newRow("several lines, caret at the end") << u"一\r\n二"_s << 6 << u"一\r\n二\r\n"_s + g;
}

void tst_Grids::appendAtEnd()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, expected);
    Fixture f;
    Editor &e = f.editor;
    setText(e, text);
    e.setSelStart(caret);
    f.grids.appendAtEnd(5, 19);
    QCOMPARE(e.text(), expected);
    QCOMPARE(e.selStart(), e.textLength());
    QCOMPARE(e.selLength(), 0);
    // The grid starts at the first □, as none of the texts in the table contains one; the
    // characters before it are converted to bytes.
    const int gridStart = bytes(expected.left(expected.indexOf(u'□')));
    QCOMPARE(colourOf(e, gridStart, bytes(expectedGrid(5, 19))), kBlue);
}

void tst_Grids::appendKeepsTheColourOfExistingText()
{
    Fixture f;
    Editor &e = f.editor;
    setText(e, u"abc"_s);
    e.select(1, 1);
    e.setSelColor(clRed);
    e.select(2, 1);
    e.setSelFontSize(20);
    // Selects the whole text, which the append must leave alone instead of replacing it.
    e.select(0, 3);
    f.grids.appendAtEnd(5, 16);

    QCOMPARE(e.text(), u"abc\r\n"_s + expectedGrid(5, 16));
    // The grid starts at 5, after three letters and CR LF, and is 168 bytes long at 5 x 16.
    QCOMPARE(e.selStart(), 5 + 168);
    QCOMPARE(colourOf(e, 0, 1), clWindowText);
    QCOMPARE(colourOf(e, 1, 1), clRed);
    QCOMPARE(colourOf(e, 2, 1), clWindowText);
    QCOMPARE(colourOf(e, 5, 168), kBlue);
    // Apart from the colour, the grid looks like the end of the text.
    e.select(5, 2);
    QCOMPARE(e.selFontSize(), 20);
    // The last cell of the grid, at 166 of its 168 bytes; with the first cell above, both ends are
    // checked for the size of the letter c.
    e.select(5 + 166, 2);
    QCOMPARE(e.selFontSize(), 20);
}

void tst_Grids::eachInsertionIsOneUndoStep_data()
{
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::newRow("at the caret") << false << 2 << 0;
    QTest::newRow("over a selection") << false << 1 << 3;
    // The selection is there to show that appending ignores it and still undoes in one step.
    QTest::newRow("at the end") << true << 1 << 3;
}

void tst_Grids::eachInsertionIsOneUndoStep()
{
    QFETCH(bool, atEnd);
    QFETCH(int, start);
    QFETCH(int, length);
    Fixture f;
    Editor &e = f.editor;
    setText(e, u"abcde"_s);
    // Drops the undo steps of the setup. Without this, canUndo() could still be true at the end
    // for reasons other than the insertion.
    e.document()->clearUndoRedoStacks();
    e.select(start, length);
    if (atEnd)
        f.grids.appendAtEnd(10, 20);
    else
        f.grids.insertAtCaret(10, 20);
    // Makes sure that the grid really went in; otherwise the undo below would prove nothing.
    QVERIFY(e.text().contains(expectedGrid(10, 20)));

    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e.text(), u"abcde"_s);
    QCOMPARE(colourOf(e, 0, 5), clWindowText); // the blue of a replaced selection went too
    // A single Ctrl+Z has used up the whole history, so text, colour and replaced selection were
    // one step.
    QVERIFY(!e.canUndo());
}

QTEST_MAIN(tst_Grids)
#include "tst_grids.moc"
