// The caret commands in the shown window, driven through their menu items, buttons and keys:
// the position and typing-mode panels, automatic indentation, the jumps, the clipboard and
// undo commands, deleting, and the date and time insertions.
#include "app/mainform.h"
#include "base/clock.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "editortext.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <optional>

using namespace tovi;
using namespace tovi::testing;
using namespace Qt::StringLiterals;

namespace {

// The question a window with unsaved changes puts on closing; deleteSelection compares it to the
// letter.
const QString kSaveChanges = u"テキストが変更されてるけど保存しますか？"_s;

// A shown main form whose dialogs are answered by script. dialogs stands before form because form
// takes a reference to it: members are destroyed in reverse order, so the dialogs outlive the
// form. Tests build their own Window inside the function, so text, caret and undo steps of one
// data row do not reach the next.
struct Window {
    ScriptedDialogs dialogs;
    TMainForm form{dialogs};
    // The window has to be exposed before a test starts, since wrapping, caret rectangles and the
    // scroll range are read from the finished layout. The focus goes to the editor last, and the
    // events are processed so that the activation has taken effect.
    Window()
    {
        form.setGeometry(100, 100, 606, 410);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
        form.activateWindow();
        form.editor()->setFocus();
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        // Nothing may be left to ask on the way out.
        form.editor()->setModified(false);
    }
    // Finds a child by object name and type. Callers use the result without a check, so a misspelt
    // name is reported here before the null pointer is used.
    template <class T = QWidget> T *child(const QString &name) const
    {
        T *w = form.findChild<T *>(name);
        if (!w) qWarning("no %s", qPrintable(name));
        return w;
    }
    Editor *editor() const { return form.editor(); }
    // The tests read panel 0 for the line and column, panel 1 for the typing mode and panel 3 for
    // the changed state.
    QString panel(int i) const { return form.statusPanel(i)->text(); }
    // "item NAME" triggers a menu item, "button NAME" clicks a bar button, "keys SEQUENCE"
    // types a shortcut into the editor.
    void run(const QString &entry) const
    {
        // The first blank ends the kind and the rest is the name or key sequence, so "keys
        // Ctrl+Home" gives "keys" and "Ctrl+Home". A kind that is neither item nor button is taken
        // as keys.
        const QString kind = entry.section(u' ', 0, 0);
        const QString what = entry.section(u' ', 1);
        if (kind == u"item")
            child<QAction>(what)->trigger();
        else if (kind == u"button")
            QTest::mouseClick(child<QAbstractButton>(what), Qt::LeftButton);
        else
            QTest::keySequence(editor(), QKeySequence(what, QKeySequence::PortableText));
        // Work that the command left queued is done before the caller compares anything.
        QCoreApplication::processEvents();
    }
    // A key that moves nothing, so that only the panel update shows.
    void touch() const { QTest::keyClick(editor(), Qt::Key_Shift); }
};

} // namespace

// Positions and lengths in these tests count a half-width character as 1, a full-width one as 2
// and a line break as 2. In "一\r\n二\r\n三" the lines therefore start at 0, 4 and 8, and the text
// ends at 10. Qt Test calls init and cleanup around each data row, so the settings folder, clock
// and locale start fresh there.
class tst_CaretCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        installJapaneseFontSubstitutes();
        QApplication::setApplicationDisplayName(u"tovi"_s);
    }
    void init();
    void cleanup();

    void positionPanel_data();
    void positionPanel();
    void positionFollowsKeysAndMouseOnly();
    void insertKeySwitchesTheModePanel();
    void enterIndents_data();
    void enterIndents();
    void textTopAndEnd_data();
    void textTopAndEnd();
    void goToLine_data();
    void goToLine();
    void returnToMark();
    void clipboardAndUndo_data();
    void clipboardAndUndo();
    void copyAndCutFollowTheSelection();
    void deleteSelection_data();
    void deleteSelection();
    void deleteAll();
    void selectAll();
    void dateAndTime_data();
    void dateAndTime();

