// Find and replace in the window: the search word taken over from the find and replace
// dialogs, F3, F4 and replace all on the editor's text, the dialogs' own buttons, and the
// dialogs themselves (modeless, kept while closed, 255 bytes a word, named controls).
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"
#include "search/findreplace.h"
#include "search/searchdialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace tovi;
using namespace Qt::StringLiterals;

// Lets the flags be a column type in the data tables. The macro specializes a Qt template, so it
// has to stand outside any namespace.
Q_DECLARE_METATYPE(tovi::FindOptions)

namespace {

// An empty flag set: case is ignored and parts of words match.
const FindOptions kNone;
const FindOptions kCase(FindOption::MatchCase);
const FindOptions kWhole(FindOption::WholeWord);

struct Window {
    // Has to be built before the form that refers to it and destroyed after it, which the order of
    // the members ensures.
    ScriptedDialogs dialogs;
    TMainForm form{dialogs};
    Window()
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
    }
    Editor *editor() const { return form.editor(); }
    SearchDialog *dialog(const QString &name) const { return form.findChild<SearchDialog *>(name); }
    SearchDialog *findDialog() const { return dialog(u"FindDialog1"_s); }
    SearchDialog *replaceDialog() const { return dialog(u"ReplaceDialog1"_s); }
    // Start and length count bytes, not characters: 猫 is two, a half-width ｱ one and a paragraph
    // break two, for \r and \n. Offsets expected in the tables use the same measure.
    void write(const QString &text, int selStart = 0, int selLength = 0) const
    {
        editor()->clearAll();
        editor()->setSelText(text);
        editor()->select(selStart, selLength);
    }
    // A menu item as the user picks it (or its key).
    void pick(const QString &item, int times = 1) const
    {
        // Looked up by object name below the form. If the item is missing, the check ends this
        // helper and marks the test as failed, but the test itself runs on.
        QAction *action = form.findChild<QAction *>(item);
        QVERIFY2(action, qPrintable(item));
        for (int i = 0; i < times; ++i)
            action->trigger();
    }
    void click(QWidget *dialog, const QString &button) const
    {
        auto *b = dialog->findChild<QPushButton *>(button);
        QVERIFY2(b, qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Fills a dialog as the user does: the words typed, the boxes ticked by clicks.
    void fill(SearchDialog *dialog, const QString &word, FindOptions options,
              const std::optional<QString> &replacement = std::nullopt) const
    {
        // The text is set whole, replacing what an earlier fill left. Nothing reaches the search
        // until a button is clicked.
        dialog->findChild<QLineEdit *>(u"FindText"_s)->setText(word);
        // Without a replacement the field is not touched, which also lets this work on the find
        // dialog.
        if (replacement) dialog->findChild<QLineEdit *>(u"ReplaceText"_s)->setText(*replacement);
        // Only these two boxes are brought to the wanted state; the dialog's other options stay as
        // they are.
        for (auto [name, option] : {std::pair{u"MatchCase"_s, FindOption::MatchCase},
                                    std::pair{u"WholeWord"_s, FindOption::WholeWord}}) {
            auto *box = dialog->findChild<QCheckBox *>(name);
            // On the tick mark: the box is wider than its caption.
            if (box->isChecked() != bool(options & option))
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
    }
    // The word and options taken over by the replace dialog's find-next, which closes it and
    // selects the first occurrence from the caret.
    void takeOverFromReplaceDialog(const QString &word, FindOptions options, const QString &replacement) const
    {
        // The search starts from the editor's present selection and changes it, so a test that
        // needs a certain selection must set it after this call.
        pick(u"Replace1"_s);
        fill(replaceDialog(), word, options, replacement);
        click(replaceDialog(), u"FindNextButton"_s);
    }
};

// A macro rather than a function, because a failing QCOMPARE returns from the function it stands
// in: here that is the test, with its own line reported. The do-while makes it one statement.
#define QCOMPARE_SELECTION(w, start, length)                                                                 \
    do {                                                                                                     \
        QCOMPARE((w).editor()->selStart(), start);                                                           \
        QCOMPARE((w).editor()->selLength(), length);                                                         \
    } while (false)

} // namespace

class tst_FindReplace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        installJapaneseFontSubstitutes();
        QApplication::setApplicationDisplayName(u"tovi"_s);
    }
    // A new, empty settings folder for each test and data row, so options ticked in one do not
    // show up ticked in the next window.
    void init()
    {
        m_dir.emplace();
        Settings::setStorageFolder(m_dir->path());
    }
    void cleanup()
    {
        // Done before the directory goes, so the settings no longer point at a deleted folder.
        Settings::setStorageFolder({});
        m_dir.reset();
    }

