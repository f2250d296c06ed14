// The find options beyond match case and whole word, in the window: patterns, width- and
// kana-blind matching, wrap-around and the selection alone with F3, F4 and replace all; the
// count in the status line, すべて強調's marks, a bad pattern said in the dialog, and the
// options kept across runs. With every option off the given find is untouched (its own tests).
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "richtext/editor.h"
#include "richtext/manuscript.h"
#include "scripteddialogs.h"
#include "search/findreplace.h"
#include "search/foldersearchdialog.h"
#include "search/searchdialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <optional>

using namespace tovi;
using namespace Qt::StringLiterals;

namespace {

// Each test, and each data row, builds its own window, so no text, selection or search state
// passes from one to the next except through the settings folder.
struct Window {
    // Declared before the form, which is given a reference to it: members are built in this order
    // and destroyed in reverse, so the dialogs outlive the form.
    ScriptedDialogs dialogs;
    TMainForm form{dialogs};
    Window()
    {
        form.show();
        // Clicks and focus need a window that is really on the screen. A timeout only warns, and
        // the test goes on to fail at its own checks if it matters.
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
    }
    Editor *editor() const { return form.editor(); }
    FindReplace *search() const { return form.search(); }
    SearchDialog *dialog(const QString &name) const { return form.findChild<SearchDialog *>(name); }
    // The text, and a selection in document positions.
    void write(const QString &text, int anchor = 0, int position = 0) const
    {
        // The old text goes first, so that the inserted text is the whole document and positions
        // count from its start.
        editor()->clearAll();
        editor()->setSelText(text);
        select(anchor, position);
    }
    // The caret ends at position and the other end stays at anchor. Both count UTF-16 units, and a
    // paragraph break counts as one; equal values give a plain caret.
    void select(int anchor, int position) const
    {
        QTextCursor c(editor()->document());
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        editor()->setTextCursor(c);
    }
    // Qt gives a paragraph break inside a selection as U+2029, not as a newline, which the
    // expected texts have to follow.
    QString selected() const { return editor()->textCursor().selectedText(); }
    int selectionStart() const { return editor()->textCursor().selectionStart(); }
    // With times 0 the item is only looked up, which lets a row ask for no key press at all. A
    // failed check here leaves this helper, not the calling test, though the test is still marked
    // as failed.
    void pick(const QString &item, int times = 1) const
    {
        QAction *action = form.findChild<QAction *>(item);
        QVERIFY2(action, qPrintable(item));
        for (int i = 0; i < times; ++i) action->trigger();
    }
    void click(QWidget *d, const QString &button) const
    {
        auto *b = d->findChild<QPushButton *>(button);
        QVERIFY2(b, qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A dialog filled as the user does: the words typed, the boxes named in `ticked` ticked by
    // clicks and the others cleared.
    void fill(SearchDialog *d, const QString &word, const QStringList &ticked,
              const std::optional<QString> &replacement = std::nullopt) const
    {
        // Typing the word does not start a search; that takes one of the dialog's buttons or a
        // menu item afterwards.
        d->findChild<QLineEdit *>(u"FindText"_s)->setText(word);
        if (replacement) d->findChild<QLineEdit *>(u"ReplaceText"_s)->setText(*replacement);
        // All seven boxes are gone through, not just the ticked ones, so a second fill of the same
        // dialog undoes what the first one left.
        for (const QString &name : {u"MatchCase"_s, u"WholeWord"_s, u"Pattern"_s, u"WidthBlind"_s, u"KanaBlind"_s,
                                    u"WrapAround"_s, u"InSelection"_s}) {
            auto *box = d->findChild<QCheckBox *>(name);
            // A click toggles, so it is sent only where the state differs. It lands near the left
            // edge because a check box ignores clicks beside its mark and caption.
            if (box->isChecked() != ticked.contains(name))
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
    }
    // The text and selection have to be written before this call, since the search starts from
    // where they stand when the button is clicked.
    void findWith(const QString &word, const QStringList &ticked) const
    {
        pick(u"Find2"_s);
        fill(dialog(u"FindDialog1"_s), word, ticked);
        click(dialog(u"FindDialog1"_s), u"FindNextButton"_s);
    }
};

} // namespace

class tst_FindOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        installJapaneseFontSubstitutes();
        QApplication::setApplicationDisplayName(u"tovi"_s);
    }
    // Runs before each test function and each data row, ahead of the Window the test creates, so
    // that window starts with no options saved by an earlier one.
    void init()
    {
        m_dir.emplace();
        Settings::setStorageFolder(m_dir->path());
    }
    void cleanup()
    {
        // The storage folder is let go before the directory it points to is deleted.
        Settings::setStorageFolder({});
        m_dir.reset();
    }

