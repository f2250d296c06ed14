// The 書式 menu's annotation commands in the shown window: the ルビ dialog (a new group or mono
// ruby over the selection, the ruby the caret is in edited, wrong readings and paragraph-wide
// selections refused), ルビを外す, 縦中横 on and off with its limit, the 傍点 kinds and 傍点を外す,
// each one undo step, and the same commands from the 原稿用紙 sheet view.
#include "app/mainform.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "editing/rubydialog.h"
#include "modaldriver.h"
#include "richtext/annotations.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"
#include "sheetview/sheetview.h"
#include "sheetview/viewswitch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

using namespace tovi;
using namespace tovi::testing;
using namespace Qt::StringLiterals;
using annotation::Emphasis;
using annotation::Ruby;

namespace {

// Drives the annotation commands of a real, shown main window and checks the marks they leave in
// the document. A test builds a Window, has write() type and select text, and has trigger() fire a
// menu action by its object name; it then reads the result from the text blocks through the
// annotation functions. Refusals and notices end up in the scripted dialogs that the form was
// given. The ruby dialog is modal, so a test must register its onNextModal callback before it
// triggers the command; the callback works the controls through fill().
struct Window {
    // Must stay declared before form: members are built in this order and destroyed in reverse, so
    // the dialogs exist for as long as the form refers to them.
    ScriptedDialogs dialogs;
    TMainForm form{dialogs};
    Window()
    {
        form.setGeometry(100, 100, 606, 410);
        form.show();
        // A constructor cannot end the test that called it, so a window that fails to appear gives
        // only a warning and the test runs on.
        if (!QTest::qWaitForWindowExposed(&form)) qWarning("window not exposed");
        form.activateWindow();
        form.editor()->setFocus();
        // Delivers the pending activation and focus events, so the first command of the test
        // already finds the editor focused.
        QCoreApplication::processEvents();
    }
    // Runs before form is destroyed: the text a test typed must not count as an unsaved change
    // when the window goes.
    ~Window() { form.editor()->setModified(false); }
    Editor *editor() const { return form.editor(); }
    QTextDocument *document() const { return form.editor()->document(); }
    // Counts paragraphs from 0; past the last one Qt hands back an invalid block, not an error.
    QTextBlock block(int n = 0) const { return document()->findBlockByNumber(n); }
    // Types text and selects [start, start + length) in characters of the document.
    void write(const QString &text, int start, int length) const
    {
        editor()->setSelText(text);
        QTextCursor c(document());
        c.setPosition(start);
        // A length of 0 leaves anchor and position together, which is a bare caret; the "nothing
        // selected refused" row relies on this. A paragraph break counts as one position.
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        editor()->setTextCursor(c);
        QCoreApplication::processEvents();
    }
    void trigger(const QString &item) const
    {
        // The object name is the contract with the form. After a rename the command silently does
        // not run apart from the warning, and the test fails only at its later checks.
        QAction *action = form.findChild<QAction *>(item);
        if (!action) qWarning("no %s", qPrintable(item));
        else action->trigger();
        // Work that the command posted to the event loop is done before the caller looks at the
        // document.
        QCoreApplication::processEvents();
    }
    QStringList errors() const { return dialogs.errors(); }
};

// Fills the ruby dialog when it comes and presses OK; what it showed is kept in shown.
struct DialogRun {
    QString base;
    QString reading;
    bool mono = false;
};

// Runs inside the dialog's callback. The result is empty on success, else it says what went wrong;
// the callback returns it, and the test finds it in driver.failure() once the command is over.
QString fill(RubyDialog *dialog, const QString &reading, bool mono, DialogRun *shown)
{
    auto *base = dialog->findChild<QLineEdit *>(u"RubyBase"_s);
    auto *edit = dialog->findChild<QLineEdit *>(u"RubyReading"_s);
    auto *monoButton = dialog->findChild<QRadioButton *>(u"RubyMono"_s);
    auto *groupButton = dialog->findChild<QRadioButton *>(u"RubyGroup"_s);
    auto *ok = dialog->findChild<QAbstractButton *>(u"RubyOk"_s);
    if (!base || !edit || !monoButton || !groupButton || !ok) return u"a control is missing"_s;
    // Read before anything is typed, so shown holds what the dialog offered by itself. Callers
    // that do not care pass nullptr.
    if (shown) *shown = {base->text(), edit->text(), monoButton->isChecked()};
    // Reading and kind must both be in place before OK is clicked, since OK judges the two
    // together.
    edit->setText(reading);
    (mono ? monoButton : groupButton)->setChecked(true);
    // click() runs the connected slots before it returns, so a caller can look at once whether the
    // dialog closed or stayed open.
    ok->click();
    return {};
}

} // namespace

