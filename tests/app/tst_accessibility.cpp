/*
 * Checks what a screen reader is told about the main window and its dialogs, and that the window
 * can be worked with the keyboard. Each test function builds its own TMainForm on scripted
 * dialogs, finds widgets by object name, and reads them through Qt's accessibility interfaces or
 * follows the focus after key presses. The _data functions supply the rows, and the function of
 * the same name runs once for each of them. Settings go to a temporary folder that is renewed
 * around each run, so nothing a form stores carries over into the next one.
 */
#include "accessiblenames.h"
#include "app/application.h"
#include "app/mainform.h"
#include "base/dialogs.h"
#include "base/settings.h"
#include "modaldriver.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace tovi;
using namespace tovi::testing;
using namespace Qt::StringLiterals;

// Names and hints as a screen reader has them, every dialog's controls named, and the window
// worked from the keyboard alone: F6 from area to area, Tab from control to control.
class tst_Accessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void descriptionsAreTheHints_data();
    void descriptionsAreTheHints();
    void windowWithBothPanelsIsNamed();
    void dialogsAreNamed_data();
    void dialogsAreNamed();
    void f6GoesFromAreaToArea_data();
    void f6GoesFromAreaToArea();
    void tabOrderInThePanels_data();
    void tabOrderInThePanels();
    void toolBarByKeyboard();
    void statusPanelsSayWhatTheyShow_data();
    void statusPanelsSayWhatTheyShow();
    void formatBarBoxesSayPurposeAndEntry_data();
    void formatBarBoxesSayPurposeAndEntry();

private:
    // Optional so that init() can make a new folder for each run and cleanup() can delete it,
    // while the test object itself lives through them all.
    std::optional<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and each data row. The storage folder has to be set
// before a form is built, or the form would read settings from elsewhere.
void tst_Accessibility::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->path());
}

// The storage folder is given up before the directory is deleted, so that the settings do not
// point at a folder that is gone.
void tst_Accessibility::cleanup()
{
    Settings::setStorageFolder({});
    m_dir.reset();
}

// A widget without an accessible interface gives an empty string, which fails the comparison with
// a hint instead of crashing on a null pointer.
static QString description(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Description) : QString();
}

void tst_Accessibility::descriptionsAreTheHints_data()
{
    // The object names are those the widgets carry in the form, odd spellings included, since
    // findChild() matches them exactly and by case.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("text");
    QTest::newRow("tool bar, long part") << u"NewFileOpENBtn"_s << u"RTF（リッチテキストファイル）を新規作成します"_s;
    QTest::newRow("tool bar, one-part hint") << u"CutButton"_s << u"切り取り"_s;
    QTest::newRow("push button with a status-line hint only") << u"optionBtn1"_s << u"表示/非表示"_s;
    QTest::newRow("format bar button") << u"EndButton"_s << u"テキストの文末にキャレット（カーソル）を移動します"_s;
    QTest::newRow("format bar field") << u"FontName"_s << u"書体"_s;
    QTest::newRow("panel field") << u"ComboBox1"_s << u"右クリックしてPopUpMenuから書体を選択してください"_s;
    QTest::newRow("panel button") << u"SFXBtn"_s << u"*.lzhが無いと作成できません"_s;
}

void tst_Accessibility::descriptionsAreTheHints()
{
    QFETCH(QString, object);
    QFETCH(QString, text);
    // Declared before the form, which is given a reference to it: locals are destroyed in reverse
    // order, so the dialogs outlive the form.
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QWidget *w = form.findChild<QWidget *>(object);
    QVERIFY(w);
    QCOMPARE(description(w), text);
}

void tst_Accessibility::windowWithBothPanelsIsNamed()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    form.runHandler(u"optionBox1Click"_s);
    form.runHandler(u"optionBox2Click"_s);
    QWidget *typesetting = form.findChild<QWidget *>(u"Panel1"_s);
    QWidget *mail = form.findChild<QWidget *>(u"Panel2"_s);
    // unnamedControls() is asked only once both panels are on screen. If a handler had failed to
    // open its panel, an empty list would say nothing about the controls in it.
    QVERIFY(typesetting->isVisible() && mail->isVisible());
    const QStringList unnamed = unnamedControls(&form);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
    // The areas themselves are named, so that a reader says where the focus went.
    for (auto [object, name] : {std::pair{u"Panel1", u"写植指定"}, std::pair{u"Panel2", u"メールの送信"},
                                std::pair{u"ToolBar1", u"ツールバー"}, std::pair{u"Panel3", u"書式バー"}}) {
        // The pairs hold bare pointers to UTF-16 literals, because std::pair deduces const
        // char16_t * from them, so each is turned into a QString here.
        QWidget *w = form.findChild<QWidget *>(QString::fromUtf16(object));
        QVERIFY(w);
        QCOMPARE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name), QString::fromUtf16(name));
    }
}