    void stepping_data();
    void stepping();
    void replacing_data();
    void replacing();
    void replaceAllIsOneStep();
    void replacingInTheSelection();
    void highlightAll();
    void badPatternIsSaid();
    void optionsAreKept();
    void folderSearchOpensTheMatch();
    void sheetViewFollows();

private:
    // An optional, so that init can make a new directory each time and cleanup can delete it at
    // once instead of when the test object dies.
    std::optional<QTemporaryDir> m_dir;
};

// F3 after the find dialog's find-next: where the last press leaves the selection, and what the
// status line says.
void tst_FindOptions::stepping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<int>("presses"); // F3 after the dialog's find-next
    QTest::addColumn<QString>("found"); // the selection's text; empty: none found
    QTest::addColumn<int>("foundAt");
    QTest::addColumn<QString>("message");

    // Nine characters: 漢字 lies at 3 to 5 and 日本 at 7 to 9, so the pattern has two matches, and 9
    // is the end of the text.
    const QString kanji = u"あいう漢字えお日本"_s;
    QTest::newRow("pattern: the first run of kanji") << kanji << 0 << 0 << u"\\p{Han}+"_s << QStringList{u"Pattern"_s}
                                                     << 0 << u"漢字"_s << 3 << u"2 件中 1 件目"_s;
    QTest::newRow("pattern: the second") << kanji << 0 << 0 << u"\\p{Han}+"_s << QStringList{u"Pattern"_s} << 1
                                         << u"日本"_s << 7 << u"2 件中 2 件目"_s;
    QTest::newRow("pattern: none after the last, the end of the text stops")
        << kanji << 0 << 0 << u"\\p{Han}+"_s << QStringList{u"Pattern"_s} << 2 << QString() << 9 << u"見つかりません"_s;
    QTest::newRow("wrap-around goes on from the top")
        << kanji << 0 << 0 << u"\\p{Han}+"_s << QStringList{u"Pattern"_s, u"WrapAround"_s} << 2 << u"漢字"_s << 3
        << u"2 件中 1 件目"_s;
    // The caret at 3 is already past the only 犬, so the first find wraps to 2. F3 then starts from
    // 3 again and wraps to the same match, which is still number one of one.
    QTest::newRow("wrap-around alone, a plain word")
        << u"猫と犬と猫"_s << 3 << 3 << u"犬"_s << QStringList{u"WrapAround"_s} << 1 << u"犬"_s << 2 << u"1 件中 1 件目"_s;
    QTest::newRow("width-blind: full-width letters for ASCII, case aside")
        << u"xＡＢＣとabc"_s << 0 << 0 << u"abc"_s << QStringList{u"WidthBlind"_s} << 0 << u"ＡＢＣ"_s << 1
        << u"2 件中 1 件目"_s;
    // Width is folded but case is not: ＡＢＣ becomes ABC, which still differs from abc. Only the
    // match at 5 is left, and the total drops from two to one.
    QTest::newRow("width-blind with match case")
        << u"xＡＢＣとabc"_s << 0 << 0 << u"abc"_s << QStringList{u"WidthBlind"_s, u"MatchCase"_s} << 0 << u"abc"_s
        << 5 << u"1 件中 1 件目"_s;
    QTest::newRow("kana-blind: katakana for hiragana")
        << u"ひらがなとかたかな"_s << 0 << 0 << u"カタカナ"_s << QStringList{u"KanaBlind"_s} << 0 << u"かたかな"_s << 5
        << u"1 件中 1 件目"_s;
    // The word has five characters because the half-width voiced marks stand alone, while the
    // match has three. The selection's length must come from the text, not from the word.
    QTest::newRow("width- and kana-blind: half-width katakana with voiced marks")
        << u"案内のがいどです"_s << 0 << 0 << u"ｶﾞｲﾄﾞ"_s << QStringList{u"WidthBlind"_s, u"KanaBlind"_s} << 0
        << u"がいど"_s << 3 << u"1 件中 1 件目"_s;
    // The selection 2 to 7 holds one 猫, at 4. It is found although it lies before the selection's
    // end, and the two at 0 and 8 are left out of the count.
    QTest::newRow("in the selection alone")
        << u"猫と犬と猫と犬と猫"_s << 2 << 7 << u"猫"_s << QStringList{u"InSelection"_s} << 0 << u"猫"_s << 4
        << u"1 件中 1 件目"_s;
    // The second search stops with the caret at 5, behind the match, although another 猫 stands at
    // 8 outside the range.
    QTest::newRow("in the selection alone: nothing beyond it")
        << u"猫と犬と猫と犬と猫"_s << 2 << 7 << u"猫"_s << QStringList{u"InSelection"_s} << 1 << QString() << 5
        << u"見つかりません"_s;
    // The pattern's \n has to meet the paragraph break. The match covers 。 at 3, the break at 4
    // and 二 at 5, and reads back with U+2029 in the middle.
    QTest::newRow("a pattern across a paragraph break")
        << u"一行目。\n二行目。"_s << 0 << 0 << u"。\\n二"_s << QStringList{u"Pattern"_s} << 0 << u"。\u2029二"_s << 3
        << u"1 件中 1 件目"_s;
    // x* matches the empty string at any place in abc. Such a match selects nothing, so it counts
    // as not found, and the caret stays at 0.
    QTest::newRow("a pattern that matches empty text steps on")
        << u"abc"_s << 0 << 0 << u"x*"_s << QStringList{u"Pattern"_s} << 0 << QString() << 0 << u"見つかりません"_s;
}