private:
    // Optional so that a new directory can be made for a row and removed again after it.
    std::optional<QTemporaryDir> m_dir;
};

void tst_CaretCommands::init()
{
    m_dir.emplace();
    // Has to happen before the test builds its Window, so that settings are kept in the temporary
    // directory instead of the user's own place.
    Settings::setStorageFolder(m_dir->path());
}

void tst_CaretCommands::cleanup()
{
    // The fixed clock and the default locale belong to the whole process. They are reset here
    // rather than in dateAndTime because a failing QCOMPARE leaves the test function at once,
    // while cleanup still runs.
    clock::setFixed(std::nullopt);
    QLocale::setDefault(QLocale::system());
    // The settings leave the directory before reset() deletes it.
    Settings::setStorageFolder({});
    m_dir.reset();
}

void tst_CaretCommands::positionPanel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("shown");
    QTest::newRow("start of the text") << u"あいう"_s << 0 << u"1行×0文字"_s;
    // The first two lines take 6 + 2 and 2 + 2 units, so the third starts at 12; 20 − 12 = 8 units
    // are four full-width characters.
    QTest::newRow("four full-width characters on the third line")
        << u"一行目\r\n二\r\nあいうえおか"_s << 20 << u"3行×4文字"_s;
    // The column is the number of units halved and cut: 3 / 2 gives 1.
    QTest::newRow("three half-width characters count one") << u"abcdef"_s << 3 << u"1行×1文字"_s;
    // One unit for the katakana and two for the kanji make 3, which is again cut to 1.
    QTest::newRow("a half-width katakana and a kanji") << u"ｱ漢字"_s << 3 << u"1行×1文字"_s;
    QTest::newRow("end of the text after a break") << u"ab\r\n"_s << 4 << u"2行×0文字"_s;
    QTest::newRow("a selection shows its start") << u"あいう"_s << 4 << u"1行×2文字"_s;
}

void tst_CaretCommands::positionPanel()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, shown);
    Window w;
    setText(*w.editor(), text);
    // A length of 2 goes with the caret in each row, so the panel has to take its place from the
    // start of the selection, not from its end.
    w.editor()->select(caret, 2);
    // Selecting from code does not bring the panel up to date; a key press does.
    w.touch();
    QCOMPARE(w.panel(0), shown);
}

void tst_CaretCommands::positionFollowsKeysAndMouseOnly()
{
    Window w;
    Editor *e = w.editor();
    // The panel stays empty until the first key or mouse event.
    QCOMPARE(w.panel(0), QString());
    // One paragraph that wraps: its second display line is a line of its own.
    setText(*e, QString(200, u'あ'));
    // Makes sure that the paragraph really wraps in this window. Without a second display line,
    // the Down key below would have nowhere to go.
    QVERIFY(e->lineCount() > 2);
    e->setSelStart(0);
    QTest::keyClick(e, Qt::Key_Down);
    QCOMPARE(w.panel(0), u"2行×0文字"_s);
    QTest::keyClick(e, Qt::Key_Right);
    QTest::keyClick(e, Qt::Key_Right);
    QCOMPARE(w.panel(0), u"2行×2文字"_s);

    // Commands move the caret without a word on the panel.
    w.run(u"item N7"_s);
    // Item N7 did move the caret to the top; the next check shows the old place still on the
    // panel.
    QCOMPARE(e->selStart(), 0);
    QCOMPARE(w.panel(0), u"2行×2文字"_s);

    setText(*e, u"abc\r\nあいう"_s);
    QTextCursor second(e->document());
    second.movePosition(QTextCursor::NextBlock);
    // One pixel from the left edge, at the height of the second paragraph's middle, so that the
    // click lands before its first character. "abc" and the break take 3 + 2 units, which is why
    // the caret is expected at 5.
    const QPoint lineStart(1, e->cursorRect(second).center().y());
    QTest::mousePress(e->viewport(), Qt::LeftButton, {}, lineStart);
    QTest::mouseRelease(e->viewport(), Qt::LeftButton, {}, lineStart);
    QCOMPARE(e->selStart(), 5);
    QCOMPARE(w.panel(0), u"2行×0文字"_s);
}

