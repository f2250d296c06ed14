/*
 * Drives the editor widget through its public calls, simulated keys, input-method, drag and drop
 * events and real files, and compares the results with known values or with counts made from
 * scratch. Positions and lengths are bytes of code page 932 text, not QString indices: a kanji
 * counts 2, a half-width kana 1 and a paragraph or line break 2, as CR LF. Tests that depend on
 * wrapping, scrolling or window events use a shown editor; the others work on a bare one. Every
 * test builds its own editors and temporary folders, so none relies on another having run first.
 */
#include "base/cp932.h"
#include "base/error.h"
#include "richtext/editor.h"
#include "textfixtures.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace tovi;

namespace {

using textfixtures::bruteBytes;
using textfixtures::errorOf;
using textfixtures::readFile;
using textfixtures::writeFile;

// A shown editor of a fixed size, so that the document is laid out and lines wrap.
struct Shown {
    // Public so that a test can reach the editor as s.e; it lives as long as the struct, so
    // references and signal connections to it end with the test function.
    Editor e;
    explicit Shown(QSize size = {400, 300})
    {
        // The size is set before the window is shown, so that the first layout already wraps at
        // the width the test asked for.
        e.resize(size);
        e.show();
        // A window that is not exposed in time gives just a warning and the test goes on, so look
        // for this message first when tests about wrapping fail.
        if (!QTest::qWaitForWindowExposed(&e)) qWarning("editor window not exposed");
    }
};

// Replaces the whole text by the same route as a user edit: clearAll() drops the history and the
// modified flag, then setSelText() inserts at the caret. Afterwards the editor is therefore
// modified, has something to undo and has its caret behind the text. Tests that need a clean
// history must clear it themselves.
void setText(Editor &e, const QString &text)
{
    e.clearAll();
    e.setSelText(text);
}

// Counts the wrapped lines block by block, without the editor's own line functions, as the
// reference for lineCount().
int bruteLines(QTextDocument *doc)
{
    // Asking for the rectangle of the last block makes Qt lay out everything up to it. Without
    // this call, blocks whose layout is still pending would report 0 lines and the count would
    // come out short.
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    int n = 0;
    // A block without lines still counts as one, because an empty paragraph takes up a line on
    // screen.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) n += std::max(b.layout()->lineCount(), 1);
    return n;
}

// One paragraph without a break, made of full-width characters of 2 bytes each. Tests rely on
// both: they step back one character by subtracting 2, and they expect it to wrap in a window 300
// pixels wide.
const QString kLongParagraph = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
                               "じめじめした所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて"
                               "人間というものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族で"
                               "あったそうだ。"_s;

} // namespace

// Qt Test runs the private slots as test functions. Where a slot has a partner ending in _data,
// the partner runs first to fill a table, and the test then runs once for each row, reading the
// columns with QFETCH. The column names and types must agree in both functions, or the fetch fails
// at run time.
class tst_Editor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Slots must stay under this Q_SLOTS heading to be run; a plain member function would compile
    // but not be called as a test.
    void construction();
    void bytePositions_data();
    void bytePositions();
    void positionSnapping_data();
    void positionSnapping();
    void cachedPositionsFollowEdits();
    void wrappedLines();
    void linesOfEmptyDocument();
    void appendLines();
    void lineScroll();
    void linesWhileTheLayoutRunsBehind();
    void linesDuringTheLayoutStepsMatchACount();
    void find_data();
    void find();
    void rangesUpToTheLargestLength_data();
    void rangesUpToTheLargestLength();
    void selTextAcrossBreaksAndTables();
    void characterAttributes();
    void automaticColor();
    void typingAttributes();
    void paragraphIndents_data();
    void paragraphIndents();
    void paragraphAlignment();
    void setSelText_data();
    void setSelText();
    void setSelTextFormatAndUndo();
    void clearing();
    void canPaste_data();
    void canPaste();
    void formattingRect();
    void compositionColors_data();
    void compositionColors();
    void saveAndLoad_data();
    void saveAndLoad();
    void loadEncodings_data();
    void loadEncodings();
    void loadResetsState();
    void lastLoadSkipped();
    void replacingReportsTheClearFlag_data();
    void replacingReportsTheClearFlag();
    void fileErrors();
    void failedSaveKeepsOldFile();
    void keyNotifications();
    void insertTogglesOverwrite();
    void selectionNotifications();
    void fileDrop();
};