using Opener = std::function<void(TMainForm &, Dialogs &)>;
// Lets a QVariant carry the std::function, which QFETCH needs to take it back out of the data
// table.
Q_DECLARE_METATYPE(Opener)

void tst_Accessibility::dialogsAreNamed_data()
{
    QTest::addColumn<Opener>("open");
    QTest::addColumn<bool>("modal");
    // Wraps a handler's name as an opener to be run later. The lambda keeps only the pointer,
    // which stays valid because the names passed in are string literals.
    auto handler = [](const char16_t *name) {
        return Opener([name](TMainForm &form, Dialogs &) { form.runHandler(QString::fromUtf16(name)); });
    };
    QTest::newRow("find") << handler(u"Find2Click") << false;
    QTest::newRow("replace") << handler(u"Replace1Click") << false;
    QTest::newRow("page setup") << handler(u"PreviewButtonClick") << true;
    QTest::newRow("ruby") << Opener([](TMainForm &form, Dialogs &) {
        form.editor()->setSelText(u"漢字"_s);
        form.editor()->select(0, 4);
        form.runHandler(u"RubyClick"_s);
    }) << true;
    QTest::newRow("preview") << handler(u"PrintButtonClick") << true;
    // This row and the ones below call the Dialogs argument directly. The test passes real Qt
    // dialogs for it, while the form keeps the scripted ones.
    QTest::newRow("question") << Opener([](TMainForm &, Dialogs &d) {
        d.ask(QuestionKind::Confirmation, u"変更を保存しますか？"_s, Button::Yes | Button::No | Button::Cancel);
    }) << true;
    QTest::newRow("notice") << Opener([](TMainForm &, Dialogs &d) { d.notice(u"お知らせ"_s); }) << true;
    QTest::newRow("error") << Opener([](TMainForm &, Dialogs &d) { d.errorBox(u"だめです"_s); }) << true;
    QTest::newRow("input") << Opener([](TMainForm &, Dialogs &d) { d.inputBox(u"行番号"_s, u"行番号:"_s, u"1"_s); })
                           << true;
    QTest::newRow("password") << Opener([](TMainForm &, Dialogs &d) { d.passwordBox(u"認証"_s, u"パスワード:"_s); })
                              << true;
    QTest::newRow("open file") << Opener([](TMainForm &, Dialogs &d) {
        d.openFileName(FileDialog{u"RTFファイル(*.RTF)|*.RTF"_s, u"RTF"_s, QDir::tempPath(), false, {}});
    }) << true;
    QTest::newRow("save file") << Opener([](TMainForm &, Dialogs &d) {
        d.saveFileName(FileDialog{u"RTFファイル(*.RTF)|*.RTF"_s, u"RTF"_s, QDir::tempPath(), true, {}});
    }) << true;
    QTest::newRow("recovery") << Opener([](TMainForm &, Dialogs &d) {
        d.chooseRecovery({RecoveryOffer{u"a"_s, u"/tmp/原稿.rtf"_s, QDateTime::currentDateTimeUtc(), true}});
    }) << true;
}

void tst_Accessibility::dialogsAreNamed()
{
    QFETCH(Opener, open);
    QFETCH(bool, modal);
    ScriptedDialogs scripted;
    TMainForm form(scripted);
    form.show();
    // Separate from the dialogs the form was built with: the scripted ones serve the form's own
    // calls, and these put real dialogs on the screen, with the form as their parent.
    QtDialogs real(&form);
    QStringList unnamed;
    QString shown;
    ModalDriver driver;
    if (modal) {
        // Set up before open() is called, since a modal dialog holds that call until it is closed.
        // The callback collects the unnamed controls and then rejects the dialog, which lets
        // open() return.
        driver.onNextModal<QDialog>([&](QDialog *dialog) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            unnamed = unnamedControls(dialog);
            dialog->reject();
            return QString();
        });
    }
    open(form, real);
    if (modal) {
        QVERIFY2(driver.failure().isEmpty(), qPrintable(driver.failure()));
    } else {
        // A dialog that is not modal leaves open() at once, so it is looked for among the form's
        // children. Only a visible one counts, as a form may also own dialogs that are hidden.
        QDialog *dialog = nullptr;
        for (QDialog *d : form.findChildren<QDialog *>())
            if (d->isVisible()) dialog = d;
        QVERIFY(dialog);
        shown = QString::fromLatin1(dialog->metaObject()->className());
        unnamed = unnamedControls(dialog);
        dialog->close();
    }
    // Without this, a dialog that never appeared would leave the list of unnamed controls empty
    // and look like a success.
    QVERIFY(!shown.isEmpty());
    QVERIFY2(unnamed.isEmpty(), qPrintable(shown + u": "_s + unnamed.join(u", "_s)));
}