// init() and cleanup() run around each test function and around each data row, so no row sees
// settings that another one stored.
class tst_RubyCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Called once, ahead of the first window, so the texts are laid out with the substitutes from
    // the start.
    void initTestCase() { installJapaneseFontSubstitutes(); }
    void init()
    {
        // emplace() deletes a directory that is still held and makes a new, empty one.
        m_dir.emplace();
        Settings::setStorageFolder(m_dir->path());
    }
    void cleanup()
    {
        // The settings let go of the folder first; the other way round they would point at a
        // directory that reset() has just deleted.
        Settings::setStorageFolder({});
        m_dir.reset();
    }

    void rubyFromTheDialog_data();
    void rubyFromTheDialog();
    void monoReadingsMustMatchTheBase();
    void caretInARubyEditsIt();
    void rubyOverParagraphsIsRefused();
    void removeRuby();
    void upright_data();
    void upright();
    void emphasis_data();
    void emphasis();
    void fromTheSheetView();
    void anOpenedFileWithRubyIsUnchanged();

private:
    // Optional because the test object outlives the single tests, while the directory must be made
    // and removed for each.
    std::optional<QTemporaryDir> m_dir;
};

// typed is what goes into the dialog, reading and readings what the ruby must hold afterwards: "かん
// じ" is stored joined as かんじ and split as かん and じ.
void tst_RubyCommands::rubyFromTheDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("mono");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("readings");
    // A group ruby has one reading for the whole base, so its list of single readings stays empty.
    QTest::newRow("group ruby") << u"かんじ"_s << false << u"かんじ"_s << QStringList();
    QTest::newRow("mono ruby, one reading a character") << u"かん じ"_s << true << u"かんじ"_s
                                                        << QStringList{u"かん"_s, u"じ"_s};
    QTest::newRow("mono ruby, full-width space") << u"かん　じ"_s << true << u"かんじ"_s
                                                 << QStringList{u"かん"_s, u"じ"_s};
}

void tst_RubyCommands::rubyFromTheDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, mono);
    QFETCH(QString, reading);
    QFETCH(QStringList, readings);
    Window w;
    // Selects positions 2 to 4, the 漢字 of この漢字を; the ruby must later report start 2 and length 2.
    w.write(u"この漢字を"_s, 2, 2);
    ModalDriver driver;
    DialogRun shown;
    // Registered before the trigger, because the command does not come back to the test until the
    // dialog is done.
    driver.onNextModal<RubyDialog>([&](RubyDialog *d) { return fill(d, typed, mono, &shown); });
    w.trigger(u"Ruby1"_s);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    // The selection becomes the base, and the reading starts empty since no ruby is there yet.
    QCOMPARE(shown.base, u"漢字"_s);
    QCOMPARE(shown.reading, QString());
    const QList<Ruby> rubies = annotation::rubiesOf(w.block());
    QCOMPARE(rubies.size(), 1);
    QCOMPARE(rubies[0].start, 2);
    QCOMPARE(rubies[0].length, 2);
    QCOMPARE(rubies[0].mono, mono);
    QCOMPARE(rubies[0].reading, reading);
    QCOMPARE(rubies[0].readings, readings);
    QVERIFY(w.errors().isEmpty());
    // One undo step takes it off again, the text untouched.
    QCOMPARE(w.block().blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
    // The line distance was checked before this undo, so the later check for single height cannot
    // pass merely because no room had ever been made.
    w.trigger(u"EditUndoItem"_s);
    QVERIFY(annotation::rubiesOf(w.block()).isEmpty());
    QCOMPARE(w.editor()->text(), u"この漢字を"_s);
    // The room the page view made for it goes in the same step.
    QCOMPARE(w.block().blockFormat().lineHeightType(), int(QTextBlockFormat::SingleHeight));
}