void tst_CaretCommands::insertKeySwitchesTheModePanel()
{
    Window w;
    Editor *e = w.editor();
    setText(*e, u"abc"_s);
    e->setSelStart(0);
    QCOMPARE(w.panel(1), u"挿入モード"_s);
    QTest::keyClick(e, Qt::Key_Insert);
    QCOMPARE(w.panel(1), u"上書きモード"_s);
    // In overwrite mode X takes the place of a, and the caret stands at 1. Back in insert mode, Y
    // pushes b along instead.
    QTest::keyClicks(e, u"X"_s);
    QCOMPARE(e->text(), u"Xbc"_s);
    QTest::keyClick(e, Qt::Key_Insert);
    QCOMPARE(w.panel(1), u"挿入モード"_s);
    QTest::keyClicks(e, u"Y"_s);
    QCOMPARE(e->text(), u"XYbc"_s);
    // Ctrl+Insert copies and Shift+Insert pastes; the editor's mode stays, and so does the panel.
    e->select(0, 1);
    QTest::keyClick(e, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(w.panel(1), u"挿入モード"_s);
    // Pasting the copied X over the selected X leaves the text as it was, with the caret behind X
    // at 1. The Z typed next shows whether the editor really still inserts: overwriting would have
    // given "XZbc".
    QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(w.panel(1), u"挿入モード"_s);
    QCOMPARE(e->text(), u"XYbc"_s);
    QTest::keyClicks(e, u"Z"_s);
    QCOMPARE(e->text(), u"XZYbc"_s);
}

void tst_CaretCommands::enterIndents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caret");
    // The break and the two copied blanks follow the caret: 5 + 2 + 2 = 9.
    QTest::newRow("two spaces and abc, caret after c") << u"  abc"_s << 5 << 0 << u"  abc\r\n  "_s << 9;
    // At the very start of the line no blanks are copied; the existing two simply move down with
    // the text.
    QTest::newRow("caret before the first space") << u"  abc"_s << 0 << 0 << u"\r\n  abc"_s << 2;
    // One blank stays above. The new line gets both leading blanks of the old one plus the blank
    // that stood after the caret, three together, and the caret goes to 1 + 2 + 2 = 5.
    QTest::newRow("caret inside the leading blanks") << u"  abc"_s << 1 << 0 << u" \r\n   abc"_s << 5;
    QTest::newRow("empty line") << u"x\r\n\r\ny"_s << 3 << 0 << u"x\r\n\r\n\r\ny"_s << 5;
    QTest::newRow("tab and spaces only") << u"\t  "_s << 3 << 0 << u"\t  \r\n\t  "_s << 8;
    // The second line starts at 5, so 7 is its end; its tab is copied, not the two spaces of the
    // first line.
    QTest::newRow("the line of the caret, not the first")
        << u"  a\r\n\tb"_s << 7 << 0 << u"  a\r\n\tb\r\n\t"_s << 10;
    QTest::newRow("leading ideographic space is no blank") << u"　あ"_s << 4 << 0 << u"　あ\r\n"_s << 6;
    QTest::newRow("no blanks") << u"abc"_s << 2 << 0 << u"ab\r\nc"_s << 4;
    // "cd" goes first, then the break is put in at 4 with the two leading blanks: 4 + 2 + 2 = 8.
    QTest::newRow("a selection is replaced") << u"  abcdef"_s << 4 << 2 << u"  ab\r\n  ef"_s << 8;
    // 2 + 200 × 2 = 402 is the end of the paragraph. The display line there starts without blanks,
    // so nothing is copied although the paragraph itself begins with two.
    QTest::newRow("continuation line of a wrapped paragraph")
        << u"  "_s + QString(200, u'あ') << 402 << 0 << u"  "_s + QString(200, u'あ') + u"\r\n"_s << 404;
}