void tst_Accessibility::f6GoesFromAreaToArea_data()
{
    QTest::addColumn<QStringList>("panels"); // the side panels' handlers, in the order shown
    QTest::addColumn<QStringList>("forward"); // where F6 takes the focus, from the editor on
    QTest::newRow("no panels") << QStringList{}
                               << QStringList{u"NewFileOpENBtn"_s, u"LindentButton"_s, u"Editor"_s};
    // The panels come in the order they were opened, not in a fixed one: optionBox2Click runs
    // first here, so Edit_To is reached before ComboBox1. The tool bar, the format bar and the
    // editor follow.
    QTest::newRow("both panels, in the order shown")
        << QStringList{u"optionBox2Click"_s, u"optionBox1Click"_s}
        << QStringList{u"Edit_To"_s, u"ComboBox1"_s, u"NewFileOpENBtn"_s, u"LindentButton"_s, u"Editor"_s};
}

void tst_Accessibility::f6GoesFromAreaToArea()
{
    QFETCH(QStringList, panels);
    QFETCH(QStringList, forward);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    // Keyboard focus is given only to an active window, so the key presses below would have no
    // focus widget to go to before this.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (const QString &h : panels) form.runHandler(h);
    // Opening a side panel must leave the focus in the editor, which is also where the expected
    // round begins.
    QCOMPARE(QApplication::focusWidget(), form.editor());
    QStringList reached;
    for (qsizetype i = 0; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        // No focus widget is noted as an empty name, so the list printed on failure shows at which
        // step the focus went missing.
        reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    QCOMPARE(reached, forward);
    // Shift+F6 goes back the same way.
    QStringList back;
    for (qsizetype i = 0; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
        // Prepending turns the backward walk round for the comparison. With stops A, B, Editor,
        // Shift+F6 from the editor reaches B, A, Editor, which is collected as Editor, A, B.
        back.prepend(QApplication::focusWidget()->objectName());
    }
    QStringList expectedBack = forward;
    // The same round as it should look from the other end: A, B, Editor becomes Editor, A, B,
    // Editor, and dropping the last entry leaves Editor, A, B.
    expectedBack.prepend(u"Editor"_s);
    expectedBack.removeLast();
    QCOMPARE(back, expectedBack);
}

void tst_Accessibility::tabOrderInThePanels_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("typesetting") << u"optionBox1Click"_s
                                 << QStringList{u"ComboBox1"_s, u"ComboBox2"_s, u"Button1"_s, u"ComboBox6"_s,
                                                u"ComboBox3"_s, u"ComboBox4"_s, u"ComboBox5"_s, u"ArchiveEdit"_s,
                                                u"ArchiveBtn"_s, u"SFXBtn"_s};
    QTest::newRow("mail") << u"optionBox2Click"_s
                          << QStringList{u"Edit_To"_s, u"Edit_Subject"_s, u"Button_MailSend"_s,
                                         u"Button_disconnect"_s, u"ListBox1"_s, u"Button3"_s, u"Button4"_s,
                                         u"Edit_UserName"_s, u"Edit_AccountName"_s, u"Edit_Port"_s,
                                         u"Edit_MailAddress"_s, u"Edit_SmtpServer"_s, u"Combo_Security"_s,
                                         u"Edit_Password"_s, u"Edit_CaFile"_s, u"Button_CaFile"_s};
}

void tst_Accessibility::tabOrderInThePanels()
{
    QFETCH(QString, handler);
    QFETCH(QStringList, order);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.runHandler(handler);
    // With one panel open, its first control is the first stop of F6 from the editor, so the list
    // starts there without a Tab.
    QTest::keyClick(form.editor(), Qt::Key_F6);
    QStringList reached{QApplication::focusWidget()->objectName()};
    // Starts at 1 because the first control is already in the list: the ten controls of the
    // typesetting panel take nine Tabs.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(reached, order);
}