    void findNext_data();
    void findNext();
    void replaceMarked_data();
    void replaceMarked();
    void replacementComesFromTheReplaceDialog_data();
    void replacementComesFromTheReplaceDialog();
    void replaceAll_data();
    void replaceAll();
    void replaceDialogButtons_data();
    void replaceDialogButtons();
    void searchStateOutlivesTheDocument();
    void dialogsAreModelessAndKeptWhileClosed_data();
    void dialogsAreModelessAndKeptWhileClosed();
    void dialogControls_data();
    void dialogControls();
    void wordsHoldAtMost255Bytes_data();
    void wordsHoldAtMost255Bytes();

private:
    std::optional<QTemporaryDir> m_dir;
};

// The find dialog's find-next hands over and finds; F3 then goes on.
void tst_FindReplace::findNext_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<FindOptions>("options");
    QTest::addColumn<int>("selStart"); // before the dialog's find-next
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("presses"); // of F3 after it
    QTest::addColumn<int>("foundStart");
    QTest::addColumn<int>("foundLength");
    QTest::addColumn<bool>("found");

    QTest::newRow("abc with match case off finds ABC")
        << u"xx ABC abc"_s << u"abc"_s << kNone << 0 << 0 << 0 << 3 << 3 << true;
    // Each full-width letter is two bytes, so the three letters found give a length of 6.
    QTest::newRow("full-width letters ignore case too")
        << u"ａｂｃ ＡＢＣ"_s << u"ＡＢＣ"_s << kNone << 0 << 0 << 0 << 0 << 6 << true;
    QTest::newRow("match case skips ABC")
        << u"xx ABC abc"_s << u"abc"_s << kCase << 0 << 0 << 0 << 7 << 3 << true;
    QTest::newRow("F3 goes on to the next")
        << u"xx ABC abc"_s << u"abc"_s << kNone << 0 << 0 << 1 << 7 << 3 << true;
    QTest::newRow("word at position 0 from the caret at 0")
        << u"abcdef"_s << u"abc"_s << kNone << 0 << 0 << 0 << 0 << 3 << true;
    QTest::newRow("word ending with the text's last character")
        << u"xyz abc"_s << u"abc"_s << kNone << 0 << 0 << 0 << 4 << 3 << true;
    QTest::newRow("a one-character text is found")
        << u"a"_s << u"a"_s << kNone << 0 << 0 << 0 << 0 << 1 << true;
    // The dialog finds the word at 0, the first F3 finds it at 4, and the second finds none: the
    // selection is dropped and the caret stays at 7, behind the last match.
    QTest::newRow("after the last occurrence: no selection, caret behind it, no wrap")
        << u"abc abc x"_s << u"abc"_s << kNone << 0 << 0 << 2 << 7 << 0 << false;
    // One press more than needed to run out: a failed search repeated leaves the caret where it
    // was and does not start over at the top.
    QTest::newRow("F3 at the end stays there")
        << u"abc abc"_s << u"abc"_s << kNone << 0 << 0 << 3 << 7 << 0 << false;
    // The selection covers 2 to 5. The abc at 4 begins before its end and is passed over, so the
    // next one is at 8.
    QTest::newRow("search starts at the selection's end")
        << u"abc abc abc"_s << u"abc"_s << kNone << 2 << 3 << 0 << 8 << 3 << true;
    QTest::newRow("nothing found drops the selection at its end")
        << u"abc def"_s << u"xyz"_s << kNone << 1 << 2 << 0 << 3 << 0 << false;
    // An empty word counts as not found, and the selection 1 to 2 is dropped to a caret at 2 just
    // as for a word that is not there.
    QTest::newRow("empty word finds nothing")
        << u"abc"_s << QString() << kNone << 1 << 1 << 0 << 2 << 0 << false;
    // Three two-byte characters stand before 猫, so it starts at byte 6 and is 2 long.
    QTest::newRow("double-byte word in bytes")
        << u"吾輩は猫である。猫"_s << u"猫"_s << kNone << 0 << 0 << 0 << 6 << 2 << true;
    QTest::newRow("double-byte word, the next one ends the text")
        << u"吾輩は猫である。猫"_s << u"猫"_s << kNone << 0 << 0 << 1 << 16 << 2 << true;
    // The caret at 1 is inside the first ｱｲｳ, so that one is passed. The second begins after three
    // single bytes and the two of 猫, at 5.
    QTest::newRow("half-width katakana count one byte")
        << u"ｱｲｳ猫ｱｲｳ"_s << u"ｱｲｳ"_s << kNone << 1 << 0 << 0 << 5 << 3 << true;
    // あ takes two bytes and the break two more, so the second paragraph starts at 4.
    QTest::newRow("after a paragraph break")
        << u"あ\r\nいう"_s << u"いう"_s << kNone << 0 << 0 << 0 << 4 << 4 << true;
    QTest::newRow("whole word skips a part of a word")
        << u"cats cat"_s << u"cat"_s << kWhole << 0 << 0 << 0 << 5 << 3 << true;
    // Far from the caret the search takes the rest of the text at once.
    QTest::newRow("far behind a long text")
        << u"あ"_s.repeated(40000) + u" abc"_s << u"ABC"_s << kNone << 0 << 0 << 0 << 80001 << 3 << true;
    // The x's end at 40000, then come a blank, cats and another blank, which puts cat at 40006.
    // The part match at 40001 has to be rejected and the search carried on.
    QTest::newRow("far behind, whole word")
        << u"x"_s.repeated(40000) + u" cats cat"_s << u"cat"_s << kWhole << 0 << 0 << 0 << 40006 << 3 << true;
    // The only candidate is part of cats. After its rejection nothing is left, and the caret stays
    // at 0 however far the search has read.
    QTest::newRow("far behind, nothing")
        << u"x"_s.repeated(40000) + u" cats"_s << u"cat"_s << kWhole << 0 << 0 << 0 << 0 << 0 << false;
    QTest::newRow("whole word, none left")
        << u"cats cat"_s << u"cat"_s << kWhole << 0 << 0 << 1 << 8 << 0 << false;
}