void tst_CaretCommands::enterIndents()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, result);
    QFETCH(int, caret);
    Window w;
    Editor *e = w.editor();
    setText(*e, text);
    e->select(start, length);
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(e->text(), result);
    QCOMPARE(e->selStart(), caret);
    QCOMPARE(e->selLength(), 0);
    // One Enter is one step.
    e->undo();
    QCOMPARE(e->text(), text);
}

void tst_CaretCommands::textTopAndEnd_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("atBottom");
    QTest::newRow("Search menu top") << u"item N7"_s << 0 << false;
    QTest::newRow("context menu top") << u"item PopupTopItem"_s << 0 << false;
    QTest::newRow("format bar top") << u"button topButton"_s << 0 << false;
    QTest::newRow("Ctrl+Home") << u"keys Ctrl+Home"_s << 0 << false;
    // 100 lines of 4 units with 99 breaks of 2 between them make 598, the end of the text.
    QTest::newRow("Search menu end") << u"item B1"_s << 598 << true;
    QTest::newRow("context menu end") << u"item PopupEndItem"_s << 598 << true;
    QTest::newRow("format bar end") << u"button EndButton"_s << 598 << true;
    QTest::newRow("Ctrl+End") << u"keys Ctrl+End"_s << 598 << true;
}

void tst_CaretCommands::textTopAndEnd()
{
    QFETCH(QString, entry);
    QFETCH(int, caret);
    QFETCH(bool, atBottom);
    Window w;
    Editor *e = w.editor();
    // 100 lines of four bytes and a break each.
    QString text;
    for (int i = 0; i < 100; ++i)
        text += i ? u"\r\n行行"_s : u"行行"_s;
    setText(*e, text);
    // Starts in the middle with a selection, so that both a jump to the top and one to the end
    // have to move the caret and drop the selection.
    e->select(300, 4);
    // The focus is taken away from the editor, because the menu items and buttons are expected to
    // give it back. A shortcut is typed in the editor, so for those rows it returns at once.
    w.child(u"FontSize"_s)->setFocus();
    if (entry.startsWith(u"keys")) e->setFocus();
    w.run(entry);
    QCOMPARE(e->selStart(), caret);
    QCOMPARE(e->selLength(), 0);
    QCOMPARE(QApplication::focusWidget(), e);
    QScrollBar *bar = e->verticalScrollBar();
    // Without something to scroll, top and bottom would be the same value and the next check would
    // prove nothing.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), atBottom ? bar->maximum() : 0);
}

void tst_CaretCommands::goToLine_data()
{
    // An optional text, because cancelling the dialog and confirming an empty field are different
    // cases: the first is silent, the second brings the notice.
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QStringList>("notices");
    const QStringList none;
    const QStringList wrong{u"入力した値が正しくないみたいです"_s};
    QTest::newRow("second line") << std::optional(u"2"_s) << 4 << none;
    QTest::newRow("plus sign") << std::optional(u"+2"_s) << 4 << none;
    QTest::newRow("initial text unchanged: start of its own line") << std::optional(u"3"_s) << 8 << none;
    QTest::newRow("zero: first line") << std::optional(u"0"_s) << 0 << none;
    QTest::newRow("negative: first line") << std::optional(u"-7"_s) << 0 << none;
    QTest::newRow("minus one: first line, not the caret's") << std::optional(u"-1"_s) << 0 << none;
    QTest::newRow("minus three: first line, not the caret's") << std::optional(u"-3"_s) << 0 << none;
    QTest::newRow("lowest integer: first line") << std::optional(u"-2147483648"_s) << 0 << none;
    QTest::newRow("past the end: last line") << std::optional(u"4"_s) << 8 << none;
    QTest::newRow("far past the end: last line") << std::optional(u"2147483647"_s) << 8 << none;
    // Here and in the other rows with the notice, 10 means that the caret did not move.
    QTest::newRow("letters") << std::optional(u"abc"_s) << 10 << wrong;
    QTest::newRow("full-width digits") << std::optional(u"２"_s) << 10 << wrong;
    QTest::newRow("empty") << std::optional(QString()) << 10 << wrong;
    QTest::newRow("blank after the digits") << std::optional(u"2 "_s) << 10 << wrong;
    QTest::newRow("beyond an integer") << std::optional(u"99999999999"_s) << 10 << wrong;
    QTest::newRow("cancel") << std::optional<QString>() << 10 << none;
}