void tst_Accessibility::toolBarByKeyboard()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Editor *editor = form.editor();
    QTest::keyClicks(editor, u"abc"_s);
    editor->selectAll();
    // F6 to the tool bar, Tab to 太字, Space presses it.
    QTest::keyClick(editor, Qt::Key_F6);
    auto *bold = form.findChild<QAbstractButton *>(u"BoldButton"_s);
    // The limit of 20 ends the loop if Tab never comes to the button, and the comparison after it
    // then fails instead of the test hanging.
    for (int i = 0; i < 20 && QApplication::focusWidget() != bold; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), bold);
    QTest::keyClick(bold, Qt::Key_Space);
    QVERIFY(editor->selStyle() & FontStyle::Bold);
    // A click on a tool bar button leaves the focus where it was.
    editor->setFocus();
    QTest::mouseClick(bold, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), editor);
    // The text is still selected and was made bold by the Space key, so the mouse click has to
    // take the bold off again. That shows the click did its work without taking the focus.
    QVERIFY(!(editor->selStyle() & FontStyle::Bold));
}

void tst_Accessibility::statusPanelsSayWhatTheyShow_data()
{
    // The expected name is the panel's purpose, a space and the text it shows, while the value is
    // that text alone. The fixed hint has no purpose in front, so its name and value are the same.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // After two empty lines, Insert and "ab" on the third line.
    QTest::newRow("caret position") << u"StatusPanel0"_s << u"キャレットの位置 3行×1文字"_s << u"3行×1文字"_s;
    QTest::newRow("typing mode") << u"StatusPanel1"_s << u"入力モード 上書きモード"_s << u"上書きモード"_s;
    QTest::newRow("fixed hint, read as it stands")
        << u"StatusPanel2"_s << u"F3検索・F4置換"_s << u"F3検索・F4置換"_s;
    QTest::newRow("modified") << u"StatusPanel3"_s << u"変更の有無 変更あり"_s << u"変更あり"_s;
    QTest::newRow("sheet count") << u"SheetPanel"_s << u"原稿用紙の枚数 1枚 (20×20) 1枚目 3行"_s
                                 << u"1枚 (20×20) 1枚目 3行"_s;
}

void tst_Accessibility::statusPanelsSayWhatTheyShow()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    QFETCH(QString, value);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    auto *panel = form.findChild<QLabel *>(object);
    // Stops here if the object name matches no label, as the pointer is used for the text and the
    // interface below.
    QVERIFY(panel);
    // That the reader is told of each change is seen through the desktop's bus (app/atspi):
    // offscreen, Qt sends no accessibility events.
    Editor *editor = form.editor();
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Insert);
    QTest::keyClicks(editor, u"ab"_s);
    QCOMPARE(panel->text(), value);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(panel);
    QCOMPARE(a->role(), QAccessible::StaticText);
    QCOMPARE(a->text(QAccessible::Name), name);
    QCOMPARE(a->text(QAccessible::Value), value);
}

using BoxStep = std::function<void(QComboBox *)>;
Q_DECLARE_METATYPE(BoxStep)

void tst_Accessibility::formatBarBoxesSayPurposeAndEntry_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    QTest::addColumn<BoxStep>("step");
    QTest::addColumn<QString>("entry");
    // Down on a closed box moves to the next entry, so a box with nothing chosen yet goes to its
    // first one. The two colour rows start from different places and therefore end on different
    // entries with the same step.
    const BoxStep down = [](QComboBox *box) { QTest::keyClick(box, Qt::Key_Down); };
    QTest::newRow("text colour, 標準 to 黒") << u"ColorLookupComboBox1"_s << u"文字色"_s << down << u"黒"_s;
    QTest::newRow("background colour, none to 標準") << u"ColorLookupComboBox2"_s << u"背景色"_s << down << u"標準"_s;
    // Sets the text of the edit field directly, so the value read out has to follow that text
    // rather than a chosen list entry.
    QTest::newRow("typeface, as the selection shows it")
        << u"FontName"_s << u"書体"_s << BoxStep([](QComboBox *box) { box->setEditText(u"IPAexGothic"_s); })
        << u"IPAexGothic"_s;
}

void tst_Accessibility::formatBarBoxesSayPurposeAndEntry()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    QFETCH(BoxStep, step);
    QFETCH(QString, entry);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    auto *box = form.findChild<QComboBox *>(object);
    QVERIFY(box);
    step(box);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
    QCOMPARE(a->role(), QAccessible::ComboBox);
    QCOMPARE(a->text(QAccessible::Name), name);
    QCOMPARE(a->text(QAccessible::Value), entry);
    // The entry is also the box's text, where a reader on the desktop's bus takes a value in words.
    QAccessibleTextInterface *text = a->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), entry);
    // Its list stays its child, with every entry.
    QAccessibleInterface *list = a->child(0);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->childCount(), box->count());
    // The parent is compared by its object, so the list must lead a reader back to this very box
    // and not to some other interface.
    QCOMPARE(list->parent()->object(), box);
}

// Written out instead of using QTEST_MAIN, which would make a plain Qt application, so that the
// tests run under the program's own Application class. It has to exist before any widget is built.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    tst_Accessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