void tst_Editor::construction()
{
    // Checks the state before any text is set, which later tests take as the default: 11 point
    // type, the window text colour and an unmodified, empty document.
    Editor e;
    QCOMPARE(e.objectName(), u"Editor"_s);
    QCOMPARE(e.lineWrapMode(), QTextEdit::WidgetWidth);
    QCOMPARE(e.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(e.acceptDrops());
    QVERIFY(e.acceptRichText());
    QVERIFY(e.testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(e.selFontName(), u"ＭＳ ゴシック"_s);
    QCOMPARE(e.selFontSize(), 11);
    QCOMPARE(e.selColor(), clWindowText);
    QCOMPARE(e.backgroundColor(), clWindow);
    QVERIFY(!e.modified());
    QVERIFY(!e.canUndo());
    QCOMPARE(e.textLength(), 0);

    e.setBackgroundColor(rgb(250, 240, 200));
    // The colour must come back from the getter and also reach the palette, since the palette's
    // Base colour is what Qt paints behind the text.
    QCOMPARE(e.backgroundColor(), rgb(250, 240, 200));
    QCOMPARE(e.palette().color(QPalette::Base), QColor(250, 240, 200));
}

// Each row: text before, the piece measured, text after, and the piece's byte position and
// width.
void tst_Editor::bytePositions_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("width");

    QTest::newRow("ascii") << u"ab"_s << u"c"_s << u"d"_s << 2 << 1;
    QTest::newRow("hiragana") << u"あい"_s << u"う"_s << u"え"_s << 4 << 2;
    QTest::newRow("kanji") << u"漢"_s << u"字"_s << u"x"_s << 2 << 2;
    QTest::newRow("half-width katakana") << u"ｱｲ"_s << u"ｳ"_s << u"ｴ"_s << 2 << 1;
    QTest::newRow("circled digit") << u"①"_s << u"②"_s << QString() << 2 << 2;
    // A break counts as CR and LF, so "cd" starts at 2 + 2 = 4 although the document itself holds
    // a single separator there.
    QTest::newRow("paragraph break") << u"ab"_s << u"\r\n"_s << u"cd"_s << 2 << 2;
    // The character takes two QChars and has no code in the code page, yet it counts 2 bytes, like
    // any wide character. The narrow "é" below counts 1.
    QTest::newRow("wide, outside cp932") << u"a"_s << u"𠮷"_s << u"b"_s << 1 << 2;
    QTest::newRow("emoji") << u"あ"_s << u"😀"_s << u"b"_s << 2 << 2;
    QTest::newRow("narrow, outside cp932") << u"a"_s << u"é"_s << u"b"_s << 1 << 1;
    // A line separator is 2 bytes wide as well, because text() gives it out as CR LF.
    QTest::newRow("line separator") << u"a"_s << u"\u2028"_s << u"b"_s << 1 << 2;
    QTest::newRow("object replacement") << u"漢"_s << u"\uFFFC"_s << u"x"_s << 2 << 1;
    // Two characters and two breaks of 2 bytes each lie in front: 4 * 2 = 8.
    QTest::newRow("after two paragraphs") << u"一\r\n二\r\n"_s << u"三"_s << u"x"_s << 8 << 2;
}

void tst_Editor::bytePositions()
{
    QFETCH(QString, before);
    QFETCH(QString, piece);
    QFETCH(QString, after);
    QFETCH(int, start);
    QFETCH(int, width);

    Editor e;
    setText(e, before + piece + after);
    // In the hiragana row this is 4 + 2 + 2 = 8 bytes for four characters, which separates byte
    // counts from character counts.
    QCOMPARE(e.textLength(), start + width + cp932::width(after));
    QString expectedPiece = piece;
    // The line separator goes in as one character but is read back as CR LF, so the expected text
    // needs the same conversion. The other rows pass through unchanged.
    expectedPiece.replace(QChar::LineSeparator, "\r\n"_L1);
    QCOMPARE(e.text(), before + expectedPiece + after);

    e.select(start, width);
    QCOMPARE(e.selText(), expectedPiece);
    QCOMPARE(e.selStart(), start);
    QCOMPARE(e.selLength(), width);

    // A backward selection reports the same start and a positive length.
    QTextCursor c = e.textCursor();
    // The start has to be read now: the next setPosition() moves the anchor along and collapses
    // the selection, after which selectionStart() would return the end.
    const int from = c.selectionStart();
    c.setPosition(c.selectionEnd());
    c.setPosition(from, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
    QCOMPARE(e.selStart(), start);
    QCOMPARE(e.selLength(), width);
}

void tst_Editor::positionSnapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("start");

    // In "a漢b" the kanji covers bytes 1 and 2, so position 2 falls inside it and is taken back to
    // 1. Positions at a character's edge, as in the next two rows, stay as they are.
    QTest::newRow("second byte of kanji") << u"a漢b"_s << 2 << 1;
    QTest::newRow("first byte of kanji") << u"a漢b"_s << 1 << 1;
    QTest::newRow("after kanji") << u"a漢b"_s << 3 << 3;
    QTest::newRow("inside surrogate pair") << u"a𠮷b"_s << 2 << 1;
    // CR is byte 2 and LF byte 3. The pair is one unit, so the caret cannot stand between the two
    // and goes back in front of the break.
    QTest::newRow("between CR and LF") << u"ab\r\ncd"_s << 3 << 2;
    QTest::newRow("after the break") << u"ab\r\ncd"_s << 4 << 4;
    QTest::newRow("inside line separator") << u"a\u2028b"_s << 2 << 1;
    // Two characters make 4 bytes, so 99 is cut to 4, and the negative position in the next row is
    // raised to 0. Neither is treated as an error.
    QTest::newRow("past the end") << u"あい"_s << 99 << 4;
    QTest::newRow("negative") << u"あい"_s << -5 << 0;
}

void tst_Editor::positionSnapping()
{
    QFETCH(QString, text);
    QFETCH(int, pos);
    QFETCH(int, start);

    Editor e;
    setText(e, text);
    e.setSelStart(pos);
    QCOMPARE(e.selStart(), start);
    QCOMPARE(e.selLength(), 0);
}

// Random edits of every kind, each checked against positions counted from scratch: a stale
// per-block cache or running sum shows up here.
void tst_Editor::cachedPositionsFollowEdits()
{
    // A narrow window makes the long paragraph wrap into several lines, so that edits change line
    // counts as well as byte sums.
    Shown s({260, 300});
    Editor &e = s.e;
    QTextDocument *doc = e.document();
    setText(e, kLongParagraph + u"\r\nabc ｱｲｳ\r\n\r\n𠮷野家\r\n"_s + kLongParagraph.left(30));

    // The pieces mix widths and kinds of break: 1-byte and 2-byte characters, a surrogate pair, a
    // line separator that stays inside its block, and text that splits a block in several places.
    const QStringList pieces = {u"x"_s, u"漢字"_s, u"\n"_s, u"ｶﾅ"_s, u"𠮷"_s, u"\u2028"_s,
                                u"ab\ncd\n"_s, kLongParagraph.left(25), u"①"_s};
    // The fixed seed repeats the same sequence of edits in each run, so the round number in a
    // failure message is enough to reproduce it.
    QRandomGenerator rng(20240601);
    for (int round = 0; round < 150; ++round) {
        // characterCount() includes the final paragraph separator, so the last position a cursor
        // can take is one less.
        const int end = doc->characterCount() - 1;
        QTextCursor c(doc);
        c.setPosition(int(rng.bounded(end + 1)));
        // Two of the six values insert and one deletes, which keeps the document from shrinking
        // away over the 150 rounds.
        switch (rng.bounded(6)) {
        case 0:
        case 1:
            c.insertText(pieces[int(rng.bounded(pieces.size()))]);
            break;
        case 2:
            // The selection takes up to 11 characters and is cut at the document's end, because a
            // position past it would be refused by the cursor.
            c.setPosition(std::min(end, c.position() + int(rng.bounded(12))), QTextCursor::KeepAnchor);
            c.removeSelectedText();
            break;
        case 3: {
            QTextCharFormat f;
            // A new font size leaves the bytes alone but can change where lines wrap, so cached
            // line counts must be dropped even though the text stays the same.
            f.setFontPointSize(8 + int(rng.bounded(20)));
            c.setPosition(std::min(end, c.position() + int(rng.bounded(40))), QTextCursor::KeepAnchor);
            c.mergeCharFormat(f);
            break;
        }
        case 4: {
            // Through the widget, as typed.
            const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_K};
            e.setTextCursor(c);
            QTest::keyClick(&e, keys[rng.bounded(4)]);
            break;
        }
        default:
            // Undo and redo change the document without passing through the widget's edit
            // functions, so the caches must follow the document's own change reports. With nothing
            // to undo or redo the call has no effect, and the checks still run.
            if (rng.bounded(2)) doc->undo();
            else doc->redo();
            break;
        }
        const QString where = u"round %1"_s.arg(round);
        // textLength() is compared with the width of the text actually read out, which reveals a
        // running sum that has drifted.
        QVERIFY2(e.textLength() == cp932::width(e.text()), qPrintable(where));
        for (int probe = 0; probe < 4; ++probe) {
            const int p = int(rng.bounded(doc->characterCount()));
            // A position between the two halves of a surrogate pair has no byte position of its
            // own and would snap to the pair's start, so the way back from bytes to characters
            // would not match.
            if (doc->characterAt(p).isLowSurrogate()) continue;
            QTextCursor at(doc);
            at.setPosition(p);
            e.setTextCursor(at);
            const int bytes = bruteBytes(doc, p);
            QVERIFY2(e.selStart() == bytes, qPrintable(where));
            // The mapping is checked in both directions: the caret's position to bytes above, and
            // the same bytes back to the caret here. Moving the caret does no harm to the next
            // round, which picks its own position for each edit.
            e.setSelStart(bytes);
            QVERIFY2(e.textCursor().position() == p, qPrintable(where));
        }
        QVERIFY2(e.lineCount() == bruteLines(doc), qPrintable(where));
    }
}

void tst_Editor::wrappedLines()
{
    Shown s({300, 300});
    Editor &e = s.e;
    setText(e, kLongParagraph + u"\r\n短い行"_s);
    const int paraBytes = cp932::width(kLongParagraph);

    const int lines = e.lineCount();
    QVERIFY2(lines > 3, qPrintable(QString::number(lines)));
    QCOMPARE(e.lineText(lines - 1), u"短い行"_s);
    // The last paragraph starts behind all bytes of the first one and the 2 bytes of its break.
    QCOMPARE(e.lineIndex(lines - 1), paraBytes + 2);

    QString joined;
    int previous = -1;
    for (int n = 0; n < lines; ++n) {
        const int index = e.lineIndex(n);
        QVERIFY(index > previous);
        QCOMPARE(e.lineFromChar(index), n);
        // For a wrapped line, index - 1 is the second byte of the preceding character; for the
        // last line it is the LF of the break. Both belong to line n - 1.
        if (n > 0) QCOMPARE(e.lineFromChar(index - 1), n - 1); // the last byte of the line before
        // The last line is the second paragraph and is left out. A wrapped line's text carries no
        // break, so the pieces joined together must give the paragraph back without gaps or
        // repeats.
        if (n < lines - 1) joined += e.lineText(n);
        previous = index;
    }
    QCOMPARE(joined, kLongParagraph);
    // Line numbers run from 0 to lines - 1. One past the end and negative numbers give -1, with
    // one exception: -1 as the argument stands for the caret's line, as checked further down.
    QCOMPARE(e.lineIndex(lines), -1);
    QCOMPARE(e.lineIndex(-7), -1);
    QCOMPARE(e.lineText(lines), QString());
    // The position behind the last character still counts as part of the last line.
    QCOMPARE(e.lineFromChar(e.textLength()), lines - 1);

    // Four bytes are two characters, which puts the caret inside the third line rather than at its
    // edge, where it could be mistaken for the line before.
    e.setSelStart(e.lineIndex(2) + 4);
    QCOMPARE(e.lineFromChar(-1), 2);
    QCOMPARE(e.lineIndex(-1), e.lineIndex(2));

    // A narrower window wraps into more lines; the cached counts must follow.
    e.resize(200, 300);
    // The check is repeated while events are processed, since the new width need not have taken
    // effect as soon as resize() returns.
    QTRY_VERIFY(e.lineCount() > lines);
    QCOMPARE(e.lineCount(), bruteLines(e.document()));
    QCOMPARE(e.lineText(e.lineCount() - 1), u"短い行"_s);
}

void tst_Editor::linesOfEmptyDocument()
{
    Shown s;
    QCOMPARE(s.e.lineCount(), 1);
    QCOMPARE(s.e.lineIndex(0), 0);
    QCOMPARE(s.e.lineIndex(1), -1);
    QCOMPARE(s.e.lineText(0), QString());
    QCOMPARE(s.e.lineFromChar(0), 0);
    QCOMPARE(s.e.lineFromChar(-1), 0);
}