void tst_RubyCommands::monoReadingsMustMatchTheBase()
{
    Window w;
    w.write(u"漢字"_s, 0, 2);
    ModalDriver driver;
    // Fills the same dialog twice: first one reading for the two characters of 漢字, then, if the
    // dialog is still open, two readings parted by a space.
    driver.onNextModal<RubyDialog>([&](RubyDialog *d) -> QString {
        if (const QString p = fill(d, u"かんじ"_s, true, nullptr); !p.isEmpty()) return p;
        // One reading for two characters: told, and the dialog stays for a correction.
        if (!d->isVisible()) return u"the dialog closed on a wrong count"_s;
        return fill(d, u"かん じ"_s, true, nullptr);
    });
    w.trigger(u"Ruby1"_s);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    const auto notices = w.dialogs.prompts(ScriptedDialogs::Type::Notice);
    // Exactly one: the wrong count raised it and the corrected input raised no second one.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0].text, u"モノルビは親文字の数（2字）だけ読みを空白で区切って入力してください"_s);
    // value(0) gives a default Ruby for an empty list, so a missing ruby fails the comparison
    // instead of reading past the end.
    QCOMPARE(annotation::rubiesOf(w.block()).value(0).readings, (QStringList{u"かん"_s, u"じ"_s}));
}

void tst_RubyCommands::caretInARubyEditsIt()
{
    Window w;
    w.write(u"あ漢字い"_s, 1, 2);
    QTextCursor c(w.document());
    c.setPosition(1);
    c.setPosition(3, QTextCursor::KeepAnchor);
    Ruby ruby;
    // A mono ruby carries both forms, the single readings and their joined text. It is applied
    // directly, so the dialog is used here for editing alone.
    ruby.mono = true;
    ruby.readings = QStringList{u"かん"_s, u"じ"_s};
    ruby.reading = u"かんじ"_s;
    annotation::applyRuby(c, ruby);
    // The caret inside the base, nothing selected.
    c.setPosition(2);
    // Position 2 lies between 漢 and 字, and setting it without KeepAnchor dropped the selection.
    // The command has to find the ruby over 1 to 3 by itself.
    w.editor()->setTextCursor(c);
    ModalDriver driver;
    DialogRun shown;
    driver.onNextModal<RubyDialog>([&](RubyDialog *d) { return fill(d, u"おとこ"_s, false, &shown); });
    w.trigger(u"Ruby1"_s);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QCOMPARE(shown.base, u"漢字"_s);
    // The single readings come back joined by a space, in the form the dialog accepts as input.
    QCOMPARE(shown.reading, u"かん じ"_s);
    QVERIFY(shown.mono);
    const QList<Ruby> rubies = annotation::rubiesOf(w.block());
    QCOMPARE(rubies.size(), 1);
    // The new ruby takes the place of the old one over the whole base, neither split at the caret
    // nor added beside it.
    QCOMPARE(rubies[0].start, 1);
    QCOMPARE(rubies[0].length, 2);
    QVERIFY(!rubies[0].mono);
    QCOMPARE(rubies[0].reading, u"おとこ"_s);
}

void tst_RubyCommands::rubyOverParagraphsIsRefused()
{
    Window w;
    // Positions 1 to 4 take in 字, the paragraph break and 仮, so both paragraphs are touched and
    // both are checked for rubies below.
    w.write(u"漢字\r\n仮名"_s, 1, 3);
    w.trigger(u"Ruby1"_s); // no dialog comes: the driver is not needed
    QCOMPARE(w.errors(), QStringList{u"段落をまたいだ範囲にはルビを付けられません."_s});
    QVERIFY(annotation::rubiesOf(w.block(0)).isEmpty());
    QVERIFY(annotation::rubiesOf(w.block(1)).isEmpty());
}

void tst_RubyCommands::removeRuby()
{
    Window w;
    w.write(u"漢字と仮名"_s, 0, 5);
    // Puts one ruby on 漢字 (0 to 2) and one on 仮名 (3 to 5); と at 2 stays bare, so the two never
    // touch.
    for (int start : {0, 3}) {
        QTextCursor c(w.document());
        c.setPosition(start);
        c.setPosition(start + 2, QTextCursor::KeepAnchor);
        Ruby r;
        r.reading = u"よみ"_s;
        annotation::applyRuby(c, r);
    }
    // The caret in the second ruby takes that one off, whole; the first stays.
    QTextCursor c(w.document());
    // Between 仮 and 名, inside the second ruby only.
    c.setPosition(4);
    w.editor()->setTextCursor(c);
    w.trigger(u"RubyRemove"_s);
    QList<Ruby> rubies = annotation::rubiesOf(w.block());
    QCOMPARE(rubies.size(), 1);
    QCOMPARE(rubies[0].start, 0);
    // A selection takes off what it covers.
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    w.editor()->setTextCursor(c);
    w.trigger(u"RubyRemove"_s);
    QVERIFY(annotation::rubiesOf(w.block()).isEmpty());
    w.trigger(u"EditUndoItem"_s);
    // One and not two: the undo takes back the last removal alone, so each removal was its own
    // step.
    QCOMPARE(annotation::rubiesOf(w.block()).size(), 1);
}

