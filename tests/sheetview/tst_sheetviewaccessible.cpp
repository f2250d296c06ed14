/*
 * Tests what a screen reader sees and does through Qt's accessibility interfaces of a sheet view.
 * Each test builds its own Fixture, which joins a manuscript, an editor and a view on one known
 * text, so nothing carries over between tests. Calls go both ways: the model is changed and the
 * interface read, or the interface is called and the model, view or document read. The expected
 * values are offsets into kText on a sheet of 20 columns, so the text, the constants and the sheet
 * size have to change together.
 */
#include "richtext/editor.h"
#include "richtext/manuscript.h"
#include "sheetview/sheetview.h"

#include <QAccessible>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

// Two paragraphs on a 20×20 sheet: the first fills its first line with 20 characters, brackets
// and 、 among them, and goes on into a second; the second is one short line.
const QString kText = u"「雨の日は、窓の外を見ながら茶を飲むのが好きだ。」と姉は言った。\n次の段落。"_s;
// Offsets 0 to 19, 「 to が, fill the first line, so 好 at 20 opens the second.
constexpr int kSecondLine = 20;
constexpr int kFirstParagraphEnd = 32; // the "\n"
constexpr int kSecondParagraph = 33;

// A sheet view of its own manuscript with kText, shown, its page view hidden.
struct Fixture {
    // The order of these members matters: the editor is built on the model and the view on the
    // editor, and C++ destroys them in reverse, so neither outlives what it points to.
    Manuscript model;
    Editor editor{&model};
    SheetView view{&editor};

    explicit Fixture(bool vertical = true)
    {
        model.replaceAllText(kText);
        // Starts the tests from a caret at 0 with nothing selected.
        model.setSelection(0, 0);
        view.setVertical(vertical);
        // The 20 columns are what breaks the first paragraph before offset 20; another width would
        // make kSecondLine wrong.
        view.setSheetSize({20, 20});
        view.resize(760, 820);
        view.show();
    }
    // Qt caches the interface for the view and owns it, so callers must not delete it.
    QAccessibleInterface *accessible() { return QAccessible::queryAccessibleInterface(&view); }
    QAccessibleTextInterface *text()
    {
        // Gives null when there is no interface, which lets a test fail on its QVERIFY instead of
        // crashing.
        QAccessibleInterface *a = accessible();
        return a ? a->textInterface() : nullptr;
    }
};

} // namespace

class tst_SheetViewAccessible : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isAnEditableTextNamedForTheSheets();
    void textIsTheDocument();
    void caretAndSelectionAreTheModels_data();
    void caretAndSelectionAreTheModels();
    void readerMovesCaretAndSelection();
    void cellsFollowTheWriting_data();
    void cellsFollowTheWriting();
    void rectanglesAreOnTheScreen();
    void linesAreTheSheetsLines();
    void editsAreOneUndoStep();
    void readOnlyPageViewKeepsTheText();
};

void tst_SheetViewAccessible::isAnEditableTextNamedForTheSheets()
{
    Fixture f;
    QAccessibleInterface *a = f.accessible();
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::EditableText);
    QCOMPARE(a->text(QAccessible::Name), u"原稿用紙"_s);
    const QAccessible::State s = a->state();
    QVERIFY(s.multiLine);
    QVERIFY(s.editable);
    QVERIFY(s.focusable);
    QVERIFY(!s.readOnly);
    QVERIFY(a->textInterface());
    QVERIFY(a->editableTextInterface());
}

void tst_SheetViewAccessible::textIsTheDocument()
{
    Fixture f;
    QAccessibleTextInterface *t = f.text();
    QVERIFY(t);
    // 38 in all: 32 characters, the break, and 5 more in the second paragraph.
    QCOMPARE(t->characterCount(), int(kText.size()));
    QCOMPARE(t->text(0, t->characterCount()), kText);
    // An end of -1 stands for the end of the text.
    QCOMPARE(t->text(0, -1), kText);
    QCOMPARE(f.accessible()->text(QAccessible::Value), kText);
    // A range, one offset for one character, the paragraph break as one "\n".
    QCOMPARE(t->text(1, 5), u"雨の日は"_s);
    QCOMPARE(t->text(kFirstParagraphEnd, kSecondParagraph + 1), u"\n次"_s);
    // An end past the text is cut to its length, so 1000 gives the five characters from 33 to 37.
    QCOMPARE(t->text(kSecondParagraph, 1000), u"次の段落。"_s);
}

void tst_SheetViewAccessible::caretAndSelectionAreTheModels_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::newRow("caret in the first line") << 5 << 5;
    QTest::newRow("caret in the second paragraph") << 35 << 35;
    QTest::newRow("selection forward across lines") << 3 << 24;
    // Runs from 36 back to 30, over the break at 32, with the caret at the lower end.
    QTest::newRow("selection backward across the break") << 36 << 30;
}