void tst_FindOptions::stepping()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, word);
    QFETCH(QStringList, ticked);
    QFETCH(int, presses);
    QFETCH(QString, found);
    QFETCH(int, foundAt);
    QFETCH(QString, message);

    Window w;
    w.write(text, anchor, position);
    w.findWith(word, ticked);
    // Zero presses leave the dialog's own result to be checked; otherwise the checks see the state
    // after the last press.
    w.pick(u"FindNext1"_s, presses);
    QCOMPARE(w.selected(), found);
    // Without a selection this is the caret, so the rows that find nothing also fix where the
    // caret is left.
    QCOMPARE(w.selectionStart(), foundAt);
    QCOMPARE(w.search()->SearchFound, !found.isEmpty());
    QCOMPARE(w.search()->lastMessage(), message);
    QCOMPARE(w.form.statusBar()->currentMessage(), message);
}

// F4 after a find-next selected the first match: the replacement, captures and breaks.
void tst_FindOptions::replacing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("presses"); // F4
    QTest::addColumn<QString>("result");

    QTest::newRow("captures as \\1") << u"第1章と第2章"_s << u"第(\\d)章"_s << QStringList{u"Pattern"_s}
                                    << u"その\\1"_s << 1 << u"その1と第2章"_s;
    // The second press replaces the match that the first one moved on to, and $1 is filled anew
    // for each match: 1, then 2.
    QTest::newRow("captures as $1, twice") << u"第1章と第2章"_s << u"第(\\d)章"_s << QStringList{u"Pattern"_s}
                                          << u"[$1]"_s << 2 << u"[1]と[2]"_s;
    // Only the first 。 is replaced by one press. The new paragraph break reads back from the
    // editor as \r\n.
    QTest::newRow("\\n starts a paragraph") << u"一。二。"_s << u"。"_s << QStringList{u"Pattern"_s} << u"。\\n"_s << 1
                                           << u"一。\r\n二。"_s;
    // The first match is ＡＢＣ, which is not equal to the word abc, yet it is replaced. Comparing
    // the selection with the typed word would leave it standing.
    QTest::newRow("width-blind: the match as the text has it goes")
        << u"ＡＢＣとabc"_s << u"abc"_s << QStringList{u"WidthBlind"_s} << u"x"_s << 2 << u"xとx"_s;
    QTest::newRow("kana-blind with wrap-around") << u"かなとカナ"_s << u"カナ"_s
                                                 << QStringList{u"KanaBlind"_s, u"WrapAround"_s} << u"仮名"_s << 2
                                                 << u"仮名と仮名"_s;
}

