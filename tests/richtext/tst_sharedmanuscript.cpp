/*
 * Checks that two Editor views on one Manuscript behave as one text. The tests act through one
 * view, or the model, and look at the other; disagreement compares what both report, and signal
 * spies count how often each view announces a change or a moved selection. Further tests load a
 * file through one view and swap or destroy the model under a view. Positions count a full-width
 * character as two and a line break as two, which the numbers throughout rely on.
 */
#include "richtext/editor.h"
#include "richtext/manuscript.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace tovi;

// Two page views of one manuscript: one text, one undo stack, one modified flag, one
// selection.
namespace {

// The model must stay the first member: it is built before the views that take its address and
// destroyed after them.
struct TwoViews {
    Manuscript model;
    Editor a{&model};
    Editor b{&model};
    TwoViews()
    {
        for (Editor *e : {&a, &b}) {
            e->resize(400, 300);
            e->show();
            // Clicks, scroll bars and line counts need a window that is really laid out. A failure
            // here gives just a warning, so a later check may be the one that fails.
            if (!QTest::qWaitForWindowExposed(e)) qWarning("editor window not exposed");
        }
    }
};

// Enters text the way an input method does once a composition is accepted. sendEvent delivers at
// once, so the text is in place when this returns.
void commit(Editor &e, const QString &text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(&e, &commit);
}

// What both views must agree on, with a message that says where they part.
QString disagreement(const Editor &a, const Editor &b)
{
    // Stays empty while the views agree, so comparing the result with QString() prints the
    // differences when the test fails.
    QStringList parts;
    if (a.text() != b.text()) parts << u"text %1 / %2"_s.arg(a.text(), b.text());
    if (a.modified() != b.modified()) parts << u"modified"_s;
    if (a.canUndo() != b.canUndo()) parts << u"canUndo"_s;
    if (a.textLength() != b.textLength()) parts << u"textLength"_s;
    if (a.selStart() != b.selStart() || a.selLength() != b.selLength())
        parts << u"selection %1+%2 / %3+%4"_s.arg(a.selStart())
                     .arg(a.selLength())
                     .arg(b.selStart())
                     .arg(b.selLength());
    if (a.selText() != b.selText()) parts << u"selText"_s;
    if (a.lineCount() != b.lineCount()) parts << u"lineCount"_s;
    if (a.lineFromChar(-1) != b.lineFromChar(-1)) parts << u"caret line"_s;
    return parts.join(u"; "_s);
}

} // namespace

class tst_SharedManuscript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bothShowTheModel();
    void typingAndUndoInEither();
    void selectionIsShared();
    void groupedEditsReportTheCaretOnce();
    void loadReachesEveryView();
    void switchingAndLosingTheModel();
};

void tst_SharedManuscript::bothShowTheModel()
{
    TwoViews v;
    QCOMPARE(v.a.manuscript(), &v.model);
    QCOMPARE(v.b.manuscript(), &v.model);
    QCOMPARE(v.a.document(), v.model.document());
    QCOMPARE(v.b.document(), v.model.document());
    // A view made alone has a model of its own.
    Editor alone;
    QVERIFY(alone.manuscript());
    QVERIFY(alone.manuscript() != &v.model);
    QCOMPARE(alone.document(), alone.manuscript()->document());
}