void tst_FindReplace::findNext()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(FindOptions, options);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(int, presses);
    QFETCH(int, foundStart);
    QFETCH(int, foundLength);
    QFETCH(bool, found);

    Window w;
    // Set before the dialog is opened, since its find-next starts at the end of this selection.
    w.write(text, selStart, selLength);
    w.pick(u"Find2"_s);
    QVERIFY(w.findDialog()->isVisible());
    w.fill(w.findDialog(), word, options);
    w.click(w.findDialog(), u"FindNextButton"_s);
    // Find-next closes the dialog, so the F3 presses that follow run without it, on the word it
    // handed over.
    QVERIFY(!w.findDialog()->isVisible());
    w.pick(u"FindNext1"_s, presses);

    QCOMPARE_SELECTION(w, foundStart, foundLength);
    QCOMPARE(w.form.search()->SearchFound, found);
    QCOMPARE(w.form.search()->SearchText, word);
    QCOMPARE(w.form.search()->SearchOptions, options);
    // Searching must not change a character, whether or not the word was found.
    QCOMPARE(w.editor()->text(), text);
}

// F4 after the replace dialog's find-next selected the first occurrence, or after a
// selection of the test's own.
void tst_FindReplace::replaceMarked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<FindOptions>("options");
    QTest::addColumn<QString>("replacement");
    // A start of 0 or more is selected after the dialog's find-next and so overrides its match;
    // the length is ignored for −1.
    QTest::addColumn<int>("selStart"); // −1: keep what the dialog selected
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("resultStart");
    QTest::addColumn<int>("resultLength");

    // Find ignores case and stops at ABC, but F4 replaces only a selection equal to the word. So
    // ABC stays, and the next match, at 4, is selected.
    QTest::newRow("ABC differs from abc: left, and the next selected")
        << u"ABC abc"_s << u"abc"_s << kNone << u"X"_s << -1 << 0 << 1 << u"ABC abc"_s << 4 << 3;
    // The first press only moves on from ABC to abc, the second replaces it. The caret ends at 5,
    // behind the X.
    QTest::newRow("then abc is replaced and nothing follows")
        << u"ABC abc"_s << u"abc"_s << kNone << u"X"_s << -1 << 0 << 2 << u"ABC X"_s << 5 << 0;
    // xyz is not the word and stays. The search goes on from its end at 7 and finds the abc at 8,
    // not the one before the selection.
    QTest::newRow("a foreign selection only moves on")
        << u"abc xyz abc"_s << u"abc"_s << kNone << u"X"_s << 4 << 3 << 1 << u"abc xyz abc"_s << 8 << 3;
    // The selection ends at 2, inside the first abc, so the search goes on from there and the
    // whole word next found is the one at 4.
    QTest::newRow("part of the word selected is no match")
        << u"abc abc"_s << u"abc"_s << kNone << u"X"_s << 0 << 2 << 1 << u"abc abc"_s << 4 << 3;
    QTest::newRow("double-byte: replaced, the next selected in bytes")
        << u"猫と猫"_s << u"猫"_s << kNone << u"犬"_s << -1 << 0 << 1 << u"犬と猫"_s << 4 << 2;
    // The next search starts behind the inserted text: xyzw takes 0 to 4, so the second ab has
    // moved from 3 to 5.
    QTest::newRow("a longer replacement moves the next find")
        << u"ab ab"_s << u"ab"_s << kNone << u"xyzw"_s << -1 << 0 << 1 << u"xyzw ab"_s << 5 << 2;
    // With the first a gone the text is one byte shorter, so the last a is at 3 instead of 4.
    QTest::newRow("an empty replacement deletes")
        << u"a-b-a"_s << u"a"_s << kNone << QString() << -1 << 0 << 1 << u"-b-a"_s << 3 << 1;
    QTest::newRow("the word ending the text is replaced")
        << u"猫と猫"_s << u"猫"_s << kNone << u"犬"_s << -1 << 0 << 2 << u"犬と犬"_s << 6 << 0;
    // Not even a selection of the whole text is replaced for an empty word; it is just dropped to
    // its end, at 3.
    QTest::newRow("empty word replaces nothing")
        << u"abc"_s << QString() << kNone << u"X"_s << 0 << 3 << 1 << u"abc"_s << 3 << 0;
}