void tst_FindOptions::replacing()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    QFETCH(QStringList, ticked);
    QFETCH(QString, replacement);
    QFETCH(int, presses);
    QFETCH(QString, result);

    Window w;
    w.write(text);
    w.pick(u"Replace1"_s);
    w.fill(w.dialog(u"ReplaceDialog1"_s), word, ticked, replacement);
    // Selects the first match, so that the first F4 already has something to replace.
    w.click(w.dialog(u"ReplaceDialog1"_s), u"FindNextButton"_s);
    w.pick(u"RepMark2"_s, presses);
    QCOMPARE(w.editor()->text(), result);
}

void tst_FindOptions::replaceAllIsOneStep()
{
    Window w;
    const QString text = u"第1章、第2章、第3章。"_s;
    w.write(text);
    w.pick(u"Replace1"_s);
    w.fill(w.dialog(u"ReplaceDialog1"_s), u"第(\\d)章"_s, {u"Pattern"_s}, u"\\1"_s);
    w.click(w.dialog(u"ReplaceDialog1"_s), u"ReplaceAllButton"_s);
    QCOMPARE(w.editor()->text(), u"1、2、3。"_s);
    QCOMPARE(w.search()->lastMessage(), u"3 件置換しました"_s);
    // A single undo has to bring back all three replacements; undoing match by match would leave
    // two of them in the text.
    w.editor()->undo();
    QCOMPARE(w.editor()->text(), text);
}

// The replace dialog's buttons with 選択範囲のみ: the range stays the selection first taken,
// however often the buttons take the search over.
void tst_FindOptions::replacingInTheSelection()
{
    Window w;
    // 猫 stands at 0, 4, 8 and 12. The range 2 to 11 takes in the ones at 4 and 8 and leaves out
    // the first and the last.
    w.write(u"猫と犬と猫と犬と猫と犬と猫"_s, 2, 11);
    w.pick(u"Replace1"_s);
    SearchDialog *d = w.dialog(u"ReplaceDialog1"_s);
    w.fill(d, u"猫"_s, {u"InSelection"_s}, u"虎"_s);
    w.click(d, u"FindNextButton"_s);
    QCOMPARE(w.selectionStart(), 4);
    // The selection is now only the match, 4 to 5. Opening the dialog again must not take that as
    // the new range, or the 猫 at 8 could not be reached.
    w.pick(u"Replace1"_s);
    w.click(d, u"ReplaceButton"_s);
    // 虎 is as long as 猫, so the next match is still at 8 after the replacement at 4.
    QCOMPARE(w.selectionStart(), 8);
    w.click(d, u"ReplaceButton"_s);
    // One press more than there are matches: the one before replaced the 猫 at 8, and this one must
    // not go on to the 猫 at 12.
    w.click(d, u"ReplaceButton"_s);
    QCOMPARE(w.editor()->text(), u"猫と犬と虎と犬と虎と犬と猫"_s);
    // Replace all in a new selection: the one range, one step.
    w.select(0, 5);
    // The selection 0 to 5 was set by hand, so it becomes the new range. It holds one 猫, at 0, and
    // the one at 12 stays.
    w.click(d, u"ReplaceAllButton"_s);
    QCOMPARE(w.editor()->text(), u"虎と犬と虎と犬と虎と犬と猫"_s);
    QCOMPARE(w.search()->lastMessage(), u"1 件置換しました"_s);
}