void tst_SharedManuscript::typingAndUndoInEither()
{
    TwoViews v;
    // Created before the typing, so both count from the same point.
    QSignalSpy changedA(&v.a, &Editor::changed), changedB(&v.b, &Editor::changed);
    v.a.setFocus();
    QTest::keyClicks(&v.a, u"abc"_s);
    QCOMPARE(v.b.toPlainText(), u"abc"_s);
    QVERIFY(v.b.modified());
    QCOMPARE(v.b.selStart(), 3);
    QCOMPARE(disagreement(v.a, v.b), QString());
    // Both views must report equally often, the one not typed in included. How many signals three
    // keys give is left open.
    QCOMPARE(changedB.count(), changedA.count());
    QVERIFY(changedB.count() >= 1);

    // Undo in the other view undoes it, in both.
    v.b.undo();
    // One undo takes away all three letters, since typing in a row is a single step. That returns
    // to the unmodified start, so the modified flag goes as well.
    QCOMPARE(v.a.text(), QString());
    QVERIFY(!v.a.modified());
    QCOMPARE(disagreement(v.a, v.b), QString());
    QTest::keySequence(&v.a, QKeySequence::Redo);
    QCOMPARE(v.b.text(), u"abc"_s);
    QCOMPARE(disagreement(v.a, v.b), QString());

    // Composed text in the second view, a new paragraph by its keys.
    v.b.setFocus();
    QTest::keyClick(&v.b, Qt::Key_Return);
    commit(v.b, u"漢字"_s);
    QCOMPARE(v.a.text(), u"abc\r\n漢字"_s);
    // Three letters, two for the line break and two for each of the two characters make 9.
    // Position 5 is thus the start of the second line, which is number 1 when counted from 0.
    QCOMPARE(v.a.selStart(), 9);
    QCOMPARE(v.a.lineFromChar(5), 1);
    QCOMPARE(disagreement(v.a, v.b), QString());

    // Undone step by step from the first view, back to the text as saved.
    v.a.setModified(false);
    // The saved state is now the full text, so stepping back from it makes the manuscript
    // modified, although undo led to an unmodified one before.
    v.a.undo();
    QVERIFY(v.b.modified());
    QCOMPARE(disagreement(v.a, v.b), QString());
    while (v.a.canUndo()) {
        v.a.undo();
        QCOMPARE(disagreement(v.a, v.b), QString());
    }
    QCOMPARE(v.b.text(), QString());
}