void tst_FindReplace::replaceMarked()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(FindOptions, options);
    QFETCH(QString, replacement);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(int, presses);
    QFETCH(QString, result);
    QFETCH(int, resultStart);
    QFETCH(int, resultLength);

    Window w;
    w.write(text);
    w.takeOverFromReplaceDialog(word, options, replacement);
    QVERIFY(!w.replaceDialog()->isVisible());
    // Has to come after the dialog's find-next, which would otherwise search on from this
    // selection and replace it with its own.
    if (selStart >= 0) w.editor()->select(selStart, selLength);
    w.pick(u"RepMark2"_s, presses);

    QCOMPARE(w.editor()->text(), result);
    QCOMPARE_SELECTION(w, resultStart, resultLength);
}

// The word set in the find dialog; F4 takes the replace dialog's replacement as it was left.
void tst_FindReplace::replacementComesFromTheReplaceDialog_data()
{
    // An optional, to keep a dialog that was never opened apart from one left with an empty
    // replacement.
    QTest::addColumn<std::optional<QString>>("typedInReplaceDialog");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caret");

    // The first press deletes the 猫 at 0 and selects the next, now at 2; the second deletes that
    // too, leaving the caret at 2 between the two と.
    QTest::newRow("replace dialog never used: F4 deletes") << std::optional<QString>() << u"とと"_s << 2;
    // Both words are as long as before, so the second 犬 lies at 4 to 6 and the caret ends behind
    // it.
    QTest::newRow("replace dialog closed with a replacement")
        << std::optional<QString>(u"犬"_s) << u"犬と犬と"_s << 6;
}