void tst_Editor::appendLines()
{
    Shown s;
    Editor &e = s.e;
    // The first call finds an empty document and adds no break in front; the second one below has
    // to start a new line, so it does.
    e.appendLines(u"一行目"_s);
    QCOMPARE(e.text(), u"一行目"_s);
    e.appendLines(u"二\r\n三"_s);
    QCOMPARE(e.text(), u"一行目\r\n二\r\n三"_s);
    QCOMPARE(e.lineCount(), 3);
    QCOMPARE(e.lineText(2), u"三"_s);
    QCOMPARE(e.lineIndex(2), 12);
    QCOMPARE(e.selStart(), e.textLength()); // the caret follows the new text
    QCOMPARE(e.selLength(), 0);
    // Appending is an ordinary edit that can be undone, unlike a load, which clears the history.
    QVERIFY(e.canUndo());
}

void tst_Editor::lineScroll()
{
    Shown s({300, 120});
    Editor &e = s.e;
    QStringList rows;
    // Each row is short enough to stay on one line, so line numbers equal row numbers, and 60 rows
    // are far more than fit into a window 120 pixels high.
    for (int i = 0; i < 60; ++i) rows << u"行%1"_s.arg(i);
    setText(e, rows.join("\r\n"_L1));
    e.setSelStart(0);
    // Finds the first visible line by putting the caret under a point near the viewport's top and
    // asking for the caret's line. It moves the caret each time, so nothing in this test may
    // depend on where the caret was.
    auto topLine = [&] {
        e.setTextCursor(e.cursorForPosition(QPoint(20, 2)));
        return e.lineFromChar(-1);
    };
    QCOMPARE(topLine(), 0);
    e.lineScroll(10);
    QCOMPARE(topLine(), 10);
    // Scrolling is relative to the current place, 10 - 4 = 6, not to the top or the caret.
    e.lineScroll(-4);
    QCOMPARE(topLine(), 6);
    e.lineScroll(-100);
    QCOMPARE(topLine(), 0);
}

// A long document opened into the shown editor is laid out in steps after the load; positions
// and lines asked for meanwhile lay out what they need and are never counted short.
void tst_Editor::linesWhileTheLayoutRunsBehind()
{
    // 6,000 short lines of 17 bytes with their break, then one paragraph that wraps.
    QString text;
    // Five kana make 10 bytes, five digits 5 and the break 2, so row n starts at n * 17 and the
    // expected positions below can be calculated.
    for (int i = 0; i < 6000; ++i) text += u"あいうえお12345\r\n"_s;
    text += kLongParagraph;
    QTemporaryDir dir;
    writeFile(dir.filePath(u"long.txt"_s), text.toUtf8());

    Shown s({300, 200});
    Editor &e = s.e;
    e.loadFromFile(dir.filePath(u"long.txt"_s));
    const QTextDocument *doc = e.document();
    // A block not laid out yet reports 0 lines. If this fails, the whole file was laid out at once
    // and the checks below no longer test a layout that runs behind.
    QCOMPARE(doc->lastBlock().layout()->lineCount(), 0); // the open left the end for later
    // Byte 3 of row 3000 is the second half of its second kana, so the line must be found from a
    // position inside a character too.
    QCOMPARE(e.lineFromChar(3000 * 17 + 3), 3000);
    QCOMPARE(e.lineIndex(3001), 3001 * 17);
    QCOMPARE(e.lineText(3002), u"あいうえお12345"_s);
    // The load put the caret at the start, so the caret's line begins at 0.
    QCOMPARE(e.lineIndex(-1), 0);
    QCOMPARE(doc->lastBlock().layout()->lineCount(), 0); // laid out only as far as asked
    QCOMPARE(e.lineIndex(5999), 5999 * 17);
    // 6000 * 17 = 102000 is the first byte of the wrapping paragraph. Finding its line needs the
    // layout of the last block, which the following line then reads.
    QCOMPARE(e.lineFromChar(6000 * 17), 6000);
    const int wrapped = doc->lastBlock().layout()->lineCount();
    QVERIFY2(wrapped > 2, qPrintable(QString::number(wrapped)));
    // The 6,000 short rows give one line each and the last paragraph adds its wrapped lines. Line
    // numbers start at 0, hence the - 1 in the next check.
    QCOMPARE(e.lineCount(), 6000 + wrapped);
    QCOMPARE(e.lineFromChar(e.textLength()), 6000 + wrapped - 1);

    // Left to itself, the layout gets to the end while the event loop runs.
    e.loadFromFile(dir.filePath(u"long.txt"_s));
    // The second load has to throw away the finished layout. The same document pointer is used
    // again, so the test also relies on a load refilling the document rather than exchanging it.
    QCOMPARE(doc->lastBlock().layout()->lineCount(), 0);
    // No line is asked for while waiting, because such a question would itself push the layout
    // forward. The generous time limit leaves room for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(doc->lastBlock().layout()->lineCount() > 0, 20000);
    QCOMPARE(e.lineCount(), bruteLines(e.document()));
    QCOMPARE(e.lineIndex(6000), 6000 * 17);
}

// Lines asked for at random while the layout of a long open goes on in steps, each against a
// count from scratch of the laid-out blocks.
void tst_Editor::linesDuringTheLayoutStepsMatchACount()
{
    QRandomGenerator rng(20251220);
    QStringList paragraphs;
    // The + 1 lets the length run from 0 to the full paragraph, so empty paragraphs occur among
    // those that wrap.
    for (int i = 0; i < 4000; ++i) paragraphs << kLongParagraph.left(int(rng.bounded(kLongParagraph.size() + 1)));
    QTemporaryDir dir;
    writeFile(dir.filePath(u"long.txt"_s), paragraphs.join("\r\n"_L1).toUtf8());
    QList<int> paragraphBytes; // where each paragraph starts
    int bytes = 0;
    for (const QString &p : paragraphs) {
        paragraphBytes << bytes;
        // The 2 stands for the CR LF by which the paragraphs are joined.
        bytes += cp932::width(p) + 2;
    }

    Shown s({300, 200});
    Editor &e = s.e;
    QTextDocument *doc = e.document();
    e.loadFromFile(dir.filePath(u"long.txt"_s));
    for (int round = 0; round < 80; ++round) {
        // About half the rounds let the event loop run for up to 29 ms, so that questions meet the
        // layout at different stages; the others ask again straight away.
        if (rng.bounded(2)) QTest::qWait(int(rng.bounded(30)));
        const int p = int(rng.bounded(quint32(paragraphs.size())));
        const int offset = int(rng.bounded(quint32(paragraphs[p].size() + 1)));
        // The byte position is the paragraph's start plus the width of the characters in front of
        // the offset, worked out from the source strings and not from the editor.
        const int pos = paragraphBytes[p] + cp932::width(QStringView(paragraphs[p]).left(offset));
        // Both answers are fetched before the test lays out the block itself. In the other order
        // the layout would already be complete up to there and the case under test would not
        // arise.
        const int line = e.lineFromChar(pos);
        const int start = e.lineIndex(line);

        const QTextBlock block = doc->findBlockByNumber(p);
        // Lays out everything up to this block, so that the lines of the blocks in front can be
        // added up.
        doc->documentLayout()->blockBoundingRect(block);
        int counted = 0;
        for (QTextBlock b = doc->begin(); b != block; b = b.next()) counted += b.layout()->lineCount();
        // An offset at a wrap belongs to the line that begins there, so its start in characters,
        // turned into bytes, is what lineIndex() must have returned.
        const QTextLine l = block.layout()->lineForTextPosition(offset);
        const QString where = u"round %1, paragraph %2"_s.arg(round).arg(p);
        QVERIFY2(line == counted + l.lineNumber(), qPrintable(where));
        const int lineStart = paragraphBytes[p] + cp932::width(QStringView(paragraphs[p]).left(l.textStart()));
        QVERIFY2(start == lineStart, qPrintable(where));
    }
    QCOMPARE(e.lineCount(), bruteLines(doc));
}

