/*
 * Keeps the main menu, the editor's context menu and the two bars as constant arrays and hands
 * them out as spans, so nothing is built or copied here and the views stay valid for the whole
 * run. Rows are filled by position, so the order of the fields in CommandRow and BarRow is part of
 * every row. A handler is only a name: rows in different tables that carry the same name ask for
 * the same handler, and a renamed one must change in each of them. splitHint then turns a row's
 * hint into its tooltip and status bar texts.
 */
#include "commandtables.h"

namespace tovi {
namespace {

using R = CommandRow;

// ReOpen1 is an Item with a null handler, so its row alone gives it no action. An ampersand in a
// caption marks the letter that Qt underlines and takes as the access key; the letters differ
// within this menu, so each one picks a single row.
const CommandRow kFile[] = {
    {R::Item, "FileNewItem", u"新規作成(&N)", "Ctrl+N", u"新規作成します", "FileNew"},
    {R::Item, "FileOpenItem", u"開く(&O)...", "Ctrl+O", u"ファイルを開きます", "FileOpen"},
    {R::Item, "ReOpen1", u"最近使ったファイルを開く(&R)", nullptr, nullptr, nullptr},
    {R::Item, "FileSaveItem", u"上書き保存(&S)", "Ctrl+S", u"上書き保存します", "FileSave"},
    {R::Item, "FileSaveAsItem", u"名前を付けて保存(&A)...", nullptr, u"新しく名前を付けて保存します", "FileSaveAs"},
    {R::Item, "TXT1", u"TXTファイルで保存", nullptr, nullptr, "txtSaveClick"},
    {R::Item, "Aozora1", u"青空文庫形式で書き出す", nullptr, u"ルビや傍点を青空文庫形式の注記にしてテキストファイルに書き出します", "aozoraSaveClick"},
    {R::Item, "InstructionSheet1", u"指定一覧を印刷(&I)...", nullptr, u"写植指定と原稿用紙の一覧（指定紙）を印刷します", "InstructionSheetClick"},
    {R::Item, "Compare1", u"比較する(&C)...", nullptr, u"ほかの版と文字ごとに比べます（赤字照合）", "CompareClick"},
    {R::Separator, "N1", u"-", nullptr, nullptr, nullptr},
    {R::Item, "FileExitItem", u"終了(&X)", "Alt+X", u"終了", "FileExit"},
};

// N22Click and N23Click are also named by the delete and select-all rows of kPopup, so both tables
// have to change together. N24 clears everything and, unlike its neighbours, carries no shortcut.
const CommandRow kEdit[] = {
    {R::Item, "EditUndoItem", u"元に戻す(&U)", "Ctrl+Z", u"アンドゥ（元に戻す）", "EditUndo"},
    {R::Separator, "N2", u"-", nullptr, nullptr, nullptr},
    {R::Item, "EditCutItem", u"切り取り(&T)", "Ctrl+X", u"切り取り", "EditCut"},
    {R::Item, "EditCopyItem", u"コピー(&C)", "Ctrl+C", u"コピー", "EditCopy"},
    {R::Item, "EditPasteItem", u"貼り付け(&P)", "Ctrl+V", u"貼り付け", "EditPaste"},
    {R::Separator, "N3", u"-", nullptr, nullptr, nullptr},
    {R::Item, "N22", u"選択範囲を削除(&D)", "Ctrl+Del", u"選択範囲を削除", "N22Click"},
    {R::Item, "N23", u"すべて選択(&A)", "Ctrl+A", u"すべてを選択", "N23Click"},
    {R::Separator, "N4", u"-", nullptr, nullptr, nullptr},
    {R::Item, "N24", u"すべて削除", nullptr, u"すべてを削除", "N24Click"},
};

// A shortcut may occur only once over all the tables: Qt treats a key shared by two enabled
// actions of one window as ambiguous and triggers neither. Before giving a key to a row here, look
// for it in the other menus too.
const CommandRow kFind[] = {
    {R::Item, "Find2", u"文字列（後方）検索語の設定(&F)", "Ctrl+F", u"文字列の検索", "Find2Click"},
    {R::Item, "FindNext1", u"次を検索", "F3", nullptr, "FindNext1Click"},
    {R::Item, "FolderFind1", u"フォルダ内を検索(&D)...", nullptr, u"文書のフォルダのファイルを検索します", "FolderFindClick"},
    {R::Separator, "N5", u"-", nullptr, nullptr, nullptr},
    {R::Item, "N7", u"Textの先頭へ(&T)", "Ctrl+Home", u"テキストの先頭にカーソルを移動します", "N7Click"},
    {R::Item, "B1", u"Textの最終へ(&B)", "Ctrl+End", u"テキストの最終へカーソルを移動します", "B1Click"},
    {R::Separator, "N6", u"-", nullptr, nullptr, nullptr},
    {R::Item, "GoLine", u"指定した行番号に移動(&L)", nullptr, u"指定した行に移動します", "GoLineClick"},
    {R::Item, "MarkHere", u"現在の位置を記憶(&M)", nullptr, u"カーソルの現在位置を記憶します", "MarkHereClick"},
    {R::Item, "GoMark", u"記憶した位置へ移動(&R)", nullptr, u"記憶した位置に移動します", "GoMarkClick"},
    {R::Separator, "N8", u"-", nullptr, nullptr, nullptr},
    {R::Item, "Replace1", u"置換語の設定(&R)", "Ctrl+R", nullptr, "Replace1Click"},
    {R::Item, "RepMark2", u"ﾏｰｸされた単語を置換(&M)", "F4", nullptr, "RepMark2Click"},
    {R::Item, "RepAll1", u"すべて置換(&A)", nullptr, nullptr, "RepAll1Click"},
};

// Checkable says that a row carries a tick, not that ticking one view clears the other two; a row
// has no field that could tie them together. In "Ctrl++" the first plus joins and the second is
// the key itself, and "Ctrl+-" is Ctrl with minus in the same way.
const CommandRow kView[] = {
    {R::Checkable, "ViewPage", u"ページ(&P)", nullptr, u"ページの表示で編集します", "ViewPageClick"},
    {R::Checkable, "ViewSheetHorizontal", u"原稿用紙 横書き(&H)", nullptr, u"原稿用紙に横書きで編集します", "ViewSheetHorizontalClick"},
    {R::Checkable, "ViewSheetVertical", u"原稿用紙 縦書き(&V)", nullptr, u"原稿用紙に縦書きで編集します", "ViewSheetVerticalClick"},
    {R::Separator, "N40", u"-", nullptr, nullptr, nullptr},
    {R::Item, "ZoomIn", u"拡大(&I)", "Ctrl++", u"原稿用紙を拡大して表示します", "ZoomInClick"},
    {R::Item, "ZoomOut", u"縮小(&O)", "Ctrl+-", u"原稿用紙を縮小して表示します", "ZoomOutClick"},
    {R::Item, "ZoomReset", u"等倍(&R)", "Ctrl+0", u"原稿用紙を元の大きさで表示します", "ZoomResetClick"},
};
// A Submenu row has no handler, and CommandRow has no field for child rows, so Emphasis1 is only
// the entry that opens the submenu. Its object name is what the entries have to be attached by.
const CommandRow kFormat[] = {
    {R::Item, "Ruby1", u"ルビ(&R)...", nullptr, u"選択した文字にルビを付けます", "RubyClick"},
    {R::Item, "RubyRemove", u"ルビを外す(&E)", nullptr, u"ルビを外します", "RubyRemoveClick"},
    {R::Separator, "N41", u"-", nullptr, nullptr, nullptr},
    {R::Item, "Upright1", u"縦中横(&T)", nullptr, u"選択した4文字までを縦中横にします（もう一度で戻します）", "UprightClick"},
    {R::Separator, "N42", u"-", nullptr, nullptr, nullptr},
    {R::Submenu, "Emphasis1", u"傍点(&B)", nullptr, nullptr, nullptr},
    {R::Item, "EmphasisRemove", u"傍点を外す(&N)", nullptr, u"傍点を外します", "EmphasisRemoveClick"},
};

// A row cannot pass an argument to its handler, so each pair of size and typeface has a handler
// name of its own, and a further pair needs a further name. optionBox1Click is shared with the
// push button optionBtn1 in kToolBar.
const CommandRow kOptions[] = {
    {R::Item, "MSP6", u"文字サイズ6・MS明朝体に変更", nullptr, u"フォントサイズ6・MS明朝体に変更します", "MSP6Click"},
    {R::Item, "MSP7", u"文字サイズ7・MS明朝体に変更", nullptr, u"フォントサイズ7・MS明朝体に変更します", "MSP7Click"},
    {R::Item, "MSPG6", u"文字サイズ6・MSゴシック体に変更", nullptr, u"フォントサイズ6・MSゴシック体に変更します", "MSPG6Click"},
    {R::Item, "MSPG7", u"文字サイズ7・MSゴシック体に変更", nullptr, u"フォントサイズ7・MSゴシック体に変更します", "MSPG7Click"},
    {R::Separator, "N9", u"-", nullptr, nullptr, nullptr},
    {R::Item, "N29", u"日付挿入", nullptr, u"今日の日付を挿入します", "N29Click"},
    {R::Item, "N30", u"時間挿入", nullptr, u"現在時刻を挿入します", "N30Click"},
    {R::Separator, "N10", u"-", nullptr, nullptr, nullptr},
    {R::Submenu, "N12", u"マス目挿入（最終行/*行×*字）", nullptr, nullptr, nullptr},
    {R::Submenu, "masume", u"マス目挿入（キャレット位置/*行×*字）", nullptr, nullptr, nullptr},
    {R::Separator, "N11", u"-", nullptr, nullptr, nullptr},
    {R::Checkable, "optionBox1", u"写植指定", nullptr, nullptr, "optionBox1Click"},
    {R::Checkable, "optionBox2", u"メールの送信", nullptr, nullptr, "optionBox2Click"},
    {R::Checkable, "CheckBox1", u"入稿チェック", nullptr, u"入稿の前に原稿を店の決まりと照らし合わせます", "CheckClick"},
    {R::Checkable, "InstructionBox1", u"指定一覧", nullptr, u"写植指定と原稿用紙を順に一覧します", "InstructionListClick"},
    {R::Separator, "N13", u"-", nullptr, nullptr, nullptr},
    {R::Submenu, "SheetSize1", u"原稿用紙の大きさ", nullptr, nullptr, nullptr},
};

const CommandRow kHelp[] = {
    {R::Item, "About1", u"バージョン情報(&A)", nullptr, nullptr, "About1Click"},
};

// Each entry holds a span over one of the arrays above, with the count taken from the array's
// type: a row added there shows up here without any other change. The spans point into the arrays,
// so those must keep static lifetime.
const MenuTable kMainMenu[] = {
    {"File1", u"ファイル(&F)", kFile},
    {"EditMenu", u"編集(&E)", kEdit},
    {"Find1", u"検索(&S)", kFind},
    {"ViewMenu", u"表示(&V)", kView},
    {"FormatMenu", u"書式(&M)", kFormat},
    {"N27", u"オプション(&O)", kOptions},
    {"AboutA1", u"ヘルプ(&H)", kHelp},
};

// The shortcuts are left null although most commands here also stand in the main menu, where their
// keys are already given; a second Ctrl+Z would be ambiguous. The last two rows do not use the
// handlers of the main menu's N7 and B1; End2ButtonClick is the one EndButton in kFormatBar names.
const CommandRow kPopup[] = {
    {R::Item, "PopupUndoItem", u"元に戻す(&U)", nullptr, nullptr, "EditUndo"},
    {R::Separator, "N13", u"-", nullptr, nullptr, nullptr},
    {R::Item, "PopupCutItem", u"切り取り(&T)", nullptr, nullptr, "EditCut"},
    {R::Item, "PopupCopyItem", u"コピー(&C)", nullptr, nullptr, "EditCopy"},
    {R::Item, "PopupPasteItem", u"貼り付け(&P)", nullptr, nullptr, "EditPaste"},
    {R::Separator, "N14", u"-", nullptr, nullptr, nullptr},
    {R::Item, "PopupDeleteItem", u"選択範囲を削除(&D)", nullptr, nullptr, "N22Click"},
    {R::Item, "PopupSelectAllItem", u"すべて選択(&A)", nullptr, nullptr, "N23Click"},
    {R::Separator, "N15", u"-", nullptr, nullptr, nullptr},
    {R::Item, "PopupNewItem", u"新規作成(&N)", nullptr, nullptr, "FileNew"},
    {R::Item, "PopupOpenItem", u"ファイルを開く(&O)", nullptr, nullptr, "FileOpen"},
    {R::Item, "PopupSaveItem", u"上書き保存(&S)", nullptr, nullptr, "FileSave"},
    {R::Item, "PopupSaveAsItem", u"名前を付けて保存(&A)", nullptr, nullptr, "FileSaveAs"},
    {R::Separator, "N16", u"-", nullptr, nullptr, nullptr},
    {R::Item, "PopupTopItem", u"テキストの最初に移動", nullptr, nullptr, "Top2ButtonClick"},
    {R::Item, "PopupEndItem", u"テキストの最後に移動", nullptr, nullptr, "End2ButtonClick"},
};

using B = BarRow;

// New, open and save name the same handlers as the File menu, but undo, cut, copy and paste have
// names of their own, so giving EditCut another handler does not reach CutButton. Rows that leave
// out the last field get the default width of 23.
const BarRow kToolBar[] = {
    {B::Flat, "NewFileOpENBtn", nullptr, u"新規作成|RTF（リッチテキストファイル）を新規作成します", "FileNew"},
    {B::Flat, "FileOpenButton", nullptr, u"開く|ファイルを開きます", "FileOpen"},
    {B::Flat, "SaveButton", nullptr, u"上書き保存|上書き保存します", "FileSave"},
    {B::Separator, "ToolButton1", nullptr, nullptr, nullptr},
    {B::Flat, "PreviewButton", nullptr, u"印刷レイアウト設定", "PreviewButtonClick"},
    {B::Flat, "PrintButton", nullptr, u"プレビューと印刷|プレビューと印刷ができます", "PrintButtonClick"},
    {B::Separator, "ToolButton2", nullptr, nullptr, nullptr},
    {B::Flat, "UndoButton", nullptr, u"アンドゥ処理|元に戻します", "UndoButtonClick"},
    {B::Flat, "CutButton", nullptr, u"切り取り", "CutButtonClick"},
    {B::Flat, "CopyButton", nullptr, u"コピー", "CopyButtonClick"},
    {B::Flat, "PasteButton", nullptr, u"貼り付け", "PasteButtonClick"},
    {B::Separator, "ToolButton3", nullptr, nullptr, nullptr},
    {B::Flat, "LeftAlign", nullptr, u"左揃え", "LeftAlignClick"},
    {B::Flat, "CenterAlign", nullptr, u"中央揃え", "CenterAlignClick"},
    {B::Flat, "RightAlign", nullptr, u"右揃え", "RightAlignClick"},
    {B::Separator, "ToolButton4", nullptr, nullptr, nullptr},
    {B::Toggle, "BoldButton", nullptr, u"太字", "BoldButtonClick"},
    {B::Toggle, "ItalicButton", nullptr, u"イタリック体", "ItalicButtonClick"},
    {B::Toggle, "UnderLineButton", nullptr, u"アンダーライン", "UnderlineButtonClick"},
    {B::Separator, "ToolButton5", nullptr, nullptr, nullptr},
    // A push button whose hint goes to the status bar only.
    {B::Push, "optionBtn1", u"写植指定", u"|表示/非表示", "optionBox1Click", 75},
};

// Each Field row states its width, since the default of 23 is meant for the plain buttons.
// Together the rows ask for 4 × 23 + 160 + 25 + 16 + 41 + 41 + 50 = 425.
const BarRow kFormatBar[] = {
    {B::Flat, "LindentButton", nullptr, u"左インデントを減らします", "LindentButtonClick"},
    {B::Flat, "RindentButton", nullptr, u"左インデントを増やします", "RindentButtonClick"},
    {B::Flat, "topButton", nullptr, u"TextTop|テキストの最初にキャレット（カーソル）を移動します", "topButtonClick"},
    {B::Flat, "EndButton", nullptr, u"TextEnd|テキストの文末にキャレット（カーソル）を移動します", "End2ButtonClick"},
    {B::Field, "FontName", nullptr, u"書体", "FontNameChange", 160},
    {B::Field, "FontSize", nullptr, u"文字サイズ", "FontSizeKeyPress", 25},
    {B::Field, "UpDown1", nullptr, nullptr, "UpDown1Click", 16},
    {B::Field, "ColorLookupComboBox1", nullptr, u"文字色", "ColorLookupComboBox1Change", 41},
    {B::Field, "ColorLookupComboBox2", nullptr, u"背景色", "ColorLookupComboBox2Change", 41},
    {B::Push, "MailBtn", u"送信", u"メールの送信", "MailBtnClick", 50},
};

} // namespace

// The array turns into a span that knows its length, here 7 menus, so callers need no end marker
// and no separate count.
std::span<const MenuTable> mainMenuTables() { return kMainMenu; }
std::span<const CommandRow> editorPopupRows() { return kPopup; }
std::span<const BarRow> toolBarRows() { return kToolBar; }
std::span<const BarRow> formatBarRows() { return kFormatBar; }

// Only the first bar divides the hint; a further one would stay in the long part as ordinary text.
HintParts splitHint(const char16_t *hint)
{
    // Separators and rows such as TXT1 have no hint, and both parts come back empty for them.
    if (!hint) return {};
    const QString text = QString::fromUtf16(hint);
    const qsizetype bar = text.indexOf(u'|');
    // Without a bar one text serves both places: "太字" gives "太字" as the short and as the long
    // part.
    if (bar < 0) return {text, text};
    // In "開く|ファイルを開きます" the bar is at 2, so the short part is the first 2 characters and the long
    // part starts at 3. A hint that begins with the bar has it at 0 and yields an empty short
    // part, which is how optionBtn1 keeps its text out of the tooltip.
    return {text.left(bar), text.mid(bar + 1)};
}

} // namespace tovi
