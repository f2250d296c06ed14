/*
 * Builds the main form anew in each test and checks its menus, bars, start state, window
 * placement, accessible names, status bar messages, clipboard handling and command line.
 * ScriptedDialogs is passed to the form in place of real dialogs and records the prompts, so no
 * test waits for a user. init() points the settings at a fresh temporary folder for each test and
 * each data row, so a placement stored by one is not seen by the next. Controls are looked up by
 * object name, which makes those names something the form must keep. The menu and bar tests
 * flatten the widgets into text lines and compare them with the tables at the top.
 */
#include "app/mainform.h"
#include "document/documentfiles.h"
#include "document/recentfiles.h"
#include "base/error.h"
#include "base/fonts.h"
#include "base/settings.h"
#include "editing/updown.h"
#include "richtext/editor.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

using namespace tovi;
using namespace Qt::StringLiterals;

// The window's entries as the program's users know them, one line per entry:
// object name | caption | shortcut | hint. "-" lines are separators.
static const char16_t kMenuText[] = uR"(
File1|ファイル(&F)
  FileNewItem|新規作成(&N)|Ctrl+N|新規作成します
  FileOpenItem|開く(&O)...|Ctrl+O|ファイルを開きます
  ReOpen1|最近使ったファイルを開く(&R)||
  FileSaveItem|上書き保存(&S)|Ctrl+S|上書き保存します
  FileSaveAsItem|名前を付けて保存(&A)...||新しく名前を付けて保存します
  TXT1|TXTファイルで保存||
  Aozora1|青空文庫形式で書き出す||ルビや傍点を青空文庫形式の注記にしてテキストファイルに書き出します
  InstructionSheet1|指定一覧を印刷(&I)...||写植指定と原稿用紙の一覧（指定紙）を印刷します
  Compare1|比較する(&C)...||ほかの版と文字ごとに比べます（赤字照合）
  -
  FileExitItem|終了(&X)|Alt+X|終了
EditMenu|編集(&E)
  EditUndoItem|元に戻す(&U)|Ctrl+Z|アンドゥ（元に戻す）
  -
  EditCutItem|切り取り(&T)|Ctrl+X|切り取り
  EditCopyItem|コピー(&C)|Ctrl+C|コピー
  EditPasteItem|貼り付け(&P)|Ctrl+V|貼り付け
  -
  N22|選択範囲を削除(&D)|Ctrl+Del|選択範囲を削除
  N23|すべて選択(&A)|Ctrl+A|すべてを選択
  -
  N24|すべて削除||すべてを削除
Find1|検索(&S)
  Find2|文字列（後方）検索語の設定(&F)|Ctrl+F|文字列の検索
  FindNext1|次を検索|F3|
  FolderFind1|フォルダ内を検索(&D)...||文書のフォルダのファイルを検索します
  -
  N7|Textの先頭へ(&T)|Ctrl+Home|テキストの先頭にカーソルを移動します
  B1|Textの最終へ(&B)|Ctrl+End|テキストの最終へカーソルを移動します
  -
  GoLine|指定した行番号に移動(&L)||指定した行に移動します
  MarkHere|現在の位置を記憶(&M)||カーソルの現在位置を記憶します
  GoMark|記憶した位置へ移動(&R)||記憶した位置に移動します
  -
  Replace1|置換語の設定(&R)|Ctrl+R|
  RepMark2|ﾏｰｸされた単語を置換(&M)|F4|
  RepAll1|すべて置換(&A)||
ViewMenu|表示(&V)
  ViewPage|ページ(&P)||ページの表示で編集します
  ViewSheetHorizontal|原稿用紙 横書き(&H)||原稿用紙に横書きで編集します
  ViewSheetVertical|原稿用紙 縦書き(&V)||原稿用紙に縦書きで編集します
  -
  ZoomIn|拡大(&I)|Ctrl++|原稿用紙を拡大して表示します
  ZoomOut|縮小(&O)|Ctrl+-|原稿用紙を縮小して表示します
  ZoomReset|等倍(&R)|Ctrl+0|原稿用紙を元の大きさで表示します
FormatMenu|書式(&M)
  Ruby1|ルビ(&R)...||選択した文字にルビを付けます
  RubyRemove|ルビを外す(&E)||ルビを外します
  -
  Upright1|縦中横(&T)||選択した4文字までを縦中横にします（もう一度で戻します）
  -
  Emphasis1Item|傍点(&B)||
  EmphasisRemove|傍点を外す(&N)||傍点を外します