// すべて強調: every match marked in the model, which the views show; the count said; the marks
// gone with the next edit, and with Escape.
void tst_FindOptions::highlightAll()
{
    Window w;
    w.write(u"ください、下さい、くださいませ。"_s);
    w.pick(u"Find2"_s);
    SearchDialog *d = w.dialog(u"FindDialog1"_s);
    w.fill(d, u"ください|下さい"_s, {u"Pattern"_s});
    w.click(d, u"HighlightAllButton"_s);
    const QList<Manuscript::Range> marks = w.editor()->manuscript()->highlights();
    QCOMPARE(marks.size(), 3);
    // The end is exclusive: ください fills 0 to 4 and the 、 at 4 is not marked.
    QCOMPARE((std::pair{marks[0].start, marks[0].end}), (std::pair{0, 4}));
    QCOMPARE((std::pair{marks[1].start, marks[1].end}), (std::pair{5, 8}));
    QCOMPARE((std::pair{marks[2].start, marks[2].end}), (std::pair{9, 13}));
    QCOMPARE(w.editor()->extraSelections().size(), 3);
    QCOMPARE(w.form.statusBar()->currentMessage(), u"3 件"_s);

    // An edit takes them away.
    w.select(16, 16);
    // The insertion is at the end, behind the last mark, so marks go with an edit even where it
    // touches none of them.
    w.editor()->setSelText(u"！"_s);
    QVERIFY(w.editor()->manuscript()->highlights().isEmpty());
    QVERIFY(w.editor()->extraSelections().isEmpty());

    // So does Escape in the view.
    w.click(d, u"HighlightAllButton"_s);
    QCOMPARE(w.editor()->extraSelections().size(), 3);
    w.editor()->setFocus();
    QTest::keyClick(w.editor(), Qt::Key_Escape);
    QVERIFY(w.editor()->manuscript()->highlights().isEmpty());
    // Escape took only the marks: the text still has the ！ from the edit before.
    QCOMPARE(w.editor()->text(), u"ください、下さい、くださいませ。！"_s);

    // None found says so.
    w.fill(d, u"御座います"_s, {});
    w.click(d, u"HighlightAllButton"_s);
    QVERIFY(w.editor()->manuscript()->highlights().isEmpty());
    QCOMPARE(w.form.statusBar()->currentMessage(), u"見つかりません"_s);
}

void tst_FindOptions::badPatternIsSaid()
{
    Window w;
    w.write(u"(abc"_s, 1, 1);
    w.pick(u"Find2"_s);
    SearchDialog *d = w.dialog(u"FindDialog1"_s);
    w.fill(d, u"(abc"_s, {u"Pattern"_s});
    // The problem is there as soon as the word and the box are set, before a search button is
    // clicked.
    const QString problem = d->problem();
    // Only the fixed beginning is compared; what follows the colon is left open.
    QVERIFY2(problem.startsWith(u"正規表現が正しくありません: "_s), qPrintable(problem));
    // Asks whether the label would show with the dialog, so the answer does not depend on the
    // dialog itself being on the screen.
    QVERIFY(d->findChild<QLabel *>(u"PatternProblem"_s)->isVisibleTo(d));
    w.click(d, u"FindNextButton"_s);
    QVERIFY(!w.search()->SearchFound);
    QCOMPARE(w.selected(), QString());
    QCOMPARE(w.search()->lastMessage(), problem);
    // Without the pattern option the same word is a plain one, and no problem.
    w.pick(u"Find2"_s);
    w.fill(d, u"(abc"_s, {});
    QCOMPARE(d->problem(), QString());
    // The word begins at 0 and the search does not wrap, so from the caret at 1, where the text
    // was written, it would be missed.
    w.select(0, 0);
    w.click(d, u"FindNextButton"_s);
    QCOMPARE(w.selected(), u"(abc"_s);
}

// Different sets are ticked in the two dialogs, so a shared store would show: the find dialog,
// filled last, would overwrite the replace dialog's options. No button is clicked, so ticking
// alone must be enough to keep them.
void tst_FindOptions::optionsAreKept()
{
    {
        Window w;
        w.pick(u"Replace1"_s);
        w.fill(w.dialog(u"ReplaceDialog1"_s), u"x"_s, {u"Pattern"_s, u"KanaBlind"_s, u"InSelection"_s});
        w.pick(u"Find2"_s);
        w.fill(w.dialog(u"FindDialog1"_s), u"x"_s, {u"WidthBlind"_s, u"WrapAround"_s});
    }
    // Built after the first window is gone but on the same storage folder, so what it knows can
    // only come from the settings.
    Window again;
    SearchExtras replace;
    replace.pattern = replace.kanaBlind = replace.inSelection = true;
    SearchExtras find;
    find.widthBlind = find.wrap = true;
    // The whole struct is compared, so an option that comes back ticked by mistake fails as well
    // as one that is lost.
    QVERIFY(again.dialog(u"ReplaceDialog1"_s)->extras() == replace);
    QVERIFY(again.dialog(u"FindDialog1"_s)->extras() == find);
}