void tst_CaretCommands::goToLine()
{
    QFETCH(std::optional<QString>, typed);
    QFETCH(int, caret);
    QFETCH(QStringList, notices);
    Window w;
    Editor *e = w.editor();
    setText(*e, u"一\r\n二\r\n三"_s);
    // The end of the last line. No line starts there, so a jump to a line can be told from a caret
    // left alone.
    e->setSelStart(10);
    if (typed)
        w.dialogs.enterText(*typed);
    else
        w.dialogs.cancelNextInput();
    w.run(u"item GoLine"_s);

    const auto inputs = w.dialogs.prompts(ScriptedDialogs::Type::Input);
    QCOMPARE(inputs.size(), 1);
    QCOMPARE(inputs[0].caption, u"半角数字で指定行を入力してください"_s);
    QCOMPARE(inputs[0].text, u"行番号"_s);
    QStringList shown;
    for (const auto &p : w.dialogs.prompts(ScriptedDialogs::Type::Notice))
        shown << p.text;
    QCOMPARE(shown, notices);
    QCOMPARE(e->selStart(), caret);
    QCOMPARE(e->text(), u"一\r\n二\r\n三"_s);
}

void tst_CaretCommands::returnToMark()
{
    Window w;
    Editor *e = w.editor();
    setText(*e, u"あいうえお"_s);
    e->select(6, 2);
    w.run(u"item MarkHere"_s);
    e->select(0, 4);
    w.run(u"item GoMark"_s);
    // Only the start of the marked selection comes back, not its length.
    QCOMPARE(e->selStart(), 6);
    QCOMPARE(e->selLength(), 0);
    // The mark is a plain number: a shorter text ends before it.
    setText(*e, u"あ"_s);
    w.run(u"item GoMark"_s);
    // The mark 6 lies past the end of "あ", so the caret stops at the text's length, 2.
    QCOMPARE(e->selStart(), 2);
}

// Text "あいうえ" with "Z" typed after it, "い" selected, the clipboard holding "X".
void tst_CaretCommands::clipboardAndUndo_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");
    // The four outcomes of the rows: い removed, い replaced by X, text untouched, and the typed Z
    // taken back. After an undo the selection plays no part.
    const QString cut = u"あうえZ"_s, pasted = u"あXうえZ"_s, kept = u"あいうえZ"_s, undone = u"あいうえ"_s;
    QTest::newRow("Edit menu cut") << u"item EditCutItem"_s << cut << u"い"_s;
    QTest::newRow("context menu cut") << u"item PopupCutItem"_s << cut << u"い"_s;
    QTest::newRow("toolbar cut") << u"button CutButton"_s << cut << u"い"_s;
    QTest::newRow("Ctrl+X") << u"keys Ctrl+X"_s << cut << u"い"_s;
    QTest::newRow("Edit menu copy") << u"item EditCopyItem"_s << kept << u"い"_s;
    QTest::newRow("context menu copy") << u"item PopupCopyItem"_s << kept << u"い"_s;
    QTest::newRow("toolbar copy") << u"button CopyButton"_s << kept << u"い"_s;
    QTest::newRow("Ctrl+C") << u"keys Ctrl+C"_s << kept << u"い"_s;
    QTest::newRow("Edit menu paste") << u"item EditPasteItem"_s << pasted << u"X"_s;
    QTest::newRow("context menu paste") << u"item PopupPasteItem"_s << pasted << u"X"_s;
    QTest::newRow("toolbar paste") << u"button PasteButton"_s << pasted << u"X"_s;
    QTest::newRow("Ctrl+V") << u"keys Ctrl+V"_s << pasted << u"X"_s;
    QTest::newRow("Edit menu undo") << u"item EditUndoItem"_s << undone << u"X"_s;
    QTest::newRow("context menu undo") << u"item PopupUndoItem"_s << undone << u"X"_s;
    QTest::newRow("toolbar undo") << u"button UndoButton"_s << undone << u"X"_s;
    QTest::newRow("Ctrl+Z") << u"keys Ctrl+Z"_s << undone << u"X"_s;
}