void tst_FindReplace::replacementComesFromTheReplaceDialog()
{
    QFETCH(std::optional<QString>, typedInReplaceDialog);
    QFETCH(QString, result);
    QFETCH(int, caret);

    Window w;
    w.write(u"猫と猫と"_s);
    if (typedInReplaceDialog) {
        w.pick(u"Replace1"_s);
        // The word ほか is a decoy: cancelled, it must not become the search word, while the
        // replacement typed beside it must still be used.
        w.fill(w.replaceDialog(), u"ほか"_s, kNone, *typedInReplaceDialog);
        w.click(w.replaceDialog(), u"CancelButton"_s);
        QVERIFY(!w.replaceDialog()->isVisible());
    }
    w.pick(u"Find2"_s);
    w.fill(w.findDialog(), u"猫"_s, kNone);
    w.click(w.findDialog(), u"FindNextButton"_s);
    // Makes sure the first 猫 is selected before F4, so the two presses below meet exactly the two
    // matches.
    QCOMPARE_SELECTION(w, 0, 2);
    w.pick(u"RepMark2"_s, 2);

    QCOMPARE(w.editor()->text(), result);
    QCOMPARE_SELECTION(w, caret, 0);
}

void tst_FindReplace::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<FindOptions>("options");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caret");

    // The search stops at ABC and Abc as well but leaves them, since they are not equal to the
    // word. It steps over the last one too, so the caret ends at 11, the end of the text.
    QTest::newRow("match case off: only the exact abc")
        << u"abc ABC abc Abc"_s << u"abc"_s << kNone << u"x"_s << 0 << 0 << u"x ABC x Abc"_s << 11;
    // With match case on, ABC is not a match at all, so the caret stays at 1 behind the only
    // replacement. Compare the row above, where it moves on.
    QTest::newRow("match case on skips ABC")
        << u"abc ABC"_s << u"abc"_s << kCase << u"x"_s << 0 << 0 << u"x ABC"_s << 1;
    // The search goes on behind each inserted aa and never looks inside it, otherwise every
    // replacement would offer new matches without end.
    QTest::newRow("a by aa ends") << u"aaa"_s << u"a"_s << kNone << u"aa"_s << 0 << 0 << u"aaaaaa"_s << 6;
    QTest::newRow("from the middle: earlier ones stay")
        << u"abc abc abc"_s << u"abc"_s << kNone << u"x"_s << 4 << 0 << u"abc x x"_s << 7;
    // A search alone would start at the selection's end, at 7, and miss this match. It is replaced
    // because it is already selected and equal to the word.
    QTest::newRow("a selected word is replaced first")
        << u"abc abc abc"_s << u"abc"_s << kNone << u"x"_s << 4 << 3 << u"abc x x"_s << 7;
    // The new text has eight two-byte characters, and the caret ends at its end, 16.
    QTest::newRow("double-byte, the last one ends the text")
        << u"猫と猫と猫"_s << u"猫"_s << kNone << u"ねこ"_s << 0 << 0 << u"ねことねことねこ"_s << 16;
    // 犬 at 0 to 2, the break at 2 to 4 and 犬 at 4 to 6: the pass goes on over a paragraph break.
    QTest::newRow("across paragraphs")
        << u"猫\r\n猫"_s << u"猫"_s << kNone << u"犬"_s << 0 << 0 << u"犬\r\n犬"_s << 6;
    QTest::newRow("whole word") << u"cat cats cat"_s << u"cat"_s << kWhole << u"dog"_s << 0 << 0
                                << u"dog cats dog"_s << 12;
    QTest::newRow("delete every one") << u"a-a-a"_s << u"a"_s << kNone << QString() << 0 << 0 << u"--"_s << 2;
    // The failed search leaves the caret where it was, at 1.
    QTest::newRow("none there: one pass, caret kept")
        << u"abc"_s << u"xyz"_s << kNone << u"x"_s << 1 << 0 << u"abc"_s << 1;
    // The selection 1 to 2 is not replaced, only dropped to its end.
    QTest::newRow("empty word: one pass")
        << u"abc"_s << QString() << kNone << u"x"_s << 1 << 1 << u"abc"_s << 2;
}