// フォルダ内を検索 from the menu: the find dialog's word and options over the folder, the
// result in the list, and a hit opened with its match selected.
void tst_FindOptions::folderSearchOpensTheMatch()
{
    const QString folder = m_dir->filePath(u"manuscripts"_s);
    QVERIFY(QDir().mkpath(folder));
    // The file is closed when f goes out of scope, so its bytes are on disk before the search
    // reads the folder.
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(folder + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(u"first.txt"_s, u"一行目です。\n二行目にカナがある。\nかなも。"_s.toUtf8());
    put(u"second.txt"_s, u"ここには何もない。"_s.toUtf8());
    // Holds a match on purpose: were .doc files searched too, the count below would be 3 in 2
    // files.
    put(u"notes.doc"_s, u"カナ"_s.toUtf8());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder); // an untitled document searches the folder the program started in
    // Runs on an early return from a failed check too, so later tests do not inherit a working
    // directory that cleanup deletes.
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });

    Window w;
    w.pick(u"Find2"_s);
    w.fill(w.dialog(u"FindDialog1"_s), u"かな"_s, {u"KanaBlind"_s});
    w.pick(u"FolderFind1"_s);
    FolderSearchDialog *d = w.search()->FolderSearchDialog1;
    QVERIFY(d->isVisible());
    // Compared as files rather than as strings, since one folder can be spelled in more than one
    // way.
    QCOMPARE(QFileInfo(d->folder()), QFileInfo(folder));
    w.click(d, u"FolderSearchButton"_s);
    // カナ in the second line and かな in the third, both in first.txt; second.txt has neither.
    QCOMPARE(d->statusText(), u"2 件 (1 ファイル)"_s);
    auto *list = d->findChild<QTreeWidget *>(u"FolderSearchResults"_s);
    QCOMPARE(list->topLevelItemCount(), 2);

    QSignalSpy opened(d, &FolderSearchDialog::openRequested);
    // Stands for the user's double-click or Enter on the first hit.
    Q_EMIT list->itemActivated(list->topLevelItem(0), 0);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(w.editor()->text(), u"一行目です。\r\n二行目にカナがある。\r\nかなも。"_s);
    QCOMPARE(w.selected(), u"カナ"_s);
    // The first line has six characters and its break is one, so the second starts at 7; 二行目に
    // takes four more, which puts カナ at 11. The break counts once here although the text reads
    // back with \r\n.
    QCOMPARE(w.selectionStart(), 7 + 4);
}

// In the 原稿用紙 view F3 selects the match in the shared selection, which the sheet shows, and
// すべて強調's marks are the model's, which the sheet paints; Escape there takes them away.
void tst_FindOptions::sheetViewFollows()
{
    Window w;
    w.write(u"あいう漢字えお日本"_s);
    w.pick(u"ViewSheetVertical"_s);
    QWidget *sheet = w.form.findChild<QWidget *>(u"SheetView"_s);
    QVERIFY(sheet && sheet->isVisible());
    w.findWith(u"\\p{Han}+"_s, {u"Pattern"_s});
    w.pick(u"FindNext1"_s);
    const QTextCursor shared = w.editor()->manuscript()->selection();
    // The dialog's find-next took 漢字 at 3, and F3 moved on to 日本 at 7 to 9.
    QCOMPARE((std::pair{shared.selectionStart(), shared.selectionEnd()}), (std::pair{7, 9}));
    QCOMPARE(w.search()->lastMessage(), u"2 件中 2 件目"_s);
    w.click(w.dialog(u"FindDialog1"_s), u"HighlightAllButton"_s);
    QCOMPARE(w.editor()->manuscript()->highlights().size(), 2);
    sheet->setFocus();
    // Sent to the sheet and not to the editor, so it is the sheet's own handling of Escape that is
    // tested.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(w.editor()->manuscript()->highlights().isEmpty());
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// behind the class.
QTEST_MAIN(tst_FindOptions)
#include "tst_findoptions.moc"