void tst_Editor::find_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<FindOptions>("options");
    QTest::addColumn<int>("found");

    // Text bytes: "Cat"0 "catalog"4 "cat_x"12 "CAT"18 猫22 と24 猫26 CRLF28 ね30 こ32 "cat"34.
    const FindOptions none, whole(FindOption::WholeWord), caseOnly(FindOption::MatchCase);
    // A length of -1 searches to the end of the text. The result is the byte position of the
    // match, or -1 if there is none.
    QTest::newRow("any case, from the start") << u"cat"_s << 0 << -1 << none << 0;
    QTest::newRow("match case skips Cat") << u"cat"_s << 0 << -1 << caseOnly << 4;
    QTest::newRow("match case finds capitals") << u"CAT"_s << 0 << -1 << caseOnly << 18;
    // Starting at 1 leaves out "Cat" at 0. In "catalog" a letter follows and in "cat_x" an
    // underscore, which counts as part of the word, so the first whole word is "CAT" at 18.
    QTest::newRow("whole word skips catalog and cat_x") << u"cat"_s << 1 << -1 << whole << 18;
    // From 19 the one "cat" left is at 34, right behind こ. Kana counts as a word character, so
    // this is not the start of a word.
    QTest::newRow("whole word, kana is a word character")
        << u"cat"_s << 19 << -1 << whole << -1;
    QTest::newRow("part of a word without whole word") << u"cat"_s << 19 << -1 << none << 34;
    // Every "cat" in small letters touches another word character: "catalog", "cat_x" and the one
    // behind こ.
    QTest::newRow("whole word with match case") << u"cat"_s << 0 << -1 << (whole | caseOnly) << -1;
    QTest::newRow("whole word at the very start") << u"Cat"_s << 0 << -1 << (whole | caseOnly) << 0;
    QTest::newRow("kanji, from past the first") << u"猫"_s << 24 << -1 << none << 26;
    QTest::newRow("across the paragraph break") << u"猫\r\nね"_s << 0 << -1 << none << 26;
    // The range covers 13 up to 13 + 8 = 21, exactly where "CAT" from 18 ends. With a length of 7
    // it stops at 20 and the match no longer fits.
    QTest::newRow("match ends at the limit") << u"CAT"_s << 13 << 8 << caseOnly << 18;
    QTest::newRow("match crosses the limit") << u"CAT"_s << 13 << 7 << caseOnly << -1;
    // ねこ begins at 30, before the start at 32, and a match must lie wholly inside the range.
    QTest::newRow("start inside the word") << u"ねこ"_s << 32 << -1 << none << -1;
    QTest::newRow("not there") << u"dog"_s << 0 << -1 << none << -1;
    // An empty search text counts as not found, rather than as a match at the start.
    QTest::newRow("empty") << QString() << 0 << -1 << none << -1;
}

void tst_Editor::find()
{
    QFETCH(QString, what);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(FindOptions, options);
    QFETCH(int, found);

    Editor e;
    setText(e, u"Cat catalog cat_x CAT 猫と猫\r\nねこcat"_s);
    QCOMPARE(e.findText(what, start, length, options), found);
}

// Lengths up to INT_MAX mean "to the end", also from a start past 0.
void tst_Editor::rangesUpToTheLargestLength_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("found"); // "ね" searched in the same range

    // Bytes: あ0 い2 \r\n4 う6 ね8 x10.
    QTest::newRow("INT_MAX from 2") << 2 << INT_MAX << u"い\r\nうねx"_s << 8;
    // Position 9 is the second byte of ね and goes back to 8, for the selection and the search
    // alike; hence the match at 8, in front of the start that was given. Adding 9 to INT_MAX would
    // overflow an int, so the range has to be cut to the 11 bytes of text without forming that
    // sum.
    QTest::newRow("INT_MAX from 9, inside ね") << 9 << INT_MAX << u"ねx"_s << 8;
    QTest::newRow("INT_MAX - 1 from 4") << 4 << INT_MAX - 1 << u"\r\nうねx"_s << 8;
    QTest::newRow("INT_MAX from 10") << 10 << INT_MAX << u"x"_s << -1;
    // 11 is the end of the text: an empty selection and no match, even with the largest length.
    QTest::newRow("INT_MAX from the end") << 11 << INT_MAX << QString() << -1;
}

void tst_Editor::rangesUpToTheLargestLength()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, selected);
    QFETCH(int, found);

    Shown s;
    Editor &e = s.e;
    setText(e, u"あい\r\nうねx"_s);
    e.setSelStart(start);
    // The range is set in two steps here and by a single select() below; both ways must cut it in
    // the same manner.
    e.setSelLength(length);
    QCOMPARE(e.selText(), selected);
    e.select(start, length);
    QCOMPARE(e.selText(), selected);
    QCOMPARE(e.findText(u"ね"_s, start, length, {}), found);
}

// The selected text has "\r\n" wherever text() has it: at a line break, a paragraph break and
// the start and end of a table and its cells. Its width is then the selection's length, and
// a search for it finds it.
void tst_Editor::selTextAcrossBreaksAndTables()
{
    Editor e;
    setText(e, u"ab\u2028cd"_s);
    QTextCursor c(e.document());
    c.movePosition(QTextCursor::End);
    QTextTable *table = c.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(u"表"_s);
    table->cellAt(0, 1).firstCursorPosition().insertText(u"f"_s);
    // Goes to the paragraph that follows the table, so that "gh" comes after the last cell and not
    // into it.
    c.movePosition(QTextCursor::End);
    c.insertText(u"gh"_s);

    const QString all = u"ab\r\ncd\r\n表\r\nf\r\ngh"_s;
    QCOMPARE(e.text(), all);
    e.selectAll();
    QCOMPARE(e.selText(), all);
    // 2 + 2 + 2 for the first two lines, 2 for the break before the table, 2 + 2 for the first
    // cell, 1 + 2 for the second and 2 for "gh" make 17.
    QCOMPARE(e.selLength(), 17);
    QCOMPARE(e.selLength(), e.textLength());

    e.select(1, 4); // across the line break
    // Bytes 1 to 4 are b, the CR LF standing for the line separator, and c, so the two bytes of
    // the break count towards the requested length.
    QCOMPARE(e.selText(), u"b\r\nc"_s);
    QCOMPARE(e.findText(e.selText(), 0, -1, {}), 1);
    // Into the table from outside: Qt widens the selection to the table's end.
    e.select(4, 9);
    QCOMPARE(e.selText(), u"cd\r\n表\r\nf\r\n"_s);
    // The request ended at 4 + 9 = 13, just behind "f". The widened selection reaches the table's
    // end at 15, so its length is 15 - 4 = 11 and not the 9 asked for.
    QCOMPARE(e.selLength(), 11);
}

void tst_Editor::characterAttributes()
{
    Editor e;
    setText(e, u"あいうえお"_s);
    // Six bytes are the first three of five characters, which leaves the last two in the default
    // format for comparison.
    e.select(0, 6);
    e.setSelFontName(u"ＭＳ 明朝"_s);
    e.setSelFontSize(20);
    e.setSelColor(clRed);
    e.setSelStyle(FontStyle::Bold | FontStyle::Underline);

    // Inside the run and at its start.
    for (int start : {0, 2}) {
        e.select(start, 2);
        QCOMPARE(e.selFontName(), u"ＭＳ 明朝"_s);
        QCOMPARE(e.selFontSize(), 20);
        QCOMPARE(e.selColor(), clRed);
        QCOMPARE(e.selStyle(), FontStyle::Bold | FontStyle::Underline);
        QVERIFY(e.selColorConsistent());
    }
    // A selection that starts in the run speaks with the run's attributes, but is not of one
    // colour.
    e.select(4, 4);
    // The selection covers う, which is red, and え, which is not: the colour is that of the first
    // character, and selColorConsistent() tells that it does not hold throughout.
    QCOMPARE(e.selColor(), clRed);
    QCOMPARE(e.selFontSize(), 20);
    QVERIFY(!e.selColorConsistent());
    // Untouched text has the defaults.
    e.select(6, 4);
    QCOMPARE(e.selFontName(), u"ＭＳ ゴシック"_s);
    QCOMPARE(e.selFontSize(), 11);
    QCOMPARE(e.selColor(), clWindowText);
    QCOMPARE(e.selStyle(), FontStyles());
    QVERIFY(e.selColorConsistent());

    e.select(2, 2);
    e.setSelColor(rgb(1, 2, 3));
    // Setting a style replaces the old one as a whole: bold and underline go, and italic alone
    // remains.
    e.setSelStyle(FontStyle::Italic);
    e.select(2, 2);
    QCOMPARE(e.selColor(), rgb(1, 2, 3));
    QCOMPARE(e.selStyle(), FontStyles(FontStyle::Italic));
    QCOMPARE(e.selFontSize(), 20); // other attributes stay
    e.select(0, 4);
    // Bytes 0 to 1 are still clRed while 2 to 3 have the new colour, so even two explicit colours
    // count as mixed.
    QVERIFY(!e.selColorConsistent());
}