void tst_CaretCommands::clipboardAndUndo()
{
    QFETCH(QString, entry);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    Window w;
    Editor *e = w.editor();
    setText(*e, u"あいうえ"_s);
    // The typing alone is the step to undo.
    e->document()->clearUndoRedoStacks();
    e->setSelStart(8);
    QTest::keyClicks(e, u"Z"_s);
    // Set after the typing and before the command, so a row that should leave the clipboard alone
    // finds X there, and one that cuts or copies has to replace it with い.
    QGuiApplication::clipboard()->setText(u"X"_s);
    QCoreApplication::processEvents();
    e->select(2, 2);
    w.run(entry);
    QCOMPARE(e->text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void tst_CaretCommands::copyAndCutFollowTheSelection()
{
    Window w;
    Editor *e = w.editor();
    const QStringList followers{u"EditCopyItem"_s, u"EditCutItem"_s};
    const QStringList buttons{u"CopyButton"_s, u"CutButton"_s};
    // Gathers the enabled states in a fixed order: two Edit menu items, two toolbar buttons, then
    // two context menu items. off and on are written in that order.
    const auto state = [&] {
        QList<bool> on;
        for (const QString &n : followers)
            on << w.child<QAction>(n)->isEnabled();
        for (const QString &n : buttons)
            on << w.child<QAbstractButton>(n)->isEnabled();
        for (const QString &n : {u"PopupCopyItem"_s, u"PopupCutItem"_s})
            on << w.child<QAction>(n)->isEnabled();
        return on;
    };
    // The context menu items stay enabled without a selection, hence the two true values at the
    // end of both lists.
    const QList<bool> off{false, false, false, false, true, true};
    const QList<bool> on{true, true, true, true, true, true};
    QCOMPARE(state(), off);
    setText(*e, u"あいう"_s);
    QCOMPARE(state(), off);
    e->select(0, 2);
    QCOMPARE(state(), on);
    QTest::keyClick(e, Qt::Key_Right);
    QCOMPARE(state(), off);
    // Shift and Left select the character before the caret, so a selection made by keys has to
    // enable the commands like one made from code.
    QTest::keyClick(e, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(state(), on);
    w.run(u"item N23"_s);
    QCOMPARE(state(), on);
    w.run(u"item N22"_s);
    QCOMPARE(state(), off);
}

void tst_CaretCommands::deleteSelection_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");
    QTest::newRow("Edit menu, selection") << u"item N22"_s << 2 << 2 << u"あう"_s;
    QTest::newRow("context menu, selection") << u"item PopupDeleteItem"_s << 2 << 2 << u"あう"_s;
    QTest::newRow("Ctrl+Del, selection") << u"keys Ctrl+Del"_s << 2 << 2 << u"あう"_s;
    // With nothing selected the same command empties the whole text.
    QTest::newRow("Edit menu, nothing selected") << u"item N22"_s << 2 << 0 << QString();
    QTest::newRow("context menu, nothing selected") << u"item PopupDeleteItem"_s << 2 << 0 << QString();
    QTest::newRow("Ctrl+Del, nothing selected") << u"keys Ctrl+Del"_s << 2 << 0 << QString();
}

void tst_CaretCommands::deleteSelection()
{
    QFETCH(QString, entry);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, text);
    Window w;
    Editor *e = w.editor();
    setText(*e, u"あいう"_s);
    e->select(start, length);
    w.run(entry);
    QCOMPARE(e->text(), text);
    QVERIFY(e->modified());
    QCOMPARE(w.panel(3), u"変更あり"_s);

    w.run(u"keys Ctrl+Z"_s);
    QCOMPARE(e->text(), u"あいう"_s);
    // The text is deleted once more, so the question on closing is also checked for a text that
    // the command has emptied.
    w.run(entry == u"keys Ctrl+Del" ? entry : u"item N22"_s);
    // Closing still asks; the answer Cancel keeps the window.
    w.dialogs.answer(Answer::Cancel);
    QVERIFY(!w.form.close());
    const auto questions = w.dialogs.prompts(ScriptedDialogs::Type::Question);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].text, kSaveChanges);
}