void tst_FindReplace::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(FindOptions, options);
    QFETCH(QString, replacement);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, result);
    QFETCH(int, caret);

    Window w;
    w.write(text);
    w.takeOverFromReplaceDialog(word, options, replacement);
    // The dialog's find-next in the step before has selected a match of its own, so the row's
    // selection is set again here.
    w.editor()->select(selStart, selLength);
    w.pick(u"RepAll1"_s);

    QCOMPARE(w.editor()->text(), result);
    QCOMPARE_SELECTION(w, caret, 0);
    // The pass runs until a search fails, so the flag is false afterwards even when something was
    // replaced.
    QCOMPARE(w.form.search()->SearchFound, false);
    // All of it is one undo step.
    if (result != text) {
        // Only for rows that changed the text: the others have no replacement to take back, and an
        // undo there could reach what was done earlier.
        w.pick(u"EditUndoItem"_s);
        QCOMPARE(w.editor()->text(), text);
    }
}

// 置換 and すべて置換 take over the dialog's words and options, do what F4 and replace all do,
// and leave the dialog open.
void tst_FindReplace::replaceDialogButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<FindOptions>("options");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("resultStart");
    QTest::addColumn<int>("resultLength");

    // The selected 猫 equals the word and is replaced; the next one, behind a blank, is at 3.
    QTest::newRow("置換 replaces the selected word and selects the next")
        << u"ReplaceButton"_s << u"猫 猫"_s << kNone << 0 << 2 << u"犬 猫"_s << 3 << 2;
    // Without a selection there is nothing to replace yet, so the first press only finds.
    QTest::newRow("置換 with nothing selected selects the first")
        << u"ReplaceButton"_s << u"猫 猫"_s << kNone << 0 << 0 << u"猫 猫"_s << 0 << 2;
    // The text stays as it is for the same reason; what the row adds is the check that the
    // dialog's match case reaches the search.
    QTest::newRow("置換 takes over match case")
        << u"ReplaceButton"_s << u"ab AB ab"_s << kCase << 0 << 0 << u"ab AB ab"_s << 0 << 2;
    // The caret at 2 is behind the first 猫, which stays. The result is 2+1+2+1+2 bytes long, and
    // the caret ends at 8.
    QTest::newRow("すべて置換 from the caret on")
        << u"ReplaceAllButton"_s << u"猫 猫 猫"_s << kNone << 2 << 0 << u"猫 犬 犬"_s << 8 << 0;
    QTest::newRow("すべて置換 with match case leaves AB")
        << u"ReplaceAllButton"_s << u"ab AB ab"_s << kCase << 0 << 0 << u"犬 AB 犬"_s << 8 << 0;
}

void tst_FindReplace::replaceDialogButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(FindOptions, options);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, result);
    QFETCH(int, resultStart);
    QFETCH(int, resultLength);

    Window w;
    w.write(text, selStart, selLength);
    w.pick(u"Replace1"_s);
    // The table has no column for the word: rows whose text begins with a search for ab, the
    // others for 猫.
    const QString word = text.startsWith(u'a') ? u"ab"_s : u"猫"_s;
    w.fill(w.replaceDialog(), word, options, u"犬"_s);
    w.click(w.replaceDialog(), button);

    QCOMPARE(w.editor()->text(), result);
    QCOMPARE_SELECTION(w, resultStart, resultLength);
    // Unlike find-next, these two buttons leave the dialog open for the next replacement.
    QVERIFY(w.replaceDialog()->isVisible());
    QCOMPARE(w.form.search()->SearchText, word);
    QCOMPARE(w.form.search()->SearchOptions, options);
}