// An empty error means the command must work. Four characters is the last length accepted, five
// the first refused.
void tst_RubyCommands::upright_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("error");
    QTest::newRow("two digits") << u"第12回"_s << 1 << 2 << QString();
    QTest::newRow("four characters, the most") << u"第2024年"_s << 1 << 4 << QString();
    QTest::newRow("five characters refused") << u"第20245年"_s << 1 << 5 << u"縦中横にできるのは4文字までです."_s;
    QTest::newRow("across paragraphs refused") << u"12\r\n34"_s << 1 << 2 << u"段落をまたいだ範囲は縦中横にできません."_s;
    QTest::newRow("nothing selected refused") << u"12"_s << 1 << 0 << u"縦中横にする文字を選択してください."_s;
}

void tst_RubyCommands::upright()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, error);
    Window w;
    w.write(text, start, length);
    w.trigger(u"Upright1"_s);
    if (!error.isEmpty()) {
        QCOMPARE(w.errors(), QStringList{error});
        // Goes through the whole document, because the row across paragraphs could leave a run in
        // either of them.
        for (QTextBlock b = w.document()->begin(); b.isValid(); b = b.next())
            QVERIFY(annotation::uprightRunsOf(b).isEmpty());
        return;
    }
    QVERIFY(w.errors().isEmpty());
    QCOMPARE(annotation::uprightRunsOf(w.block()), (QList<annotation::Run>{{start, length}}));
    // Again on the same characters: back to plain text; then with the caret inside, on.
    w.trigger(u"Upright1"_s);
    // The selection from write() still stands, so the second trigger meets the same characters and
    // takes the run off.
    QVERIFY(annotation::uprightRunsOf(w.block()).isEmpty());
    w.trigger(u"EditUndoItem"_s);
    QCOMPARE(annotation::uprightRunsOf(w.block()).size(), 1);
    QTextCursor c(w.document());
    // Just inside the run, for example 2 in a run from 1 to 3. With no selection the command works
    // here only because the caret is in a run; elsewhere it is refused.
    c.setPosition(start + 1);
    w.editor()->setTextCursor(c);
    w.trigger(u"Upright1"_s);
    QVERIFY(annotation::uprightRunsOf(w.block()).isEmpty());
    QVERIFY(w.errors().isEmpty());
}

void tst_RubyCommands::emphasis_data()
{
    QTest::addColumn<QString>("item");
    // The int value of an Emphasis, cast back for the comparison in emphasis().
    QTest::addColumn<int>("kind");
    QTest::newRow("sesame") << u"EmphasisSesame"_s << int(Emphasis::Sesame);
    QTest::newRow("dot") << u"EmphasisDot"_s << int(Emphasis::Dot);
    QTest::newRow("circle") << u"EmphasisCircle"_s << int(Emphasis::Circle);
    QTest::newRow("under-dot") << u"EmphasisUnderDot"_s << int(Emphasis::UnderDot);
}

void tst_RubyCommands::emphasis()
{
    QFETCH(QString, item);
    QFETCH(int, kind);
    Window w;
    // The submenu's items, sesame first.
    auto *menu = w.form.findChild<QMenu *>(u"Emphasis1"_s);
    QVERIFY(menu);
    // A kind added to the submenu breaks this count and also needs its own row in emphasis_data().
    QCOMPARE(menu->actions().size(), 4);
    QCOMPARE(menu->actions().first()->objectName(), u"EmphasisSesame"_s);
    w.write(u"ここが大事"_s, 3, 2);
    w.trigger(item);
    QCOMPARE(annotation::emphasisRunsOf(w.block()),
             (QList<annotation::EmphasisRun>{{3, 2, Emphasis(kind)}}));
    // Nothing selected: told, nothing changed.
    QTextCursor c(w.document());
    // Position 1 is outside the marked 大事 at 3 to 5, and no selection is left, so the command has
    // nothing to work on.
    c.setPosition(1);
    w.editor()->setTextCursor(c);
    w.trigger(item);
    QCOMPARE(w.errors(), QStringList{u"傍点を付ける文字を選択してください."_s});
    c.setPosition(0);
    // Wider than the two marked characters: the removal must cope with unmarked text in the
    // selection.
    c.setPosition(5, QTextCursor::KeepAnchor);
    w.editor()->setTextCursor(c);
    w.trigger(u"EmphasisRemove"_s);
    QVERIFY(annotation::emphasisRunsOf(w.block()).isEmpty());
    w.trigger(u"EditUndoItem"_s);
    QCOMPARE(annotation::emphasisRunsOf(w.block()).size(), 1);
}