void tst_SheetViewAccessible::caretAndSelectionAreTheModels()
{
    QFETCH(int, anchor);
    QFETCH(int, position);
    Fixture f;
    QAccessibleTextInterface *t = f.text();
    QVERIFY(t);
    f.model.setSelection(anchor, position);
    QCOMPARE(t->cursorPosition(), position);
    // A bare caret counts as no selection, not as an empty one.
    QCOMPARE(t->selectionCount(), anchor == position ? 0 : 1);
    if (anchor != position) {
        int start = -1, end = -1;
        t->selection(0, &start, &end);
        // The bounds come back in ascending order whichever way the selection was made: 36 to 30
        // is reported as 30 and 36, while the cursor stays at 30.
        QCOMPARE(start, std::min(anchor, position));
        QCOMPARE(end, std::max(anchor, position));
    }
}

void tst_SheetViewAccessible::readerMovesCaretAndSelection()
{
    Fixture f;
    QAccessibleTextInterface *t = f.text();
    QVERIFY(t);
    t->setCursorPosition(7);
    QCOMPARE(f.model.selection().position(), 7);
    QVERIFY(!f.model.selection().hasSelection());
    // The view's own caret has to follow too, not just the model's.
    QCOMPARE(f.view.caretPosition(), 7);
    t->setSelection(0, 2, 9);
    QCOMPARE(f.model.selection().anchor(), 2);
    QCOMPARE(f.model.selection().position(), 9);
    t->addSelection(10, 12);
    // The model holds one selection, so adding 10 to 12 replaces 2 to 9 and the count stays 1.
    QCOMPARE(t->selectionCount(), 1);
    QCOMPARE(f.model.selection().selectedText(), u"見な"_s);
    t->removeSelection(0);
    QCOMPARE(t->selectionCount(), 0);
    // Removing the selection leaves the caret where its moving end was.
    QCOMPARE(t->cursorPosition(), 12);
}

void tst_SheetViewAccessible::cellsFollowTheWriting_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::newRow("縦書き: down a column, the next one to the left") << true;
    QTest::newRow("横書き: along a row, the next one below") << false;
}

void tst_SheetViewAccessible::cellsFollowTheWriting()
{
    QFETCH(bool, vertical);
    Fixture f(vertical);
    QAccessibleTextInterface *t = f.text();
    QVERIFY(t);
    // Compares neighbours within the first line, the last pair being 18 and 19; offset 20 starts a
    // new line and is checked separately below.
    for (int i = 0; i + 1 < kSecondLine; ++i) {
        const QRect a = t->characterRect(i), b = t->characterRect(i + 1);
        QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(u"offset %1"_s.arg(i)));
        if (vertical) {
            QCOMPARE(b.left(), a.left());
            // QRect's bottom() is the last row inside the rectangle, so touching cells have
            // b.top() at a.bottom() + 1. The check also lets them share one row of pixels: with a
            // bottom of 129, a top of 129 passes and 128 fails.
            QVERIFY2(b.top() > a.bottom() - 1, qPrintable(u"offset %1 not under %2"_s.arg(i + 1).arg(i)));
        } else {
            QCOMPARE(b.top(), a.top());
            QVERIFY2(b.left() > a.right() - 1, qPrintable(u"offset %1 not right of %2"_s.arg(i + 1).arg(i)));
        }
    }
    const QRect first = t->characterRect(0), next = t->characterRect(kSecondLine);
    QVERIFY(!next.isEmpty());
    if (vertical) {
        // The second line starts level with the first, one column further left.
        QCOMPARE(next.top(), first.top());
        QVERIFY(next.right() < first.left());
    } else {
        QCOMPARE(next.left(), first.left());
        QVERIFY(next.top() > first.bottom());
    }
    // A paragraph's end takes no cell.
    QVERIFY(t->characterRect(kFirstParagraphEnd).isEmpty());
    // The character under the middle of each cell, brackets and 、 among them.
    for (int i : {0, 1, 5, 6, 19, kSecondLine, 26, kSecondParagraph, kSecondParagraph + 4}) {
        const QRect r = t->characterRect(i);
        // Goes from offset to rectangle and back, which fails if the two directions disagree about
        // a cell.
        QCOMPARE(t->offsetAtPoint(r.center()), i);
    }
    // Beside the sheets there is no character.
    const QPoint corner = f.view.viewport()->mapToGlobal(QPoint(1, 1));
    QCOMPARE(t->offsetAtPoint(corner), -1);
}