void tst_Editor::automaticColor()
{
    Editor e;
    setText(e, u"abcdef"_s);
    e.select(0, 6);
    e.setSelColor(clBlue);
    e.select(1, 2);
    e.setSelColor(clRed);
    e.setSelStyle(FontStyle::Bold);
    e.select(0, 6);
    // Choosing the window text colour over a mix of blue and red must remove the colour from the
    // format instead of storing one, which the loop below checks for each fragment.
    e.setSelColor(clWindowText);

    QCOMPARE(e.selColor(), clWindowText);
    QVERIFY(e.selColorConsistent());
    for (QTextBlock::iterator it = e.document()->begin().begin(); !it.atEnd(); ++it)
        QVERIFY(!it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
    e.select(1, 1);
    QCOMPARE(e.selStyle(), FontStyles(FontStyle::Bold)); // only the colour went
}

void tst_Editor::typingAttributes()
{
    Editor e;
    setText(e, u"ab"_s);
    // Nothing is selected, so the attributes set next apply to what is typed at the caret, and the
    // getters must report them before any text has them.
    e.setSelStart(2);
    e.setSelColor(clBlue);
    e.setSelFontSize(14);
    e.setSelStyle(FontStyle::Italic);
    QCOMPARE(e.selColor(), clBlue);
    QCOMPARE(e.selFontSize(), 14);
    QCOMPARE(e.selStyle(), FontStyles(FontStyle::Italic));
    QCOMPARE(e.text(), u"ab"_s);

    QTest::keyClicks(&e, u"xy"_s);
    QCOMPARE(e.text(), u"abxy"_s);
    e.select(2, 2);
    QCOMPARE(e.selColor(), clBlue);
    QCOMPARE(e.selFontSize(), 14);
    QCOMPARE(e.selStyle(), FontStyles(FontStyle::Italic));
    QVERIFY(e.selColorConsistent());
    // The text in front of the caret keeps its own format, although the new attributes were set
    // directly behind it.
    e.select(0, 2);
    QCOMPARE(e.selColor(), clWindowText);
}

void tst_Editor::paragraphIndents_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");

    QTest::newRow("indented") << 10 << 20 << 5;
    // The left indent is relative to the first one, so it may be negative: the first line starts
    // at 24 and the following ones at 24 - 12 = 12.
    QTest::newRow("hanging") << 24 << -12 << 0;
    QTest::newRow("first line only") << 7 << 0 << 13;
    QTest::newRow("left only") << 0 << 9 << 0;
}

void tst_Editor::paragraphIndents()
{
    QFETCH(int, first);
    QFETCH(int, left);
    QFETCH(int, right);

    Shown s({300, 400});
    Editor &e = s.e;
    setText(e, kLongParagraph + u"\r\n"_s + kLongParagraph + u"\r\n三"_s);
    // The 2 is the break, so the second paragraph starts at para and the third at 2 * para.
    const int para = cp932::width(kLongParagraph) + 2;
    e.select(10, para); // from inside the first paragraph into the second
    e.setParaFirstIndent(first);
    e.setParaLeftIndent(left);
    e.setParaRightIndent(right);

    for (int start : {0, para}) {
        e.setSelStart(start + 4);
        QCOMPARE(e.paraFirstIndent(), first);
        QCOMPARE(e.paraLeftIndent(), left);
        QCOMPARE(e.paraRightIndent(), right);
        // The layout itself: the first line starts at the first indent, the next ones at
        // first + left.
        const QTextBlock block = e.document()->findBlock(e.textCursor().position());
        const QTextLayout *layout = block.layout();
        QVERIFY(layout->lineCount() > 1);
        // The layout gives pixels, of which 4 make 3 of the units used for indents: an indent of
        // 10 is laid out at 13.33, and 13.33 * 3 / 4 rounds to 10 again.
        QCOMPARE(qRound(layout->lineAt(0).x() * 3 / 4), first);
        // Comparing the second line needs a paragraph that really wraps, hence the check of the
        // line count above and the long text.
        QCOMPARE(qRound(layout->lineAt(1).x() * 3 / 4), first + left);
    }
    // The selection ended inside the second paragraph, so the third must still be without indents.
    e.setSelStart(2 * para);
    QCOMPARE(e.paraFirstIndent(), 0);
    QCOMPARE(e.paraLeftIndent(), 0);
    QCOMPARE(e.paraRightIndent(), 0);

    // Changing one indent keeps the others.
    e.select(0, 2);
    e.setParaLeftIndent(3);
    QCOMPARE(e.paraFirstIndent(), first);
    QCOMPARE(e.paraRightIndent(), right);
    QCOMPARE(e.paraLeftIndent(), 3);
}

void tst_Editor::paragraphAlignment()
{
    Editor e;
    setText(e, u"一\r\n二\r\n三"_s);
    // Each paragraph takes 4 bytes with its break. Start 1 lies inside 一 and snaps to 0, and 1 + 3
    // = 4 is the start of 二.
    e.select(1, 3); // from inside the first paragraph to the start of the second
    e.setParaAlignment(ParaAlignment::Center);
    // This range runs from 4 to 8, the very start of the third paragraph. Touching a paragraph's
    // start does not select it, so the third stays aligned to the left.
    e.select(4, 4); // the second paragraph with its break: the third is only reached
    e.setParaAlignment(ParaAlignment::Right);

    const ParaAlignment expected[] = {ParaAlignment::Center, ParaAlignment::Right, ParaAlignment::Left};
    for (int i = 0; i < 3; ++i) {
        // The paragraphs start at 0, 4 and 8.
        e.setSelStart(i * 4);
        QCOMPARE(e.paraAlignment(), expected[i]);
    }
    e.selectAll();
    e.setParaAlignment(ParaAlignment::Left);
    e.setSelStart(4);
    QCOMPARE(e.paraAlignment(), ParaAlignment::Left);
}

void tst_Editor::setSelText_data()
{
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");

    // Inserted between "ab" and "cd".
    QTest::newRow("plain") << u"漢字"_s << u"ab漢字cd"_s << 6;
    QTest::newRow("CR LF") << u"x\r\ny"_s << u"abx\r\nycd"_s << 6;
    QTest::newRow("LF") << u"x\ny"_s << u"abx\r\nycd"_s << 6;
    QTest::newRow("lone CR") << u"x\ry"_s << u"abx\r\nycd"_s << 6;
    // The input reads as CR LF, LF and CR, so it makes three breaks and not four: 2 + 3 * 2 = 8.
    QTest::newRow("breaks of every kind") << u"\r\n\n\r"_s << u"ab\r\n\r\n\r\ncd"_s << 8;
    QTest::newRow("empty") << QString() << u"abcd"_s << 2;
}

void tst_Editor::setSelText()
{
    QFETCH(QString, inserted);
    QFETCH(QString, text);
    QFETCH(int, caret);

    Editor e;
    setText(e, u"abcd"_s);
    e.setSelStart(2);
    e.setSelText(inserted);
    QCOMPARE(e.text(), text);
    QCOMPARE(e.selStart(), caret);
    QCOMPARE(e.selLength(), 0);
    // Each break must split the document into real paragraphs, one more than there are breaks;
    // line separators would give the same text() but a lower block count.
    QCOMPARE(e.document()->blockCount(), int(text.count("\r\n"_L1)) + 1);

    // Replacing a selection.
    e.select(1, e.textLength() - 2);
    e.setSelText(u"-"_s);
    // The selection was everything except the first and the last byte, whatever length the row had
    // left.
    QCOMPARE(e.text(), u"a-d"_s);
}

void tst_Editor::setSelTextFormatAndUndo()
{
    Editor e;
    setText(e, u"abc"_s);
    // Drops the steps made by setText(), so that the undo calls below meet just the edits made
    // from here on.
    e.document()->clearUndoRedoStacks();
    e.select(1, 1);
    e.setSelColor(clRed);
    e.setSelText(u"X\r\nY"_s); // takes the replaced text's attributes
    QCOMPARE(e.text(), u"aX\r\nYc"_s);
    e.select(1, 1);
    QCOMPARE(e.selColor(), clRed);
    // In "aX\r\nYc" the break takes bytes 2 and 3, so Y is at 4 and the untouched c at 5. The
    // format must carry over the break to Y but not spill onto c.
    e.select(4, 1);
    QCOMPARE(e.selColor(), clRed);
    e.select(5, 1);
    QCOMPARE(e.selColor(), clWindowText);

    e.setSelStart(6);
    // Two insertions in a row at the caret must stay separate steps; the undo calls below take
    // back "two" first and then "one".
    e.setSelText(u"one"_s);
    e.setSelText(u"two"_s);
    QCOMPARE(e.text(), u"aX\r\nYconetwo"_s);
    e.document()->undo();
    QCOMPARE(e.text(), u"aX\r\nYcone"_s);
    e.document()->undo();
    QCOMPARE(e.text(), u"aX\r\nYc"_s);
    // Removing "b" and inserting two paragraphs form a single step, so one undo brings the old
    // text back together with its colour, which had been set before.
    e.document()->undo(); // the replacement with its break
    QCOMPARE(e.text(), u"abc"_s);
    e.select(1, 1);
    QCOMPARE(e.selColor(), clRed);
}