// The sheet view types through the page view and shares its selection: a selection made in
// the sheet takes the commands as well.
void tst_RubyCommands::fromTheSheetView()
{
    Window w;
    w.editor()->setSelText(u"昔の漢字で第12回"_s);
    w.trigger(u"ViewSheetVertical"_s);
    SheetView *sheet = w.form.views()->sheetView();
    QVERIFY(sheet && sheet->isVisible());
    sheet->setFocus();
    // Select 漢字 by keys in the sheet: to the start, two down the line, two more with Shift.
    QTest::keyClick(sheet, Qt::Key_Home, Qt::ControlModifier);
    // In the vertical sheet the text runs downwards, so one Down is one character: two of them
    // lead from 昔 to the front of 漢, position 2.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(sheet, Qt::Key_Down);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(sheet, Qt::Key_Down, Qt::ShiftModifier);
    // Read from the page editor, not from the sheet, which shows that the two share one selection.
    QCOMPARE(w.editor()->selText(), u"漢字"_s);
    ModalDriver driver;
    driver.onNextModal<RubyDialog>([&](RubyDialog *d) { return fill(d, u"かんじ"_s, false, nullptr); });
    w.trigger(u"Ruby1"_s);
    QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    QCOMPARE(annotation::rubiesOf(w.block()).value(0).start, 2);
    QCOMPARE(annotation::rubiesOf(w.block()).value(0).reading, u"かんじ"_s);
    // Drops the selection and goes back to the start; six steps from there lead to the 1 of 第12回,
    // at position 6.
    QTest::keyClick(sheet, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(sheet, Qt::Key_Down);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(sheet, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(w.editor()->selText(), u"12"_s);
    w.trigger(u"Upright1"_s);
    // Uses the selection that the upright command left in place, so both marks must stand on the
    // same two characters.
    w.trigger(u"EmphasisSesame"_s);
    QCOMPARE(annotation::uprightRunsOf(w.block()), (QList<annotation::Run>{{6, 2}}));
    QCOMPARE(annotation::emphasisRunsOf(w.block()), (QList<annotation::EmphasisRun>{{6, 2, Emphasis::Sesame}}));
    QVERIFY(w.errors().isEmpty());
    w.trigger(u"ViewPage"_s);
}

// The room the page view makes for a ruby after a load changes no text: the file stays
// unchanged, and the window says so.
void tst_RubyCommands::anOpenedFileWithRubyIsUnchanged()
{
    const QString path = m_dir->filePath(u"ruby.rtf"_s);
    {
        // The inner block closes the file, so all of it is on disk before the window opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({\rtf1\ansi\ansicpg932{\fonttbl{\f0\fcharset128 IPAMincho;}}\f0 {\field{\*\fldinst { EQ \\* jc2 \\* hps10 \\o\\ad(\\s\\up 9(\u12363?\u12435?\u12376?),\u28450?\u23383?)}}{\fldrslt {}}}\par })");
    }
    Window w;
    // The answer for the file dialog has to be ready before the command asks for it.
    w.dialogs.chooseFile(path);
    w.form.runHandler(u"FileOpen"_s);
    QTRY_COMPARE(annotation::rubiesOf(w.block()).size(), 1);
    // Lets the work that follows a load run as well. Without it the unchanged flag could be
    // checked too early, before the page view had made its room.
    QCoreApplication::processEvents();
    QVERIFY(!w.editor()->modified());
    QCOMPARE(w.form.statusPanel(3)->text(), u"変更なし"_s);
}

QTEST_MAIN(tst_RubyCommands)
#include "tst_rubycommands.moc"