// The word goes on working in the next document; at start there is none.
void tst_FindReplace::searchStateOutlivesTheDocument()
{
    Window w;
    QCOMPARE(w.form.search()->SearchText, QString());
    // F3 before a word was ever set has to be harmless, with the caret of the empty text still at
    // 0.
    w.pick(u"FindNext1"_s); // no word yet: nothing found, nothing changed
    QCOMPARE_SELECTION(w, 0, 0);

    w.write(u"猫と猫"_s);
    w.pick(u"Find2"_s);
    w.fill(w.findDialog(), u"猫"_s, kCase);
    w.click(w.findDialog(), u"FindNextButton"_s);
    // Queued beforehand, because the question comes up while the menu item is being triggered and
    // the test cannot act in between.
    w.dialogs.answer(Answer::Yes); // "discard the text?" of New
    w.pick(u"FileNewItem"_s);
    QCOMPARE(w.editor()->text(), QString());
    w.write(u"ねこと猫"_s);
    w.pick(u"FindNext1"_s);
    // No dialog was opened for the new text. ねこと takes six bytes, so 猫 is found at 6 with the word
    // from before.
    QCOMPARE_SELECTION(w, 6, 2);
    QCOMPARE(w.form.search()->SearchOptions, kCase);
}

void tst_FindReplace::dialogsAreModelessAndKeptWhileClosed_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("item");
    QTest::newRow("find dialog") << u"FindDialog1"_s << u"Find2"_s;
    QTest::newRow("replace dialog") << u"ReplaceDialog1"_s << u"Replace1"_s;
}

void tst_FindReplace::dialogsAreModelessAndKeptWhileClosed()
{
    QFETCH(QString, dialog);
    QFETCH(QString, item);

    Window w;
    SearchDialog *d = w.dialog(dialog);
    // The dialog exists, hidden, before its menu item was ever picked.
    QVERIFY(d);
    QVERIFY(!d->isVisible());
    w.pick(item);
    QVERIFY(d->isVisible());
    QVERIFY(!d->isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Typing in the editor goes on while it is open.
    w.write(u"本文"_s);
    QCOMPARE(w.editor()->text(), u"本文"_s);

    // Only the replace dialog has a replacement field; for the find dialog the fill leaves it out
    // and an empty text is expected.
    const bool replacing = d->kind() == SearchDialog::Kind::Replace;
    w.fill(d, u"語"_s, kWhole | kCase, replacing ? std::optional(u"言葉"_s) : std::nullopt);
    d->move(321, 234);
    // Read back rather than taken from the numbers above, since the window system may put the
    // window elsewhere.
    const QPoint place = d->pos();
    w.pick(item); // open already: stays, in front
    QVERIFY(d->isVisible());
    QCOMPARE(d->pos(), place);
    w.click(d, u"CancelButton"_s);
    QVERIFY(!d->isVisible());
    w.pick(item);
    QVERIFY(d->isVisible());
    // Closing only hides the dialog, so the place, the words and the options are all as they were
    // left.
    QCOMPARE(d->pos(), place);
    QCOMPARE(d->findText(), u"語"_s);
    QCOMPARE(d->options(), kWhole | kCase);
    QCOMPARE(d->replaceText(), replacing ? u"言葉"_s : QString());
    // Cancel hands nothing over.
    QCOMPARE(w.form.search()->SearchText, QString());
}

void tst_FindReplace::dialogControls_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("named"); // objectName=accessible name, every control

    // The controls both dialogs share beyond those listed in each row; the lists are joined
    // because the test expects the full set.
    const QStringList options{u"Pattern=正規表現"_s, u"WidthBlind=全角と半角を区別しない"_s,
                              u"KanaBlind=ひらがなとカタカナを区別しない"_s, u"WrapAround=末尾まで来たら先頭から"_s,
                              u"InSelection=選択範囲のみ"_s, u"HighlightAllButton=すべて強調"_s};
    QTest::newRow("find dialog") << u"FindDialog1"_s << u"検索"_s
                                 << QStringList{u"FindText=検索する文字列"_s, u"WholeWord=単語単位で探す"_s,
                                                u"MatchCase=大文字と小文字を区別する"_s,
                                                u"FindNextButton=次を検索"_s, u"CancelButton=キャンセル"_s} + options;
    QTest::newRow("replace dialog")
        << u"ReplaceDialog1"_s << u"置換"_s
        << QStringList{u"FindText=検索する文字列"_s,     u"ReplaceText=置換後の文字列"_s,
                       u"WholeWord=単語単位で探す"_s,    u"MatchCase=大文字と小文字を区別する"_s,
                       u"FindNextButton=次を検索"_s,     u"ReplaceButton=置換"_s,
                       u"ReplaceAllButton=すべて置換"_s, u"CancelButton=キャンセル"_s} + options;
}