void tst_Editor::clearing()
{
    Editor e;
    setText(e, u"あいう\r\nえお"_s);
    QVERIFY(e.modified());
    // Bytes 2 to 9 are い, う, the break and え, so the two paragraphs are joined into one.
    e.select(2, 8);
    e.clearSelection();
    QCOMPARE(e.text(), u"あお"_s);
    QVERIFY(e.canUndo());

    // Unlike clearSelection(), which can be undone, this also clears the history and the modified
    // flag.
    e.clearAll();
    QCOMPARE(e.text(), QString());
    QCOMPARE(e.textLength(), 0);
    QVERIFY(!e.modified());
    QVERIFY(!e.canUndo());
}

void tst_Editor::canPaste_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain text") << u"text/plain"_s << true;
    // A parameter behind the MIME type and, in the next row, capital letters must not stop a known
    // type from being recognised.
    QTest::newRow("plain text with charset") << u"text/plain;charset=utf-8"_s << true;
    QTest::newRow("upper case") << u"Text/Plain"_s << true;
    QTest::newRow("html") << u"text/html"_s << true;
    QTest::newRow("qt rich text") << u"application/x-qt-richtext"_s << true;
    QTest::newRow("png") << u"image/png"_s << false;
    QTest::newRow("octet stream") << u"application/octet-stream"_s << false;
    QTest::newRow("uri list") << u"text/uri-list"_s << false;
    QTest::newRow("rtf, no reader yet") << u"text/rtf"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_Editor::canPaste()
{
    QFETCH(QString, format);
    QFETCH(bool, accepted);
    Editor e;
    QCOMPARE(e.canPaste(format), accepted);
}

void tst_Editor::formattingRect()
{
    Shown s({400, 300});
    Editor &e = s.e;
    setText(e, kLongParagraph);
    e.setModified(false);
    // The step count is kept because a change of margins goes through the document's formats,
    // which Qt would normally record as something to undo.
    const int undoSteps = e.document()->availableUndoSteps();
    const QSize client = e.viewport()->size();
    // Six pixels stay free on the left and on the right, hence the width less 12.
    const QRect rect(6, 0, client.width() - 12, client.height());

    e.setFormattingRect(rect);
    QCOMPARE(e.formattingRect(), rect);
    e.setSelStart(0);
    QVERIFY2(qAbs(e.cursorRect().x() - 6) <= 1, qPrintable(QString::number(e.cursorRect().x())));
    QCOMPARE(e.cursorRect().y(), 0);
    // Every wrapped line ends before the right margin.
    for (int n = 1; n < e.lineCount(); ++n) {
        // lineIndex(n) - 2 is the last character of the line before, so the caret stands in front
        // of that character. The position behind it would already be shown at the start of line n.
        e.setSelStart(e.lineIndex(n) - 2);
        QVERIFY(e.cursorRect().x() <= client.width() - 6);
    }
    QVERIFY(!e.modified());
    QCOMPARE(e.document()->availableUndoSteps(), undoSteps);

    // Replacing the whole text keeps the margins.
    e.setPlainText(u"abc"_s);
    e.setSelStart(0);
    // The text was replaced through Qt's own setPlainText() and not through the editor's
    // functions, and the margins must survive that too.
    QVERIFY(qAbs(e.cursorRect().x() - 6) <= 1);

    // Other margins on a document without history: laid out there, still nothing to undo.
    QTemporaryDir dir;
    writeFile(dir.filePath(u"wrap.txt"_s), cp932::encode(kLongParagraph));
    e.loadFromFile(dir.filePath(u"wrap.txt"_s));
    // Different values on all sides but the bottom: 30 left and right and 4 at the top, so that
    // margins left over from the first rectangle would be noticed.
    const QRect wide(30, 4, client.width() - 60, client.height() - 4);
    e.setFormattingRect(wide);
    QCOMPARE(e.formattingRect(), wide);
    e.setSelStart(0);
    QVERIFY(qAbs(e.cursorRect().x() - 30) <= 1);
    QCOMPARE(e.cursorRect().y(), 4);
    for (int n = 1; n < e.lineCount(); ++n) {
        e.setSelStart(e.lineIndex(n) - 2);
        QVERIFY(e.cursorRect().x() <= client.width() - 30);
    }
    QVERIFY(!e.modified());
    QVERIFY(!e.canUndo());
}

// Segments as (start, length, mark) triples, mark: 0 underline, 1 reversed colours, 2 bold.
// Expected ranges as (start, length, composition attribute) triples.
void tst_Editor::compositionColors_data()
{
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QList<int>>("segments");
    QTest::addColumn<QList<int>>("expected");

    // The reversed segment gets attribute 1, the underlined one beside it 2, and the fifth
    // character, which no segment covers, 0. Text without a format therefore still becomes a range
    // of its own.
    QTest::newRow("converted target, converted clause, bare input")
        << u"漢字変換中"_s << QList<int>{0, 2, 1, 2, 2, 0} << QList<int>{0, 2, 1, 2, 2, 2, 4, 1, 0};
    QTest::newRow("target not converted yet") << u"かんじへ"_s << QList<int>{0, 1, 0, 1, 3, 2}
                                              << QList<int>{0, 1, 2, 1, 3, 3};
    // The same underline that means attribute 2 beside a highlighted segment means 0 when it
    // covers the whole text, so the mapping depends on the other segments and not on the mark
    // alone.
    QTest::newRow("input only") << u"かんじ"_s << QList<int>{0, 3, 0} << QList<int>{0, 3, 0};
    QTest::newRow("no formats") << u"かんじ"_s << QList<int>{} << QList<int>{0, 3, 0};
}

void tst_Editor::compositionColors()
{
    QFETCH(QString, preedit);
    QFETCH(QList<int>, segments);
    QFETCH(QList<int>, expected);

    Shown s;
    Editor &e = s.e;
    setText(e, u"前"_s);
    // Each entry has its own colours and its own set of effects, so taking the wrong one cannot go
    // unnoticed. The effects are bits: 1 bold, 2 italic, 4 underline, so the last entry is italic
    // and underlined.
    const ImeColors colors{{{rgb(10, 0, 0), rgb(200, 0, 0), 0},
                            {rgb(20, 0, 0), rgb(0, 200, 0), 1},
                            {rgb(30, 0, 0), rgb(0, 0, 200), 4},
                            {rgb(40, 0, 0), rgb(200, 200, 0), 2 | 4}}};
    e.setImeColors(colors);
    QCOMPARE(e.imeColors(), colors);

    QList<QInputMethodEvent::Attribute> attributes;
    // Puts a visible caret at the end of the composing text, as an input method does while the
    // user types.
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1);
    for (qsizetype i = 0; i + 2 < segments.size(); i += 3) {
        QTextCharFormat f;
        switch (segments[i + 2]) {
        case 0: f.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
        case 1: f.setBackground(Qt::darkBlue); f.setForeground(Qt::white); break;
        default: f.setFontWeight(QFont::Bold); break;
        }
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, segments[i], segments[i + 1], f);
    }
    QInputMethodEvent event(preedit, attributes);
    QCoreApplication::sendEvent(&e, &event);

    const QTextBlock block = e.document()->firstBlock();
    // Composing text is laid out at the caret without being part of the document, so its ranges
    // count from there: behind 前 the offset is 1.
    const int offset = e.textCursor().position() - block.position();
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    // The number of ranges is compared first, so that a surplus range which the search by start
    // would pass over is found as well.
    QCOMPARE(formats.size(), expected.size() / 3);
    for (qsizetype i = 0; i + 2 < expected.size(); i += 3) {
        const QString where = u"range at %1"_s.arg(expected[i]);
        auto it = std::find_if(formats.begin(), formats.end(),
                               [&](const QTextLayout::FormatRange &r) { return r.start == offset + expected[i]; });
        QVERIFY2(it != formats.end(), qPrintable(where));
        QCOMPARE(it->length, expected[i + 1]);
        const ImeColor &c = colors[size_t(expected[i + 2])];
        QCOMPARE(it->format.foreground().color(), toQColor(c.text));
        QCOMPARE(it->format.background().color(), toQColor(c.background));
        QCOMPARE(it->format.fontWeight() == QFont::Bold, bool(c.effects & 1));
        QCOMPARE(it->format.fontItalic(), bool(c.effects & 2));
        QCOMPARE(it->format.fontUnderline(), bool(c.effects & 4));
    }
    QCOMPARE(e.text(), u"前"_s); // composing text is not text yet

    // The event has an empty composing text and a commit string, so it ends the composition and
    // inserts the text in one go; no composition colours may stay behind on the block.
    QInputMethodEvent commit;
    commit.setCommitString(preedit);
    QCoreApplication::sendEvent(&e, &commit);
    QCOMPARE(e.text(), u"前"_s + preedit);
    QVERIFY(block.layout()->formats().isEmpty());
}