void tst_SharedManuscript::selectionIsShared()
{
    TwoViews v;
    v.model.replaceAllText(u"一二三四五\r\n六七"_s);
    QSignalSpy movedA(&v.a, &Editor::selChanged), movedB(&v.b, &Editor::selChanged);

    // Position 2 is behind 一, and a length of 4 covers two full-width characters.
    v.a.select(2, 4);
    QCOMPARE(v.b.selText(), u"二三"_s);
    QCOMPARE(v.b.selStart(), 2);
    QCOMPARE(v.b.selLength(), 4);
    QCOMPARE(v.model.selText(), u"二三"_s);
    QCOMPARE(movedA.count(), 1);
    QCOMPARE(movedB.count(), 1);
    QCOMPARE(disagreement(v.a, v.b), QString());

    // Keys in the second view extend it in the first.
    v.b.setFocus();
    // Shift+Right moves the caret end, so the second view must have taken over both ends of the
    // selection and which of them is the caret.
    QTest::keyClick(&v.b, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(v.a.selText(), u"二三四"_s);
    QCOMPARE(movedA.count(), 2);

    // The model's selection set directly moves both.
    v.model.select(12, 2);
    QCOMPARE(v.a.selText(), u"六"_s);
    QCOMPARE(v.b.selText(), u"六"_s);
    QCOMPARE(movedB.count(), 3);

    // A click in the first view puts both carets there.
    const QRect second = v.a.cursorRect([&] {
        QTextCursor c(v.a.document());
        c.setPosition(1);
        return c;
    }());
    // The click goes to the viewport because cursorRect gives viewport coordinates and the text
    // area receives its mouse events there.
    QTest::mouseClick(v.a.viewport(), Qt::LeftButton, {}, QPoint(second.left() + 1, second.center().y()));
    QCOMPARE(v.a.selLength(), 0);
    QCOMPARE(v.a.selStart(), 2);
    QCOMPARE(disagreement(v.a, v.b), QString());
    QCOMPARE(v.model.selStart(), 2);
}

void tst_SharedManuscript::groupedEditsReportTheCaretOnce()
{
    TwoViews v;
    v.model.replaceAllText(u"前後"_s);
    v.b.select(2, 0);
    QSignalSpy movedA(&v.a, &Editor::selChanged), movedB(&v.b, &Editor::selChanged);
    {
        // While the group is open both views hold back selChanged. Its end, at the closing brace,
        // reports the final caret once and makes the two edits a single undo step.
        UndoGroup group(v.b);
        v.b.setSelText(u"一"_s);
        v.b.setSelText(u"二"_s);
        QCOMPARE(movedA.count(), 0);
        QCOMPARE(movedB.count(), 0);
    }
    QCOMPARE(movedA.count(), 1);
    QCOMPARE(movedB.count(), 1);
    // 2 for 前 and 2 for each of the two inserted characters.
    QCOMPARE(v.a.selStart(), 6);
    QCOMPARE(disagreement(v.a, v.b), QString());
    // One step, undone from the other view.
    v.a.undo();
    QCOMPARE(v.b.text(), u"前後"_s);
    QCOMPARE(disagreement(v.a, v.b), QString());
}

void tst_SharedManuscript::loadReachesEveryView()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.rtf"_s);
    QString text;
    // Enough paragraphs to give a 300 pixel high view something to scroll.
    for (int i = 0; i < 200; ++i)
        text += u"Paragraph %1\\par "_s.arg(i);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi " + text.toLatin1() + "}");
    }
    TwoViews v;
    // Leaves an undo step, a modified flag and a moved caret behind, all of which the load has to
    // clear.
    QTest::keyClicks(&v.a, u"xyz"_s);
    v.b.verticalScrollBar()->setValue(v.b.verticalScrollBar()->maximum());
    // Set up after the typing, so the single signal expected for each view is that of the load.
    QSignalSpy changedA(&v.a, &Editor::changed), changedB(&v.b, &Editor::changed);
    v.b.loadFromFile(path);
    QCOMPARE(changedA.count(), 1);
    QCOMPARE(changedB.count(), 1);
    QVERIFY(v.a.text().startsWith(u"Paragraph 0\r\nParagraph 1\r\n"_s));
    QVERIFY(!v.a.modified());
    QVERIFY(!v.a.canUndo());
    QCOMPARE(v.a.selStart(), 0);
    QCOMPARE(v.a.verticalScrollBar()->value(), 0);
    QCOMPARE(v.b.verticalScrollBar()->value(), 0);
    QCOMPARE(disagreement(v.a, v.b), QString());
    // The views share the document's one layout, and so its width.
    QCOMPARE(v.a.lineCount(), v.b.lineCount());
}

void tst_SharedManuscript::switchingAndLosingTheModel()
{
    Editor e;
    Manuscript *own = e.manuscript();
    auto other = std::make_unique<Manuscript>();
    other->replaceAllText(u"別の原稿"_s);
    e.setManuscript(other.get());
    QCOMPARE(e.manuscript(), other.get());
    QCOMPARE(e.text(), u"別の原稿"_s);
    // The first model is read after the switch, so the editor must keep it alive, and with its
    // text untouched, while it shows another.
    QCOMPARE(own->text(), QString());
    e.select(2, 2);
    QCOMPARE(other->selText(), u"の"_s);
    e.setSelText(u"が"_s);
    QCOMPARE(other->text(), u"別が原稿"_s);
    QVERIFY(other->modified());
    QVERIFY(!own->modified());

    // A model that goes while shown leaves the view an empty one.
    other.reset();
    QVERIFY(e.manuscript());
    QCOMPARE(e.text(), QString());
    // The replacement has to be a working model and not just an empty display: an edit must reach
    // it.
    e.setSelText(u"新"_s);
    QCOMPARE(e.manuscript()->text(), u"新"_s);
}

QTEST_MAIN(tst_SharedManuscript)
#include "tst_sharedmanuscript.moc"