void tst_FindReplace::dialogControls()
{
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    QFETCH(QStringList, named);

    Window w;
    SearchDialog *d = w.dialog(dialog);
    // Shown directly, without the menu item, because a child widget reports itself visible only
    // while its window is.
    d->show();
    QCOMPARE(d->windowTitle(), title);
    QStringList found;
    for (QWidget *c : d->findChildren<QWidget *>()) {
        // Check boxes, push buttons and radio buttons are all QAbstractButtons, so a control added
        // to a dialog without an entry in the table makes the test fail.
        if (!qobject_cast<QAbstractButton *>(c) && !qobject_cast<QLineEdit *>(c)) continue;
        QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        found << c->objectName() + u'=' + c->accessibleName();
    }
    // No direction to choose: the search runs toward the end.
    QVERIFY(d->findChildren<QRadioButton *>().isEmpty());
    // Child widgets come in the order of their creation, which is of no interest here, so both
    // lists are sorted before they are compared.
    found.sort();
    named.sort();
    QCOMPARE(found, named);
}

void tst_FindReplace::wordsHoldAtMost255Bytes_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");

    QTest::newRow("255 ASCII kept") << u"FindText"_s << u"a"_s.repeated(255) << u"a"_s.repeated(255);
    QTest::newRow("256 ASCII lose one") << u"FindText"_s << u"b"_s.repeated(256) << u"b"_s.repeated(255);
    // 127 kana are 254 bytes. One more would make 256, so the last free byte stays unused rather
    // than taking half a character.
    QTest::newRow("200 kana keep 127") << u"FindText"_s << u"あ"_s.repeated(200) << u"あ"_s.repeated(127);
    // The single-byte a shifts the sum: 1 + 127 × 2 is exactly 255, so here as many kana fit and
    // no byte is left over.
    QTest::newRow("one byte, then 127 kana fill 255")
        << u"ReplaceText"_s << u"a"_s + u"あ"_s.repeated(200) << u"a"_s + u"あ"_s.repeated(127);
    QTest::newRow("half-width katakana count one")
        << u"ReplaceText"_s << u"ｱ"_s.repeated(300) << u"ｱ"_s.repeated(255);
    // 126 kana fill 252 bytes. The first U+20B9F still fits and the second does not, and it has to
    // go as a whole: it is two UTF-16 units, and keeping one would leave a broken character.
    QTest::newRow("no half of a surrogate pair")
        << u"FindText"_s << u"あ"_s.repeated(126) + u"\U00020B9F\U00020B9F"_s
        << u"あ"_s.repeated(126) + u"\U00020B9F"_s;
}

void tst_FindReplace::wordsHoldAtMost255Bytes()
{
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);

    Window w;
    w.pick(u"Replace1"_s);
    auto *edit = w.replaceDialog()->findChild<QLineEdit *>(field);
    // Goes in at the cursor like a paste, so the limit has to hold for a long text arriving at
    // once and not only for single keys.
    edit->insert(pasted);
    QCOMPARE(edit->text(), kept);
    if (field == u"FindText") {
        w.click(w.replaceDialog(), u"FindNextButton"_s);
        // The word handed to the search is the shortened one, although the empty document gives it
        // nothing to find.
        QCOMPARE(w.form.search()->SearchText, kept);
    }
}

QTEST_MAIN(tst_FindReplace)
#include "tst_findreplace.moc"