void tst_Editor::saveAndLoad_data()
{
    QTest::addColumn<bool>("plainTextMode");
    QTest::newRow("plain-text mode") << true;
    QTest::newRow("rich-text mode") << false;
}

void tst_Editor::saveAndLoad()
{
    QFETCH(bool, plainTextMode);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"原稿.txt"_s);
    const QString text = u"第一章　ｶﾀｶﾅ and ASCII ①\r\n\r\n～終わり～"_s;

    Editor e;
    // The mode decides how the file is written and how it is read, so it is set before saving here
    // and before loading below.
    e.setPlainTextMode(plainTextMode);
    setText(e, text);
    e.saveToFile(path);
    // Plain-text mode writes the code page 932 text; otherwise the file is rich text.
    if (plainTextMode) {
        QCOMPARE(readFile(path), QByteArray("\x91\xE6\x88\xEA\x8F\xCD\x81\x40\xB6\xC0\xB6\xC5 and ASCII \x87\x40"
                                            "\r\n\r\n\x81\x60\x8F\x49\x82\xED\x82\xE8\x81\x60"));
        // Each byte position in the editor matches one byte in the saved file, the reason for
        // counting widths as the code page does.
        QCOMPARE(readFile(path).size(), qsizetype(e.textLength()));
    } else {
        QVERIFY(readFile(path).startsWith("{\\rtf1"));
    }

    Editor loaded;
    loaded.setPlainTextMode(plainTextMode);
    loaded.loadFromFile(path);
    QCOMPARE(loaded.text(), text);
    // The empty line in the middle must survive as a paragraph of its own, in both formats.
    QCOMPARE(loaded.document()->blockCount(), 3);
}

void tst_Editor::loadEncodings_data()
{
    QTest::addColumn<bool>("plainTextMode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString japanese = u"日本語の文章\r\nです"_s;
    // The byte order mark is taken off and must not turn up as a character of the text.
    QTest::newRow("utf-8 with BOM") << false << QByteArray("\xEF\xBB\xBF" + japanese.toUtf8()) << japanese;
    // Without a mark, bytes that form valid UTF-8 are read as such; the next row's bytes do not
    // and are read as code page 932.
    QTest::newRow("utf-8 without BOM") << false << japanese.toUtf8() << japanese;
    QTest::newRow("code page 932")
        << false << QByteArray("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\r\n\x82\xC5\x82\xB7") << japanese;
    QTest::newRow("ascii, LF") << false << QByteArray("abc\ndef\n") << u"abc\r\ndef\r\n"_s;
    QTest::newRow("lone CR") << false << QByteArray("a\rb\r\rc") << u"a\r\nb\r\n\r\nc"_s;
    // 82 A0 is あ, and E9 begins a two-byte character whose second byte is missing, so it becomes
    // one replacement character.
    QTest::newRow("invalid utf-8 is code page 932") << false << QByteArray("\x82\xA0\xE9") << u"あ\uFFFD"_s;
    // The three UTF-8 bytes E3 81 82 are read as the pair E3 81, which is U+7E3A, and the lone
    // lead byte 82, which becomes U+FFFD.
    QTest::newRow("plain-text mode reads code page 932 only")
        << true << u"あ"_s.toUtf8() << u"\u7E3A\uFFFD"_s;
    QTest::newRow("plain-text mode reads rich text as text") << true << QByteArray("{\\rtf1 x}") << u"{\\rtf1 x}"_s;
}

void tst_Editor::loadEncodings()
{
    QFETCH(bool, plainTextMode);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.txt"_s);
    writeFile(path, bytes);
    Editor e;
    e.setPlainTextMode(plainTextMode);
    e.loadFromFile(path);
    QCOMPARE(e.text(), text);
    // Replacement characters need a width too, or the length would differ from the text after a
    // damaged file.
    QCOMPARE(e.textLength(), cp932::width(text));
}

void tst_Editor::lastLoadSkipped()
{
    // What the document layer tells the user after an open: the content a save would lose.
    QTemporaryDir dir;
    const QString lossy = dir.filePath(u"lossy.rtf"_s), clean = dir.filePath(u"clean.rtf"_s);
    const QString text = dir.filePath(u"plain.txt"_s);
    // Holds a shape with a text box, an embedded object and a shape without text. The expected
    // list names them in this order, one entry for each.
    writeFile(lossy, "{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt box}}}{\\object{\\*\\objdata 01}}{\\shp{\\*\\shpinst}}b}");
    // Hidden text and a picture in metafile form must not be reported, so this file gives an empty
    // list.
    writeFile(clean, "{\\rtf1 a{\\v hidden}{\\pict\\wmetafile8 0100}b}");
    writeFile(text, "abc");
    Editor e;
    QCOMPARE(e.lastLoadSkipped(), QStringList());
    e.loadFromFile(lossy);
    QCOMPARE(e.text(), u"ab"_s);
    QCOMPARE(e.lastLoadSkipped(), (QStringList{u"テキストボックス"_s, u"オブジェクト"_s, u"図形"_s}));
    // A load that fails leaves the document and its list.
    const QString missing = dir.filePath(u"missing.rtf"_s);
    QCOMPARE(errorOf([&] { e.loadFromFile(missing); }), u"ファイル %1 は開けません"_s.arg(missing));
    QCOMPARE(e.lastLoadSkipped(), (QStringList{u"テキストボックス"_s, u"オブジェクト"_s, u"図形"_s}));
    e.loadFromFile(clean);
    QCOMPARE(e.lastLoadSkipped(), QStringList());
    e.loadFromFile(lossy);
    // The list belongs to the last successful load: a plain text file empties it here, as
    // clearAll() does below, even right after a file that filled it.
    e.loadFromFile(text);
    QCOMPARE(e.lastLoadSkipped(), QStringList());
    e.loadFromFile(lossy);
    e.clearAll();
    QCOMPARE(e.lastLoadSkipped(), QStringList());
}

void tst_Editor::loadResetsState()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.txt"_s);
    writeFile(path, QByteArray("\x90\x56\x82\xB5\x82\xA2\r\n\x95\xB6\x8F\xCD")); // 新しい 文章

    Shown s;
    Editor &e = s.e;
    // The old text gets a colour, size and style of its own, and the caret is moved, so that
    // anything left over after the load shows in the checks below.
    setText(e, u"古い文章"_s);
    e.selectAll();
    e.setSelColor(clRed);
    e.setSelFontSize(30);
    e.setSelStyle(FontStyle::Bold);
    e.setSelStart(4);
    QVERIFY(e.canUndo());

    // Connected after the edits above, so it counts signals of the load alone.
    QSignalSpy changed(&e, &Editor::changed);
    e.loadFromFile(path);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(e.text(), u"新しい\r\n文章"_s);
    QCOMPARE(e.selStart(), 0);
    QCOMPARE(e.selLength(), 0);
    QVERIFY(!e.canUndo());
    QVERIFY(!e.modified());
    // The text comes in unformatted, in the editor's default font.
    e.selectAll();
    QCOMPARE(e.selColor(), clWindowText);
    QVERIFY(e.selColorConsistent());
    QCOMPARE(e.selFontSize(), 11);
    QCOMPARE(e.selFontName(), u"ＭＳ ゴシック"_s);
    QCOMPARE(e.selStyle(), FontStyles());
}

// Whoever listens to changed() during a load or a clear reads the modified flag it leaves.
void tst_Editor::replacingReportsTheClearFlag_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: clearAll
    QTest::addColumn<bool>("plainTextMode");
    QTest::newRow("plain-text load") << QByteArray("\x82\xA0\r\nb") << true;
    QTest::newRow("rich-text load") << QByteArray("{\\rtf1\\ansi x\\par y}") << false;
    QTest::newRow("text file in rich-text mode") << QByteArray("text") << false;
    QTest::newRow("clearAll") << QByteArray() << false;
}

void tst_Editor::replacingReportsTheClearFlag()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, plainTextMode);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"in.txt"_s);
    if (!file.isEmpty()) writeFile(path, file);

    Shown s;
    Editor &e = s.e;
    e.setPlainTextMode(plainTextMode);
    setText(e, u"前の文章"_s);
    // The flag must be set before the replacement; otherwise reading false inside the signal would
    // not prove that it had been cleared by then.
    QVERIFY(e.modified());
    QList<bool> seen;
    // Reads the flag at the moment of the signal, not afterwards, which is what a listener
    // updating a title bar would see.
    connect(&e, &Editor::changed, &e, [&] { seen << e.modified(); });
    if (file.isEmpty()) e.clearAll();
    else e.loadFromFile(path);
    // One entry means exactly one signal for the whole replacement: removing the old text and
    // inserting the new must not be reported separately.
    QCOMPARE(seen, QList<bool>{false});
    QVERIFY(!e.modified());

    // The next edit reports the flag set.
    seen.clear();
    QTest::keyClick(&e, Qt::Key_A);
    QCOMPARE(seen, QList<bool>{true});
}