N27|オプション(&O)
  MSP6|文字サイズ6・MS明朝体に変更||フォントサイズ6・MS明朝体に変更します
  MSP7|文字サイズ7・MS明朝体に変更||フォントサイズ7・MS明朝体に変更します
  MSPG6|文字サイズ6・MSゴシック体に変更||フォントサイズ6・MSゴシック体に変更します
  MSPG7|文字サイズ7・MSゴシック体に変更||フォントサイズ7・MSゴシック体に変更します
  -
  N29|日付挿入||今日の日付を挿入します
  N30|時間挿入||現在時刻を挿入します
  -
  N12Item|マス目挿入（最終行/*行×*字）||
  masumeItem|マス目挿入（キャレット位置/*行×*字）||
  -
  optionBox1|写植指定||
  optionBox2|メールの送信||
  CheckBox1|入稿チェック||入稿の前に原稿を店の決まりと照らし合わせます
  InstructionBox1|指定一覧||写植指定と原稿用紙を順に一覧します
  -
  SheetSize1Item|原稿用紙の大きさ||
AboutA1|ヘルプ(&H)
  About1|バージョン情報(&A)||
)";

// Captions only: popupMenuMatchesTheCommandList() demands that these entries have no shortcut and
// no hint, so there are no columns for them.
static const char16_t kPopupText[] = uR"(
元に戻す(&U)
-
切り取り(&T)
コピー(&C)
貼り付け(&P)
-
選択範囲を削除(&D)
すべて選択(&A)
-
新規作成(&N)
ファイルを開く(&O)
上書き保存(&S)
名前を付けて保存(&A)
-
テキストの最初に移動
テキストの最後に移動
)";

// Bars: object name | tooltip | status bar text. "-" lines are separators.
static const char16_t kToolBarText[] = uR"(
NewFileOpENBtn|新規作成|RTF（リッチテキストファイル）を新規作成します
FileOpenButton|開く|ファイルを開きます
SaveButton|上書き保存|上書き保存します
-
PreviewButton|印刷レイアウト設定|印刷レイアウト設定
PrintButton|プレビューと印刷|プレビューと印刷ができます
-
UndoButton|アンドゥ処理|元に戻します
CutButton|切り取り|切り取り
CopyButton|コピー|コピー
PasteButton|貼り付け|貼り付け
-
LeftAlign|左揃え|左揃え
CenterAlign|中央揃え|中央揃え
RightAlign|右揃え|右揃え
-
BoldButton|太字|太字
ItalicButton|イタリック体|イタリック体
UnderLineButton|アンダーライン|アンダーライン
-
optionBtn1||表示/非表示
)";

// In the order of the panel's child objects, which need not be the order on the screen. A control
// without hints, such as UpDown1, still has its line, with empty columns.
static const char16_t kFormatBarText[] = uR"(
LindentButton|左インデントを減らします|左インデントを減らします
RindentButton|左インデントを増やします|左インデントを増やします
topButton|TextTop|テキストの最初にキャレット（カーソル）を移動します
EndButton|TextEnd|テキストの文末にキャレット（カーソル）を移動します
FontName|書体|書体
FontSize|文字サイズ|文字サイズ
UpDown1||
ColorLookupComboBox1|文字色|文字色
ColorLookupComboBox2|背景色|背景色
MailBtn|メールの送信|メールの送信
)";

// The raw strings begin and end with a line break. Skipping empty parts drops the empty pieces
// this makes; leading blanks stay, as they mark the entries of a menu.
static QStringList lines(const char16_t *text)
{
    return QString::fromUtf16(text).split(u'\n', Qt::SkipEmptyParts);
}

class tst_MainForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once for all tests. The display name belongs to the application and so holds for every
    // form created later.
    void initTestCase() { installJapaneseFontSubstitutes(); QApplication::setApplicationDisplayName(u"tovi"_s); }
    void init();
    void cleanup();

    void mainMenuMatchesTheCommandList();
    void popupMenuMatchesTheCommandList();
    void barsMatchTheCommandList();
    void buttonGlyphsAtEachDensity();
    void windowAtStart();
    void handlersRunThroughTheGuard();
    void placement_data();
    void placement();
    void placementIsSavedAtShutdown();
    void dialogsStartInTheDocumentsFolder_data();
    void dialogsStartInTheDocumentsFolder();
    void accessibleNames_data();
    void accessibleNames();
    void everyControlHasAnAccessibleName();
    void unwritableSettingsAreToldOnce();
    void unwritableSettingsWaitForTheDocumentsMessage();
    void hintSwitchesTheStatusBar();
    void clipboardDrivesThePasteCommands();
    void commandLineFile();
    void commandLineMissingFile();
    void editMarginsFollowTheSize();
    void versionBox();

private:
    // An optional, so that init() can create a new folder for a test and cleanup() delete it at a
    // fixed moment, while the test object lives on.
    std::optional<QTemporaryDir> m_dir;
};

// QtTest calls this before each test and before each row of a data-driven one. It must come before
// the form is created, or the form would work with settings from outside the test.
void tst_MainForm::init()
{
    m_dir.emplace();
    Settings::setStorageFolder(m_dir->path());
}

// Also runs after a failed test. The settings are turned away from the folder first, so they never
// name one that has been deleted.
void tst_MainForm::cleanup()
{
    Settings::setStorageFolder({});
    m_dir.reset();
}

void tst_MainForm::mainMenuMatchesTheCommandList()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    // Each entry of the menu bar must carry a submenu, since the object name in the first column
    // is the submenu's and not the action's.
    const QList<QAction *> menus = form.menuBar()->actions();
    QStringList built;
    for (QAction *m : menus) {
        built << m->menu()->objectName() + u'|' + m->text();
        for (QAction *a : m->menu()->actions()) {
            if (a->isSeparator()) {
                built << u"  -"_s;
                continue;
            }
            // PortableText writes a shortcut as "Ctrl+N" whatever the language or platform, so the
            // table holds everywhere.
            built << u"  "_s + a->objectName() + u'|' + a->text() + u'|' +
                         a->shortcut().toString(QKeySequence::PortableText) + u'|' + a->statusTip();
        }
    }
    QCOMPARE(built, lines(kMenuText));
    // actions() returns hidden entries too, so ReOpen1 has its line in the table although it
    // doesn't show while there are no recent files.
    QVERIFY(!form.findChild<QAction *>(u"ReOpen1"_s)->isVisible());
    QVERIFY(form.findChild<QAction *>(u"optionBox1"_s)->isCheckable());
    // The table shows the entries N12Item and masumeItem; the menus N12 and masume have object
    // names of their own and are looked up separately.
    QVERIFY(form.findChild<QMenu *>(u"N12"_s));
    QVERIFY(form.findChild<QMenu *>(u"masume"_s));
}

void tst_MainForm::popupMenuMatchesTheCommandList()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QMenu *popup = form.findChild<QMenu *>(u"PopupMenu1"_s);
    QVERIFY(popup);
    QStringList built;
    for (QAction *a : popup->actions()) {
        built << (a->isSeparator() ? u"-"_s : a->text());
        // The main menu already owns the keys. Qt treats one key on two actions of a window as
        // ambiguous and triggers neither, so a shortcut here could break the one there.
        QVERIFY(a->shortcut().isEmpty());
        QVERIFY(a->statusTip().isEmpty());
    }
    QCOMPARE(built, lines(kPopupText));
}

void tst_MainForm::barsMatchTheCommandList()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    auto *toolBar = form.findChild<QToolBar *>(u"ToolBar1"_s);
    QStringList built;
    for (QAction *a : toolBar->actions()) {
        if (a->isSeparator()) {
            built << u"-"_s;
            continue;
        }
        // The toolbar's actions stand for widgets, and the object name and hints compared here are
        // read from the widget.
        QWidget *w = toolBar->widgetForAction(a);
        built << w->objectName() + u'|' + w->toolTip() + u'|' + w->statusTip();
    }
    QCOMPARE(built, lines(kToolBarText));

    built.clear();
    QWidget *formatBar = form.findChild<QWidget *>(u"Panel3"_s);
    // children() also returns objects that are no widgets, such as a layout, and helpers without a
    // name. The cast and the name test leave those out, so a new control needs an object name to
    // be seen here.
    for (QObject *child : formatBar->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->objectName().isEmpty())
            built << w->objectName() + u'|' + w->toolTip() + u'|' + w->statusTip();
    }
    QCOMPARE(built, lines(kFormatBarText));

    // The tables say nothing about behaviour, sizes or captions, so a few of these are checked
    // directly from here on.
    for (const char16_t *name : {u"BoldButton", u"ItalicButton", u"UnderLineButton"})
        QVERIFY(form.findChild<QAbstractButton *>(QString::fromUtf16(name))->isCheckable());
    QVERIFY(!form.findChild<QAbstractButton *>(u"SaveButton"_s)->isCheckable());
    QCOMPARE(form.findChild<QWidget *>(u"optionBtn1"_s)->size(), QSize(75, 22));
    QCOMPARE(form.findChild<QWidget *>(u"SaveButton"_s)->size(), QSize(23, 22));
    QCOMPARE(form.findChild<QAbstractButton *>(u"MailBtn"_s)->text(), u"送信"_s);
    QCOMPARE(form.findChild<QAbstractButton *>(u"optionBtn1"_s)->text(), u"写植指定"_s);
}

void tst_MainForm::windowAtStart()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    // The same rectangle is expected in placement_data() wherever nothing can be restored, so a
    // change here has to be made there too.
    QCOMPARE(form.geometry(), QRect(193, 107, 606, 410));
    QCOMPARE(form.windowTitle(), u"新規作成 - tovi"_s);
    QCOMPARE(form.documents()->CurrentFileName, u"新規作成"_s);
    // One text and one width for each of the four status panels, from left to right; an empty text
    // means the panel is blank at the start.
    const QString texts[4] = {u""_s, u"挿入モード"_s, u"F3検索・F4置換"_s, u""_s};
    const int widths[4] = {150, 120, 120, 50};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(form.statusPanel(i)->text(), texts[i]);
        QCOMPARE(form.statusPanel(i)->width(), widths[i]);
    }
    QCOMPARE(form.findChild<QWidget *>(u"ToolBar1"_s)->height(), 28);
    QCOMPARE(form.findChild<QWidget *>(u"Panel3"_s)->height(), 32);
    QCOMPARE(form.findChild<QWidget *>(u"ruler"_s)->height(), 25);
    // The form hasn't been shown, so isVisible() would be false for every widget in it. isHidden()
    // singles out those that will stay away when the form appears.
    QVERIFY(form.findChild<QWidget *>(u"Panel1"_s)->isHidden());
    QVERIFY(form.findChild<QWidget *>(u"Panel2"_s)->isHidden());
    QCOMPARE(form.findChild<QWidget *>(u"Panel1"_s)->width(), 214);
    QCOMPARE(form.findChild<QWidget *>(u"Panel2"_s)->width(), 281);
    QVERIFY(form.editor());
    QCOMPARE(form.editor()->objectName(), u"Editor"_s);
    // The field must agree with the editor's font, so the size is read from there instead of being
    // written as a number.
    QCOMPARE(form.findChild<QLineEdit *>(u"FontSize"_s)->text(),
             QString::number(form.editor()->font().pointSize()));
    QCOMPARE(form.findChild<UpDown *>(u"UpDown1"_s)->maximum(), 100);
    auto *fontName = form.findChild<QComboBox *>(u"FontName"_s);
    QCOMPARE(fontName->currentText(), u"ＭＳ ゴシック"_s);
    QCOMPARE(fontName->maxVisibleItems(), 15);
    QCOMPARE(form.documents()->OpenDialog.defaultExt, u"RTF"_s);
    // The folder has to end in a separator; dialogsStartInTheDocumentsFolder() checks the full
    // paths.
    QVERIFY(form.documents()->OpenDialog.initialDir.endsWith(QDir::separator()));
    QVERIFY(form.documents()->SaveDialog1.initialDir.isEmpty());
    QCOMPARE(form.editor()->imeColors()[0], (ImeColor{rgb(0, 0, 255), rgb(255, 255, 255), 4}));
    QCOMPARE(form.editor()->imeColors()[3], (ImeColor{rgb(255, 0, 0), rgb(255, 255, 255), 1}));
}

void tst_MainForm::handlersRunThroughTheGuard()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    int runs = 0;
    // The menu entry, the context menu entry and the toolbar button all lead to the handler
    // registered under this one name. It counts and then throws, which shows both that each route
    // arrives and that the exception is caught on the way back: Qt doesn't support exceptions
    // passing through its signal delivery.
    form.registerHandler(u"FileSave"_s, [&] { ++runs; throw cannotCreateFile(u"/x/a.rtf"_s); });
    form.findChild<QAction *>(u"FileSaveItem"_s)->trigger();
    form.findChild<QAction *>(u"PopupSaveItem"_s)->trigger();
    form.findChild<QAbstractButton *>(u"SaveButton"_s)->click();
    QCOMPARE(runs, 3);
    // One error prompt per run, carrying the exception's text.
    QCOMPARE(dialogs.errors(), QStringList(3, u"ファイル /x/a.rtf を作成できません."_s));
    // Entries of commands that are not there yet do nothing.
    form.findChild<QAction *>(u"Find2"_s)->trigger();
    // Still the three errors from above, so the entry without a handler opened nothing.
    QCOMPARE(dialogs.prompts().size(), 3);
}

// Writes a saved placement under the key and name that placementIsSavedAtShutdown() reads. It is
// called before the form is created, so the form finds the value when it starts.
static void storePlacement(const QString &value)
{
    Settings key(u"\\Software\\tovi\\FormSize\\Bounds"_s);
    key.setValue(u"MainForm.Bounds"_s, value);
}

void tst_MainForm::placement_data()
{
    // A stored value has nine items: the state (0 normal, 1 minimized, 2 maximized), four more
    // that are -1 in a saved value, then left, top, right and bottom. Right and bottom are edges,
    // not sizes: 10,20,710,520 is a window at 10,20 that is 700 wide and 500 high.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("maximized");
    // A null string means that nothing is stored at all, as placement() checks with isNull().
    QTest::newRow("none saved") << QString() << QRect(193, 107, 606, 410) << false;
    QTest::newRow("normal") << u"0,-1,-1,-1,-1,10,20,710,520"_s << QRect(10, 20, 700, 500) << false;
    // The row has no rectangle because placement() doesn't compare the geometry of a maximized
    // window.
    QTest::newRow("maximized") << u"2,-1,-1,-1,-1,10,20,710,520"_s << QRect() << true;
    QTest::newRow("minimized opens normal") << u"1,-1,-1,-1,-1,30,40,530,440"_s << QRect(30, 40, 500, 400) << false;
    // The count must be exactly nine. One item fewer or more and the whole value is ignored, not
    // just the odd item.
    QTest::newRow("eight items: nothing restored") << u"0,-1,-1,-1,-1,10,20,710"_s << QRect(193, 107, 606, 410) << false;
    QTest::newRow("ten items: nothing restored") << u"0,-1,-1,-1,-1,10,20,710,520,1"_s << QRect(193, 107, 606, 410) << false;
    // The default edges are 193, 107, 799 and 517. The unreadable left stays 193 while the others
    // are taken, so the width is 799 - 193 = 606 and the height 527 - 20 = 507.
    QTest::newRow("a bad item keeps its value") << u"0,-1,-1,-1,-1,x,20,799,527"_s << QRect(193, 20, 606, 507) << false;
    QTest::newRow("garbage") << u"hello"_s << QRect(193, 107, 606, 410) << false;
    // The offscreen platform has one screen of 800 x 800.
    QTest::newRow("off every screen comes onto it") << u"0,-1,-1,-1,-1,5000,5000,5600,5400"_s << QRect(200, 400, 600, 400) << false;
    // Its window frame is 2 pixels wide, and it keeps the frame's top left on the screen.
    QTest::newRow("left of the screen comes onto it") << u"0,-1,-1,-1,-1,-3000,100,-2400,500"_s << QRect(2, 100, 600, 400) << false;
    // 500 + 600 passes the right edge at 800, so the window moves left to 800 - 600 = 200. Its
    // size and top are kept.
    QTest::newRow("partly off the right edge") << u"0,-1,-1,-1,-1,500,100,1100,500"_s << QRect(200, 100, 600, 400) << false;
    // Both sides are cut to the screen's 800 before the frame's 2 pixels set the position.
    QTest::newRow("larger than the screen") << u"0,-1,-1,-1,-1,0,0,200000,200000"_s << QRect(2, 2, 800, 800) << false;
    // The width would be 710 + 2147483648 = 2147484358, more than an int can hold. The result must
    // still be the screen's 800 with the left side at 2, so the arithmetic must not overflow.
    QTest::newRow("lowest int as left") << u"0,-1,-1,-1,-1,-2147483648,20,710,520"_s << QRect(2, 20, 800, 500) << false;
    // All four edges are equal, which leaves a window of no size, so the default is used.
    QTest::newRow("highest ints everywhere") << u"0,2147483647,2147483647,2147483647,2147483647,2147483647,2147483647,2147483647,2147483647"_s
                                             << QRect(193, 107, 606, 410) << false;
    // 2147483648 is one more than the highest int and counts as unreadable. The right edge stays
    // at the default 799, which gives a width of 799 - 10 = 789.
    QTest::newRow("beyond int keeps its value") << u"0,-1,-1,-1,-1,10,20,2147483648,520"_s << QRect(10, 20, 789, 500) << false;
    QTest::newRow("right before left: nothing restored") << u"0,-1,-1,-1,-1,700,20,10,520"_s << QRect(193, 107, 606, 410) << false;
}

void tst_MainForm::placement()
{
    QFETCH(QString, stored);
    QFETCH(QRect, geometry);
    QFETCH(bool, maximized);
    if (!stored.isNull()) storePlacement(stored);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    // Maximizing and moving onto the screen are judged on the window as it appears, so the test
    // waits until it is there.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.isMaximized(), maximized);
    // Holds for every row: a window saved as minimized must not come up minimized.
    QVERIFY(!form.isMinimized());
    if (!maximized) QCOMPARE(form.geometry(), geometry);
}

// Three forms in a row: the first saves a normal placement, the second a maximized one, and the
// third has to open by what the second left behind. The inner blocks destroy each form before the
// next step.
void tst_MainForm::placementIsSavedAtShutdown()
{
    {
        ScriptedDialogs dialogs;
        TMainForm form(dialogs);
        form.show();
        form.setGeometry(50, 60, 640, 480);
        QVERIFY(form.close());
        QVERIFY(dialogs.prompts().isEmpty());
    }
    Settings key(u"\\Software\\tovi\\FormSize\\Bounds"_s);
    // The stored edges are 50 + 640 = 690 and 60 + 480 = 540.
    QCOMPARE(key.string(u"MainForm.Bounds"_s), u"0,-1,-1,-1,-1,50,60,690,540"_s);
    {
        ScriptedDialogs dialogs;
        TMainForm form(dialogs);
        form.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.close();
    }
    // Read through the key object made before the second form ran, so string() has to return the
    // present value and not an earlier one. Only the state is compared.
    QVERIFY(key.string(u"MainForm.Bounds"_s).startsWith(u"2,"_s));
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    // Plain show(), so being maximized can come only from the saved state.
    form.show();
    QVERIFY(form.isMaximized());
}

void tst_MainForm::dialogsStartInTheDocumentsFolder_data()
{
    QTest::addColumn<bool>("documentsExists");
    QTest::addColumn<QString>("folder");
    // Relative to the test's temporary folder. The closing slash is part of the expected value.
    QTest::newRow("the documents folder") << true << u"home/Documents/"_s;
    QTest::newRow("home without a documents folder") << false << u"home/"_s;
}

void tst_MainForm::dialogsStartInTheDocumentsFolder()
{
    QFETCH(bool, documentsExists);
    QFETCH(QString, folder);
    const QByteArray oldHome = qgetenv("HOME");
    // A home folder inside the temporary one, so the result doesn't depend on whether the user
    // running the test has a documents folder.
    const QString home = m_dir->filePath(u"home"_s);
    QVERIFY(QDir().mkpath(home));
    if (documentsExists) QVERIFY(QDir(home).mkdir(u"Documents"_s));
    qputenv("HOME", home.toLocal8Bit());
    // Keeps QStandardPaths away from the user's own folder settings, so the documents folder
    // follows HOME.
    QStandardPaths::setTestModeEnabled(true);
    {
        ScriptedDialogs dialogs;
        TMainForm form(dialogs);
        // Compared inside the block, so the form is gone before the test mode and HOME are put
        // back below.
        QCOMPARE(form.documents()->OpenDialog.initialDir, m_dir->filePath(folder));
        QCOMPARE(form.documents()->SaveDialog.initialDir, m_dir->filePath(folder));
        // Unlike the other two, this dialog is given no starting folder.
        QCOMPARE(form.documents()->SaveDialog1.initialDir, QString());
    }
    QStandardPaths::setTestModeEnabled(false);
    qputenv("HOME", oldHome);
}

// The name a screen reader is given. On Linux Qt names a combo box by its text and leaves
// its name to the relations it reports, which are made from the accessible name.
static QString accessibleName(QWidget *w)
{
    // Asking the combo box's accessible interface would return its current text, such as a font's
    // name, and the test would pass without any name having been set.
    if (qobject_cast<QComboBox *>(w)) return w->accessibleName();
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    // A widget without an accessible interface gives an empty name, which
    // everyControlHasAnAccessibleName() then reports.
    return a ? a->text(QAccessible::Name) : QString();
}

void tst_MainForm::accessibleNames_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    // A hint has a short part, shown as the tooltip, and a long part for the status bar. The name
    // is the short one, without the long part's ending.
    QTest::newRow("toolbar button with two-part hint") << u"SaveButton"_s << u"上書き保存"_s;
    QTest::newRow("toolbar button with one-part hint") << u"CutButton"_s << u"切り取り"_s;
    QTest::newRow("toggle button") << u"BoldButton"_s << u"太字"_s;
    // This button has no tooltip, so its caption is the only source of a name.
    QTest::newRow("push button with its caption") << u"optionBtn1"_s << u"写植指定"_s;
    QTest::newRow("format bar button") << u"topButton"_s << u"TextTop"_s;
    QTest::newRow("font name field") << u"FontName"_s << u"書体"_s;
    QTest::newRow("font size field") << u"FontSize"_s << u"文字サイズ"_s;
    // Has neither caption nor hint and therefore needs a name set for it alone.
    QTest::newRow("the spinner without a hint") << u"UpDown1"_s << u"文字サイズの増減"_s;
    QTest::newRow("colour box") << u"ColorLookupComboBox2"_s << u"背景色"_s;
    QTest::newRow("text colour box") << u"ColorLookupComboBox1"_s << u"文字色"_s;
    QTest::newRow("the ruler") << u"ruler"_s << u"ルーラー"_s;
    // The caption goes before the hint here: the tooltip is メールの送信, but the name is the text on
    // the button.
    QTest::newRow("mail button") << u"MailBtn"_s << u"送信"_s;
    QTest::newRow("the editor") << u"Editor"_s << u"本文"_s;
}

void tst_MainForm::accessibleNames()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    QWidget *w = form.findChild<QWidget *>(object);
    QVERIFY(w);
    QCOMPARE(accessibleName(w), name);
}

// Decides which widgets a user can operate and so must have a name. The exceptions come first,
// because the types they rule out would match the list at the end.
static bool isControl(QWidget *w)
{
    if (w->objectName().startsWith(u"qt_"_s)) return false; // the parts of Qt's own widgets
    // The parts inside a combo box, such as its line edit, are covered by the box's own name.
    if (qobject_cast<QComboBox *>(w->parentWidget())) return false;
    // A scroll bar is a QAbstractSlider and would otherwise count as a control.
    if (qobject_cast<QScrollBar *>(w)) return false;
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w) ||
           qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractSlider *>(w) ||
           qobject_cast<QTextEdit *>(w) || qobject_cast<UpDown *>(w);
}

void tst_MainForm::everyControlHasAnAccessibleName()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    // Collected instead of failing at the first one, so a single run names every control that
    // lacks a name.
    QStringList nameless;
    int controls = 0;
    for (QWidget *w : form.findChildren<QWidget *>()) {
        if (!isControl(w)) continue;
        ++controls;
        if (accessibleName(w).trimmed().isEmpty())
            nameless << w->objectName() + u'(' + QString::fromLatin1(w->metaObject()->className()) + u')';
    }
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u", "_s)));
    // Shows that isControl() still recognises the controls; if it matched none, the list above
    // would be empty for the wrong reason.
    QVERIFY(controls > 30);
}

void tst_MainForm::unwritableSettingsAreToldOnce()
{
    // A regular file where the settings folder should be: no write can succeed, also for root.
    const QString notAFolder = m_dir->filePath(u"config"_s);
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Replaces the folder set by init(); cleanup() undoes it like any other.
    Settings::setStorageFolder(notAFolder);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString told = u"設定を保存できません（%1）"_s.arg(m_dir->filePath(u"config/tovi.ini"_s));
    QCOMPARE(form.statusBar()->currentMessage(), told);
    // A message takes over the whole status bar, so all four panels give way to it.
    for (int i = 0; i < 4; ++i) QVERIFY(form.statusPanel(i)->isHidden());
    QVERIFY(dialogs.prompts().isEmpty());
    form.statusBar()->clearMessage();
    // Saving again after the message was cleared must not bring it back: the user is told once per
    // form.
    form.documents()->HistoryMenu1->save();
    QCOMPARE(form.statusBar()->currentMessage(), QString());
    // Closing saves the placement, which can't succeed here either. The form must still close, and
    // without a dialog.
    QVERIFY(form.close());
    QVERIFY(dialogs.prompts().isEmpty());
}

void tst_MainForm::unwritableSettingsWaitForTheDocumentsMessage()
{
    const QString notAFolder = m_dir->filePath(u"config"_s);
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    Settings::setStorageFolder(notAFolder);
    // TOVI_TEST_DATA is joined to the rest by literal concatenation, so it must be a string
    // literal. cleanPath() then resolves the "/../.." in the text.
    const QString shape = QDir::cleanPath(QStringLiteral(TOVI_TEST_DATA "/../../document/data/shapeandobject.rtf"));
    ScriptedDialogs dialogs;
    // Two messages are due at the start: one about content of the file that couldn't be read, one
    // about the settings.
    TMainForm form(dialogs, {shape});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString unread = u"読み込めない内容がありました（図形、オブジェクト）。保存するとこの部分は失われます"_s;
    QCOMPARE(dialogs.errors(), QStringList());
    // The document's message comes first, because it warns that saving would lose content. The one
    // about the settings must not cover it.
    QCOMPARE(form.statusBar()->currentMessage(), unread);
    form.statusBar()->clearMessage();
    // Clearing the first message lets the waiting one appear. After it is cleared too, nothing may
    // follow.
    QCOMPARE(form.statusBar()->currentMessage(), u"設定を保存できません（%1）"_s.arg(m_dir->filePath(u"config/tovi.ini"_s)));
    form.statusBar()->clearMessage();
    QCOMPARE(form.statusBar()->currentMessage(), QString());
}

void tst_MainForm::hintSwitchesTheStatusBar()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *save = form.findChild<QWidget *>(u"SaveButton"_s);
    QCOMPARE(save->toolTip(), u"上書き保存"_s);

    // Entering a control with a hint sends its long part to the window.
    QEvent enter(QEvent::Enter);
    // Delivers the event directly, so the test doesn't depend on where the mouse pointer is.
    QApplication::sendEvent(save, &enter);
    QCOMPARE(form.statusBar()->currentMessage(), u"上書き保存します"_s);
    for (int i = 0; i < 4; ++i) QVERIFY(form.statusPanel(i)->isHidden());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(save, &leave);
    QCOMPARE(form.statusBar()->currentMessage(), QString());
    // The panels must come back when the pointer leaves, with their texts unchanged.
    for (int i = 0; i < 4; ++i) QVERIFY(!form.statusPanel(i)->isHidden());
    QCOMPARE(form.statusPanel(2)->text(), u"F3検索・F4置換"_s);

    // A highlighted menu item does the same.
    form.findChild<QAction *>(u"FileNewItem"_s)->showStatusText(&form);
    // showStatusText() sends the form the same status tip event that highlighting the entry in an
    // open menu would.
    QCOMPARE(form.statusBar()->currentMessage(), u"新規作成します"_s);
    QVERIFY(form.statusPanel(0)->isHidden());
}

void tst_MainForm::clipboardDrivesThePasteCommands()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *button = form.findChild<QAbstractButton *>(u"PasteButton"_s);
    auto *item = form.findChild<QAction *>(u"EditPasteItem"_s);
    auto *popupItem = form.findChild<QAction *>(u"PopupPasteItem"_s);

    QGuiApplication::clipboard()->setText(u"原稿"_s);
    // The form learns of a clipboard change through a signal, which may arrive later, so this
    // polls for a while. The menu item is then checked without waiting, as it must change along
    // with the button.
    QTRY_VERIFY(button->isEnabled());
    QVERIFY(item->isEnabled());

    QGuiApplication::clipboard()->clear();
    QTRY_VERIFY(!button->isEnabled());
    QVERIFY(!item->isEnabled());

    auto *data = new QMimeData;
    // Data in a format the editor can't paste: having something on the clipboard isn't enough to
    // enable the commands.
    data->setData(u"application/octet-stream"_s, "\x01\x02");
    // The clipboard takes ownership of data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    QTRY_VERIFY(!item->isEnabled());
    QVERIFY(!button->isEnabled());
    QVERIFY(popupItem->isEnabled()); // the context menu's item is left alone
}

void tst_MainForm::commandLineFile()
{
    const QString path = m_dir->filePath(u"原稿.txt"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(u"一行目\n二行目"_s.toUtf8());
    f.close();
    ScriptedDialogs dialogs;
    // Only the first argument is opened; the second names no file and must not lead to an error.
    TMainForm form(dialogs, {path, u"ignored"_s});
    // The file has bare line feeds, while the editor's text() gives each break as a carriage
    // return and a line feed.
    QCOMPARE(form.editor()->text(), u"一行目\r\n二行目"_s);
    // The text is loaded but the document keeps the name of a new one, both in the title and in
    // CurrentFileName.
    QCOMPARE(form.windowTitle(), u"新規作成 - tovi"_s);
    QCOMPARE(form.documents()->CurrentFileName, u"新規作成"_s);
    QVERIFY(dialogs.prompts().isEmpty());
}

void tst_MainForm::commandLineMissingFile()
{
    const QString path = m_dir->filePath(u"無い.rtf"_s);
    ScriptedDialogs dialogs;
    TMainForm form(dialogs, {path});
    // The error is raised while the form is being created. It is reported once, and the form goes
    // on with an empty new document.
    QCOMPARE(dialogs.errors(), QStringList{u"ファイル %1 は開けません."_s.arg(path)});
    QCOMPARE(form.editor()->text(), QString());
    QCOMPARE(form.windowTitle(), u"新規作成 - tovi"_s);
}

void tst_MainForm::editMarginsFollowTheSize()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The starting width, then a wider and a narrower one, so the margins are seen to follow in
    // both directions.
    for (int width : {606, 900, 420}) {
        form.resize(width, 410);
        // Lets the layout take up the new size before the rectangle is read.
        QCoreApplication::processEvents();
        const QRect r = form.editor()->formattingRect();
        QCOMPARE(r.left(), 6);
        QCOMPARE(r.top(), 0);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a viewport 600
        // wide, right() must be 593: 600 - 594 = 6.
        QCOMPARE(form.editor()->viewport()->width() - (r.right() + 1), 6);
    }
}

void tst_MainForm::versionBox()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    form.findChild<QAction *>(u"About1"_s)->trigger();
    // Only prompts of the Notice type are taken, so an error shown instead would leave the list
    // empty and fail on the next line.
    const auto notices = dialogs.prompts(ScriptedDialogs::Type::Notice);
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices[0].text.startsWith(u"tovi/ver1.11\r\n"_s));
    // The version line must be followed by at least one more line, whose wording is left open.
    QVERIFY(notices[0].text.split(u"\r\n"_s).size() >= 2);
}

// The glyphs are 16 pixels at every density, in as many device pixels as the screen has,
// whatever room a bar gives its buttons; a disabled one is drawn grey, not the same.
void tst_MainForm::buttonGlyphsAtEachDensity()
{
    ScriptedDialogs dialogs;
    TMainForm form(dialogs);
    for (const char *name : {"NewFileOpENBtn", "UndoButton", "BoldButton", "LeftAlign", "LindentButton"}) {
        auto *button = form.findChild<QAbstractButton *>(QString::fromLatin1(name));
        // The null test comes first, so a renamed button fails with its name instead of crashing
        // the test.
        QVERIFY2(button && !button->icon().isNull(), name);
        const QIcon icon = button->icon();
        for (int ratio : {1, 2, 3}) {
            // The smallest offer is the glyph's own size, the next what the button asks for, the
            // last is larger. None of them may stretch the glyph: at ratio 2 the pixmap is 32 x 32
            // for each.
            for (const QSize offered : {QSize(16, 16), button->iconSize(), QSize(24, 24)}) {
                const QPixmap normal = icon.pixmap(offered, ratio, QIcon::Normal);
                QCOMPARE(normal.size(), QSize(16, 16) * ratio);
                // QPixmap has no comparison of its own, so both are turned into images and
                // compared by their pixels.
                QVERIFY(normal.toImage() != icon.pixmap(offered, ratio, QIcon::Disabled).toImage());
            }
        }
    }
}

// Starts a full QApplication, which widgets need. The rows in placement_data() count on the
// offscreen platform with its 800 x 800 screen, so the test has to be run on that one.
QTEST_MAIN(tst_MainForm)
#include "tst_mainform.moc"