void tst_SheetViewAccessible::rectanglesAreOnTheScreen()
{
    Fixture f;
    QAccessibleTextInterface *t = f.text();
    QVERIFY(t);
    // The position is read after the window is exposed, so that its first placement isn't taken
    // for the move below.
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const QRect before = t->characterRect(3);
    const QPoint window = f.view.pos();
    f.view.move(window + QPoint(37, 23));
    // A window system may carry out a move later, so this waits for the new position before the
    // rectangles are compared.
    QTRY_COMPARE(f.view.pos(), window + QPoint(37, 23));
    QCOMPARE(t->characterRect(3), before.translated(37, 23));
    QCOMPARE(t->offsetAtPoint(before.translated(37, 23).center()), 3);
}

void tst_SheetViewAccessible::linesAreTheSheetsLines()
{
    Fixture f;
    QAccessibleTextInterface *t = f.text();
    QVERIFY(t);
    int start = -1, end = -1;
    QCOMPARE(t->textAtOffset(4, QAccessible::LineBoundary, &start, &end), kText.left(kSecondLine));
    QCOMPARE(start, 0);
    // The end is exclusive: it is the offset where the next line starts.
    QCOMPARE(end, kSecondLine);
    // The line that ends a paragraph takes its break.
    QCOMPARE(t->textAfterOffset(4, QAccessible::LineBoundary, &start, &end),
             kText.mid(kSecondLine, kSecondParagraph - kSecondLine));
    // Thirteen characters, 20 to 32, the last being the break.
    QCOMPARE(start, kSecondLine);
    QCOMPARE(end, kSecondParagraph);
    QCOMPARE(t->textAtOffset(kFirstParagraphEnd, QAccessible::LineBoundary, &start, &end),
             kText.mid(kSecondLine, kSecondParagraph - kSecondLine));
    QCOMPARE(t->textBeforeOffset(kSecondLine, QAccessible::LineBoundary, &start, &end), kText.left(kSecondLine));
    QCOMPARE(t->textAfterOffset(kSecondLine, QAccessible::LineBoundary, &start, &end), u"次の段落。"_s);
    // With no line after the last or before the first, the result is an empty string.
    QCOMPARE(t->textAfterOffset(kSecondParagraph, QAccessible::LineBoundary, &start, &end), QString());
    QCOMPARE(t->textBeforeOffset(3, QAccessible::LineBoundary, &start, &end), QString());
    // Other units come from the text.
    QCOMPARE(t->textAtOffset(2, QAccessible::CharBoundary, &start, &end), u"の"_s);
    QCOMPARE(t->textAtOffset(kSecondParagraph + 1, QAccessible::ParagraphBoundary, &start, &end), u"次の段落。"_s);
}

void tst_SheetViewAccessible::editsAreOneUndoStep()
{
    Fixture f;
    QAccessibleEditableTextInterface *e = f.accessible()->editableTextInterface();
    QAccessibleTextInterface *t = f.text();
    QVERIFY(e && t);
    QTextDocument *doc = f.model.document();
    e->insertText(kSecondParagraph, u"一行\n"_s);
    QCOMPARE(t->text(0, -1), kText.left(kSecondParagraph) + u"一行\n"_s + kText.mid(kSecondParagraph));
    // The inserted "\n" makes a real paragraph, so two blocks become three.
    QCOMPARE(doc->blockCount(), 3);
    // A single undo has to take back both the characters and the paragraph split.
    doc->undo();
    QCOMPARE(t->text(0, -1), kText);
    e->replaceText(1, 2, u"雪と雷"_s);
    // One character gives way to three: 雨 at 1 becomes 雪と雷, and の moves from 2 to 4.
    QCOMPARE(t->text(0, 6), u"「雪と雷の日"_s);
    doc->undo();
    QCOMPARE(t->text(0, -1), kText);
    // Removes 。 at 31 and the break at 32, which joins the two paragraphs; the undo must split
    // them again.
    e->deleteText(kFirstParagraphEnd - 1, kSecondParagraph);
    QCOMPARE(t->text(0, -1), kText.left(kFirstParagraphEnd - 1) + kText.mid(kSecondParagraph));
    doc->undo();
    QCOMPARE(t->text(0, -1), kText);
}

void tst_SheetViewAccessible::readOnlyPageViewKeepsTheText()
{
    Fixture f;
    // The state is set on the editor, and the view's interface has to report it.
    f.editor.setReadOnly(true);
    QAccessibleInterface *a = f.accessible();
    QVERIFY(a->state().readOnly);
    QVERIFY(!a->state().editable);
    // The editable interface is still there when read-only, but the insertion must leave the text
    // as it was.
    a->editableTextInterface()->insertText(0, u"x"_s);
    QCOMPARE(a->textInterface()->text(0, -1), kText);
}

// The .moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same file.
QTEST_MAIN(tst_SheetViewAccessible)
#include "tst_sheetviewaccessible.moc"