void tst_Editor::fileErrors()
{
    QTemporaryDir dir;
    Editor e;
    const QString missing = dir.filePath(u"無い.txt"_s);
    QCOMPARE(errorOf([&] { e.loadFromFile(missing); }), u"ファイル %1 は開けません"_s.arg(missing));
    // A folder can exist and still not be opened as a file, so it gets the same message as a
    // missing path.
    QCOMPARE(errorOf([&] { e.loadFromFile(dir.path()); }), u"ファイル %1 は開けません"_s.arg(dir.path()));

    const QString noFolder = dir.filePath(u"無いフォルダ/out.txt"_s);
    // Saving does not create missing folders; it fails with the message for a file that cannot be
    // created.
    QCOMPARE(errorOf([&] { e.saveToFile(noFolder); }), u"ファイル %1 を作成できません"_s.arg(noFolder));
    QCOMPARE(errorOf([&] { e.saveToFile(dir.path()); }), u"ファイル %1 を作成できません"_s.arg(dir.path()));

    // A rich-text file is read as such; a file that only looks like one from afar is text.
    const QString rtf = dir.filePath(u"doc.rtf"_s);
    writeFile(rtf, "{\\rtf1\\ansi x\\par y}");
    e.loadFromFile(rtf);
    QCOMPARE(e.text(), u"x\r\ny"_s);
    // The rich text mark counts at the very first byte. One space in front is enough to make the
    // file plain text, which keeps the space and the braces.
    writeFile(rtf, " {\\rtf1 x}");
    e.loadFromFile(rtf);
    QCOMPARE(e.text(), u" {\\rtf1 x}"_s);
    // In plain-text mode even a rich-text file is text.
    writeFile(rtf, "{\\rtf1 x}");
    e.setPlainTextMode(true);
    e.loadFromFile(rtf);
    QCOMPARE(e.text(), u"{\\rtf1 x}"_s);
}

void tst_Editor::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.txt"_s);
    const QByteArray old = cp932::encode(u"前の版\r\n"_s);
    writeFile(path, old);

    Editor e;
    e.setPlainTextMode(true);
    setText(e, kLongParagraph);

    // Files may not grow past a few bytes while saving, so the write itself fails.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Just the soft limit is lowered. The hard limit stays as it was, so that the process can
    // raise the soft one again afterwards.
    rlimit small = saved;
    small.rlim_cur = 16;
    // Exceeding the limit sends SIGXFSZ, which would end the test program. With the signal
    // ignored, the write returns an error that the editor can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The error is caught and kept as text, so that the limit and the handler are restored before
    // any comparison. A failing QCOMPARE returns from the function at once and would leave the
    // limit in force for the tests that follow.
    const QString error = errorOf([&] { e.saveToFile(path); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(error, u"ストリームへの書き込みに失敗しました"_s);
    QCOMPARE(readFile(path), old);
    // No other file may remain beside the old one, such as a half-written temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"old.txt"_s});
}

void tst_Editor::keyNotifications()
{
    Shown s;
    Editor &e = s.e;
    QList<int> downs, ups;
    QString pressed;
    // The key is passed by reference, so a listener can change it; setting it to 0 swallows the
    // key before a character is reported or inserted.
    connect(&e, &Editor::keyDown, &e, [&](int &key, Qt::KeyboardModifiers) {
        downs << key;
        if (key == Qt::Key_Q) key = 0;
    });
    connect(&e, &Editor::keyUp, &e, [&](int &key, Qt::KeyboardModifiers) { ups << key; });
    // The character comes by reference as well: a null character drops it, any other value is
    // inserted in its place. So x vanishes, a turns into b and c passes unchanged.
    connect(&e, &Editor::keyPressed, &e, [&](QChar &ch) {
        pressed += ch;
        if (ch == u'x') ch = QChar();
        if (ch == u'a') ch = u'b';
    });

    QTest::keyClicks(&e, u"qxac"_s);
    QTest::keyClick(&e, Qt::Key_Return);
    QCOMPARE(e.text(), u"bc\r\n"_s);
    QCOMPARE(downs, (QList<int>{Qt::Key_Q, Qt::Key_X, Qt::Key_A, Qt::Key_C, Qt::Key_Return}));
    // Releasing Q is reported although its press was swallowed, so a listener sees matching pairs.
    QCOMPARE(ups, downs);
    QCOMPARE(pressed, u"xac"_s); // nothing for the swallowed key nor for Return
}

void tst_Editor::insertTogglesOverwrite()
{
    Shown s;
    Editor &e = s.e;
    setText(e, u"abc"_s);
    e.setSelStart(0);
    QVERIFY(!e.overwriteMode());
    QTest::keyClick(&e, Qt::Key_Insert);
    QVERIFY(e.overwriteMode());
    QTest::keyClicks(&e, u"XY"_s);
    // Overwriting replaces a and b and leaves c. After the second Insert, Z is put in front of c
    // instead of replacing it.
    QCOMPARE(e.text(), u"XYc"_s);
    QTest::keyClick(&e, Qt::Key_Insert);
    QVERIFY(!e.overwriteMode());
    QTest::keyClicks(&e, u"Z"_s);
    QCOMPARE(e.text(), u"XYZc"_s);

    QTest::keyClick(&e, Qt::Key_Insert, Qt::ControlModifier); // copy, not a mode change
    QVERIFY(!e.overwriteMode());
    // From here on the listener swallows each key, and a swallowed Insert must not switch the mode
    // either.
    connect(&e, &Editor::keyDown, &e, [](int &key, Qt::KeyboardModifiers) { key = 0; });
    QTest::keyClick(&e, Qt::Key_Insert);
    QVERIFY(!e.overwriteMode());
}

void tst_Editor::selectionNotifications()
{
    Shown s;
    Editor &e = s.e;
    setText(e, u"あいうえお"_s);
    QSignalSpy sel(&e, &Editor::selChanged);
    QSignalSpy changed(&e, &Editor::changed);

    // setText() left the caret at the end, byte 10, so this is a real move and gives one signal.
    e.setSelStart(2);
    QCOMPARE(sel.count(), 1);
    e.select(2, 4);
    QCOMPARE(sel.count(), 2);
    e.select(2, 4); // the same selection again
    QCOMPARE(sel.count(), 2);
    QCOMPARE(changed.count(), 0);

    e.setSelColor(clRed);
    // A change of format alone counts as a change of the document, but the selection stays the
    // same and selChanged is not sent.
    QCOMPARE(changed.count(), 1);
    // Typing replaces the selected い and う. The document may report this in more than one step,
    // hence the lower bound, while the selection must be reported once.
    QTest::keyClick(&e, Qt::Key_Z);
    QVERIFY(changed.count() >= 2);
    QCOMPARE(sel.count(), 3);
}

void tst_Editor::fileDrop()
{
    Shown s;
    Editor &e = s.e;
    setText(e, u"abc"_s);
    QSignalSpy dropped(&e, &Editor::filesDropped);
    const QStringList files = {u"/tmp/一.txt"_s, u"/tmp/two words.txt"_s};

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
    // The data carries text beside the file addresses, as file managers often provide; the files
    // must win and the text must not be inserted.
    mime.setText(u"not this"_s);
    const QPoint at(10, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport, because that is the widget of a scroll area which receives drag and
    // drop events. The enter event comes first and has to be accepted, as in a real drag.
    QCoreApplication::sendEvent(e.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e.viewport(), &drop);
    QCOMPARE(dropped.count(), 1);
    // The signal's first argument is the list of local paths in the order given, with the space in
    // the second name kept and not percent-encoded.
    QCOMPARE(dropped.at(0).at(0).toStringList(), files);
    QCOMPARE(e.text(), u"abc"_s);

    // A text drop goes in as text.
    QMimeData textMime;
    textMime.setText(u"xyz"_s);
    QDragEnterEvent enterText(at, Qt::CopyAction, &textMime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e.viewport(), &enterText);
    QDropEvent dropText(at, Qt::CopyAction, &textMime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e.viewport(), &dropText);
    QVERIFY(e.text().contains("xyz"_L1));
    QCOMPARE(dropped.count(), 1);
}

// Supplies main() with an application object, which widgets need. The generated moc file is
// included because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_Editor)
#include "tst_editor.moc"