void tst_CaretCommands::deleteAll()
{
    Window w;
    Editor *e = w.editor();
    setText(*e, u"あいう\r\nえお"_s);
    // Bold and centring are given to the whole text first, so that formatting left over after the
    // deletion would show.
    e->selectAll();
    e->setSelStyle(FontStyle::Bold);
    e->setParaAlignment(ParaAlignment::Center);
    QCOMPARE(w.panel(3), u"変更あり"_s);
    w.run(u"item N24"_s);
    QCOMPARE(e->text(), QString());
    // What is typed next starts afresh.
    QCOMPARE(e->selStyle(), FontStyles());
    QCOMPARE(e->paraAlignment(), ParaAlignment::Left);
    // Deleting everything with N24 leaves an unmodified document, unlike deleteSelection, where
    // the emptied text counts as changed.
    QVERIFY(!e->modified());
    QCOMPARE(w.panel(3), u"変更なし"_s);

    w.run(u"item EditUndoItem"_s);
    QCOMPARE(e->text(), u"あいう\r\nえお"_s);
    QVERIFY(e->modified());
    QCOMPARE(w.panel(3), u"変更あり"_s);

    w.run(u"item N24"_s);
    // The deletion after the undo clears the changed state again, so the window closes without a
    // dialog.
    QVERIFY(w.form.close());
    QCOMPARE(w.dialogs.prompts().size(), 0);
}

void tst_CaretCommands::selectAll()
{
    Window w;
    Editor *e = w.editor();
    setText(*e, u"あい\r\nう"_s);
    e->setSelStart(2);
    w.run(u"item PopupSelectAllItem"_s);
    QCOMPARE(e->selStart(), 0);
    // 4 units for あい, 2 for the break and 2 for う make 8.
    QCOMPARE(e->selLength(), 8);
}

void tst_CaretCommands::dateAndTime_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    const QLocale japan(QLocale::Japanese, QLocale::Japan);
    QTest::newRow("date, slash") << u"item N29"_s << japan << u"あ01/03/05 う"_s;
    // The locale gives just the separator: year, month and day keep their order with German
    // settings too. The blank after the date belongs to the inserted text.
    QTest::newRow("date, dot") << u"item N29"_s << QLocale(QLocale::German, QLocale::Germany)
                               << u"あ01.03.05 う"_s;
    QTest::newRow("time, colon") << u"item N30"_s << japan << u"あ09:07 う"_s;
    QTest::newRow("time, dot") << u"item N30"_s << QLocale(QLocale::Finnish, QLocale::Finland)
                               << u"あ09.07 う"_s;
}

void tst_CaretCommands::dateAndTime()
{
    QFETCH(QString, entry);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    // One-digit month, day, hour and minute show the padding with zeros, and 59 seconds show that
    // the time is cut, not rounded up to 09:08.
    clock::setFixed(QDateTime(QDate(2001, 3, 5), QTime(9, 7, 59)));
    Window w;
    Editor *e = w.editor();
    setText(*e, u"あいう"_s);
    // Selects い, which the insertion has to replace.
    e->select(2, 2);
    w.run(entry);
    QCOMPARE(e->text(), text);
}

QTEST_MAIN(tst_CaretCommands)
#include "tst_caretcommands.moc"
