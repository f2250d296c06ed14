/*
 * Builds the editor's main window and joins menus, bars, side panels and status bar to the objects
 * that do the work. Menus and buttons come from tables and hold nothing but a handler's name; a
 * click goes through runHandler(), which looks the name up in m_handlers and runs what
 * createSubsystems() put there. The subsystems get pointers to the widgets they steer in Controls
 * structures and share one manuscript. The constructor builds widgets first, then subsystems, then
 * runs the start-up steps of FormCreate(). On closing, shutdown() stores the state once, whether
 * closeEvent() or the destructor calls it first.
 */
#include "mainform.h"

#include "base/guard.h"
#include "base/namedcombobox.h"
#include "base/settings.h"
#include "base/statuspanel.h"
#include "check/checkcommands.h"
#include "check/checkpanel.h"
#include "compare/comparecommands.h"
#include "commandtables.h"
#include "document/documentfiles.h"
#include "document/recentfiles.h"
#include "editing/caretcommands.h"
#include "editing/colorbox.h"
#include "editing/formatting.h"
#include "editing/ruler.h"
#include "editing/rubycommands.h"
#include "editing/updown.h"
#include "focusareas.h"
#include "icons.h"
#include "markup/grids.h"
#include "mail/mailpanel.h"
#include "markup/instructionpanel.h"
#include "markup/sheetcount.h"
#include "markup/sheetcounter.h"
#include "document/recovery.h"
#include "markup/typesettingpanel.h"
#include "archiving/archiving.h"
#include "printing/printing.h"
#include "richtext/editor.h"
#include "search/findreplace.h"
#include "sheetview/viewswitch.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QTextDocument>
#include <QToolButton>

namespace tovi {
namespace {

// Composition colours by attribute: input, target converted, converted, target not converted.
const ImeColors kImeColors = {{
    {rgb(0, 0, 255), rgb(255, 255, 255), 4},
    {rgb(0, 0, 0), rgb(0, 255, 255), 0},
    {rgb(0, 0, 0), rgb(0, 255, 0), 2},
    {rgb(255, 0, 0), rgb(255, 255, 255), 1},
}};

// Pixels left free at the left and the right of the text; ApplyEditMargins() turns them into the
// editor's formatting rectangle.
constexpr int kEditMargin = 6;

} // namespace

// The order of the calls counts. buildBody() looks up a menu item by name, so the menus come
// first; createSubsystems() hands out widgets of the body and panels of the status bar, so both
// must stand by then; FormCreate() uses the subsystems and runs their handlers.
TMainForm::TMainForm(Dialogs &dialogs, const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_arguments(arguments)
{
    setObjectName(QStringLiteral("MainForm"));
    // main() keeps the window on its stack, so Qt must not delete it when it is closed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    // The starting place and size, set before m_placement.restore() so that a restored placement
    // has the last word.
    setGeometry(193, 107, 606, 410);

    buildMenus();
    buildBody();
    buildStatusBar();

    registerHandler(QStringLiteral("About1Click"), [this] { About1Click(); });
    // The current widget of the stack stands for the editor here, so in the sheet view F6 leads to
    // the sheet view. The side panels follow in the order they were shown, since m_shownSidePanels
    // keeps that order.
    m_focusAreas = new FocusAreas(this, [this] {
        QList<QWidget *> areas{m_views->currentWidget()};
        areas << m_shownSidePanels << m_toolBar << m_formatBar;
        return areas;
    });
    // Set before the subsystems exist, so that a failed write during start-up is reported too. The
    // status bar it writes to is already built.
    Settings::setWriteFailureHandler([this](const QString &file) { settingsNotStored(file); });
    createSubsystems();

    m_placement.restore(this);
    FormCreate();
}

// A window that was never closed is shut down here; after closeEvent() the call does nothing. The
// failure handler holds this window's pointer, so it is taken away at the end, after shutdown()
// has had its chance to report a failed write.
TMainForm::~TMainForm()
{
    shutdown();
    Settings::setWriteFailureHandler({});
}

void TMainForm::settingsNotStored(const QString &file)
{
    // Once a run: every later write fails the same way.
    if (m_settingsWarned) return;
    m_settingsWarned = true;
    const QString message = QStringLiteral("設定を保存できません（%1）").arg(QDir::toNativeSeparators(file));
    if (statusBar()->currentMessage().isEmpty()) {
        statusBar()->showMessage(message);
        return;
    }
    // A message about the document comes first; this one follows when it is gone.
    auto *waiting = new QObject(this);
    // The object serves as the connection's context and lives as long as the message has to wait.
    // messageChanged with an empty text means that the bar is free; any other text is one more
    // message to wait out.
    connect(statusBar(), &QStatusBar::messageChanged, waiting, [this, waiting, message](const QString &now) {
        if (!now.isEmpty()) return;
        // Deletion is put off because this code runs inside a connection of that very object. The
        // disconnect works at once, so that another empty text arriving before the deletion cannot
        // show the message a second time.
        waiting->deleteLater();
        disconnect(statusBar(), &QStatusBar::messageChanged, waiting, nullptr);
        statusBar()->showMessage(message);
    });
}

// Menus and buttons keep the name, not the function, so they can be built before the handler is
// registered. The name has to be the same text as in the command tables.
void TMainForm::registerHandler(const QString &name, std::function<void()> handler)
{
    m_handlers.insert(name, std::move(handler));
}

// A name without a handler is passed over in silence, so a misspelt one shows up as a command that
// does nothing. A handler that fails is dealt with by runGuarded() and does not reach the caller.
void TMainForm::runHandler(const QString &name)
{
    const auto it = m_handlers.constFind(name);
    if (it != m_handlers.constEnd()) runGuarded(m_dialogs, *it);
}

// ---- building the window -------------------------------------------------------------------

static void applyHint(QObject *target, const char16_t *hint, bool isMenuItem)
{
    // A hint has a long part for the status bar and a short part for the tool tip. The status tip
    // comes back to the window as a StatusTip event, which event() hands to ShowHint().
    const HintParts parts = splitHint(hint);
    if (auto *action = qobject_cast<QAction *>(target)) {
        action->setStatusTip(parts.longPart);
        // A menu item keeps the tool tip that Qt derives from its text.
        if (!isMenuItem) action->setToolTip(parts.shortPart);
    } else if (auto *widget = qobject_cast<QWidget *>(target)) {
        widget->setStatusTip(parts.longPart);
        widget->setToolTip(parts.shortPart);
        // A screen reader tells the whole hint, the status line's part, after the name.
        widget->setAccessibleDescription(parts.longPart);
    }
}

// Adds the rows to the menu in table order. The editor's popup is filled without shortcuts: a key
// set on both a main menu item and a popup item would be ambiguous to Qt, which then triggers
// neither.
static void fillMenu(TMainForm *form, QMenu *menu, std::span<const CommandRow> rows, bool withShortcuts)
{
    for (const CommandRow &row : rows) {
        const QString name = QString::fromLatin1(row.objectName);
        const QString caption = QString::fromUtf16(row.caption);
        switch (row.kind) {
        case CommandRow::Separator: {
            QAction *sep = menu->addSeparator();
            sep->setObjectName(name);
            break;
        }
        case CommandRow::Submenu: {
            QMenu *sub = menu->addMenu(caption);
            sub->setObjectName(name);
            // A submenu and the action that opens it get different names, for a row called Sub1
            // the names Sub1 and Sub1Item. The submenu is left empty here; whoever fills it finds
            // it by its name with findChild().
            sub->menuAction()->setObjectName(name + QStringLiteral("Item"));
            break;
        }
        case CommandRow::Item:
        case CommandRow::Checkable: {
            QAction *action = menu->addAction(caption);
            action->setObjectName(name);
            action->setCheckable(row.kind == CommandRow::Checkable);
            if (withShortcuts && row.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut), QKeySequence::PortableText));
            applyHint(action, row.hint, true);
            if (row.handler) {
                const QString handler = QString::fromLatin1(row.handler);
                QObject::connect(action, &QAction::triggered, form, [form, handler, action] {
                    // Qt flips a checkable item before it reports the click; the check mark
                    // belongs to the handler, which flips it itself.
                    if (action->isCheckable()) action->setChecked(!action->isChecked());
                    form->runHandler(handler);
                });
            }
            break;
        }
        }
    }
}

void TMainForm::buildMenus()
{
    for (const MenuTable &table : mainMenuTables()) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf16(table.caption));
        menu->setObjectName(QString::fromLatin1(table.objectName));
        fillMenu(this, menu, table.rows, true);
    }
    // UpdatePasteCommands() uses this pointer without a check, so the menu tables must keep an
    // item of this name.
    m_editPasteItem = findChild<QAction *>(QStringLiteral("EditPasteItem"));

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    fillMenu(this, m_popup, editorPopupRows(), false);
}

// Makes a text button for a Push row and a glyph button for the other kinds. Both are handled as
// QAbstractButton afterwards, so name, hint and click are wired in one place. A row without a
// handler gives a button that is not connected to anything here.
static QWidget *makeBarButton(TMainForm *form, const BarRow &row, QWidget *parent)
{
    const QString name = QString::fromLatin1(row.objectName);
    QAbstractButton *button;
    if (row.kind == BarRow::Push) {
        auto *push = new QPushButton(QString::fromUtf16(row.caption), parent);
        push->setFixedSize(row.width, 22);
        // A click leaves the focus in the editor; Tab (after F6) reaches the button.
        push->setFocusPolicy(Qt::TabFocus);
        button = push;
    } else {
        auto *tool = new QToolButton(parent);
        tool->setFixedSize(23, 22);
        tool->setIcon(buttonIcon(row.objectName));
        tool->setIconSize(QSize(16, 16));
        tool->setAutoRaise(row.kind == BarRow::Flat);
        // A toggle keeps the flip that Qt makes on a click, so its handler runs with the new state
        // already on the button. For a checkable menu item fillMenu() undoes the flip first, and
        // its handler sees the old state.
        tool->setCheckable(row.kind == BarRow::Toggle);
        tool->setFocusPolicy(Qt::TabFocus);
        button = tool;
    }
    button->setObjectName(name);
    applyHint(button, row.hint, false);
    // The buttons show painted glyphs: screen readers and UI tests know them by this name.
    button->setAccessibleName(row.caption ? QString::fromUtf16(row.caption) : splitHint(row.hint).shortPart);
    if (row.handler) {
        const QString handler = QString::fromLatin1(row.handler);
        QObject::connect(button, &QAbstractButton::clicked, form, [form, handler] { form->runHandler(handler); });
    }
    return button;
}

void TMainForm::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setAccessibleName(QStringLiteral("ツールバー"));
    m_toolBar->setFixedHeight(28);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    // The window may be narrower than its bars; they are cut off at the right, not enforced.
    m_toolBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (const BarRow &row : toolBarRows()) {
        if (row.kind == BarRow::Separator) {
            m_toolBar->addSeparator()->setObjectName(QString::fromLatin1(row.objectName));
            continue;
        }
        QWidget *w = makeBarButton(this, row, m_toolBar);
        m_toolBar->addWidget(w);
    }
    // Found by the name makeBarButton() gave it. UpdatePasteCommands() relies on it, so the table
    // must keep this row as a tool button, not a Push row.
    m_pasteButton = m_toolBar->findChild<QToolButton *>(QStringLiteral("PasteButton"));
    // Shown when the window is too narrow for every button.
    if (auto *more = m_toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("その他のボタン"));
}

void TMainForm::buildFormatBar()
{
    m_formatBar = new QFrame(this);
    m_formatBar->setObjectName(QStringLiteral("Panel3"));
    m_formatBar->setAccessibleName(QStringLiteral("書式バー"));
    m_formatBar->setFixedHeight(32);
    m_formatBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(m_formatBar);
    // Of the bar's 32 pixels the margins take 4 above and 4 below, which leaves 24 for fields and
    // buttons 22 high.
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    for (const BarRow &row : formatBarRows()) {
        const QString name = QString::fromLatin1(row.objectName);
        QWidget *w = nullptr;
        // Three fields are told apart by name; any other Field row becomes a colour box. Of these,
        // ColorLookupComboBox1 sets the text colour and every other name lands in
        // m_backgroundColor, so one more Field row needs a branch of its own.
        if (row.kind == BarRow::Field) {
            if (name == u"FontName") {
                m_fontName = new NamedComboBox(m_formatBar);
                m_fontName->setEditable(true);
                // A typeface name typed by hand is not added to the list.
                m_fontName->setInsertPolicy(QComboBox::NoInsert);
                m_fontName->setMaxVisibleItems(15);
                w = m_fontName;
            } else if (name == u"FontSize") {
                m_fontSize = new QLineEdit(QStringLiteral("0"), m_formatBar);
                w = m_fontSize;
            } else if (name == u"UpDown1") {
                m_upDown = new UpDown(m_formatBar);
                m_upDown->setRange(0, 100);
                // The arrows are tied to the size field here, so the FontSize row must stand
                // before the UpDown1 row in the table.
                m_upDown->setAssociate(m_fontSize);
                w = m_upDown;
            } else {
                auto *box = new ColorBox(m_formatBar);
                if (name == u"ColorLookupComboBox1") {
                    box->setDefaultColor(clWindowText);
                    m_textColor = box;
                } else {
                    m_backgroundColor = box;
                }
                w = box;
            }
            w->setObjectName(name);
            w->setFixedSize(row.width, 22);
            applyHint(w, row.hint, false);
            // The spoken name is the short part of the hint. A field without a hint gets the text
            // for the size arrows, so a new field of another purpose needs a hint.
            w->setAccessibleName(row.hint ? splitHint(row.hint).shortPart : QStringLiteral("文字サイズの増減"));
            // In an editable combo box the keyboard focus sits in the inner line edit, so that
            // needs the name as well.
            if (w == m_fontName) m_fontName->lineEdit()->setAccessibleName(w->accessibleName());
            // The arrows step from the keyboard in the size field; they take no focus.
            w->setFocusPolicy(name == u"UpDown1" ? Qt::NoFocus : Qt::StrongFocus);
        } else {
            w = makeBarButton(this, row, m_formatBar);
        }
        layout->addWidget(w);
    }
    // The free width goes behind the last field, which keeps the fields together at the left.
    layout->addStretch(1);
}

// Stacks tool bar, format bar and ruler above one row that holds the views and the side panels.
// The row alone has a stretch, so it takes the height that is left.
void TMainForm::buildBody()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildToolBar();
    buildFormatBar();
    column->addWidget(m_toolBar);
    column->addWidget(m_formatBar);

    m_ruler = new Ruler(central);
    m_ruler->setObjectName(QStringLiteral("ruler"));
    m_ruler->setMarginRight(56);
    m_ruler->setIndentFirst(0);
    m_ruler->setIndentLeft(0);
    m_ruler->setIndentRight(214); // its font, "Small Fonts" at 9 pixels, is the ruler's own
    column->addWidget(m_ruler);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The one manuscript of the window. The editor shows it, and the mail panel, the sheet count,
    // the recovery and the printing are given the same pointer.
    m_manuscript = new Manuscript(this);
    m_editor = new Editor(m_manuscript, central);
    m_editor->setAccessibleName(QStringLiteral("本文"));
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_editor->viewport()->mapToGlobal(pos)); });
    // The page view, and the sheet view beside it once shown: one of them at a time.
    m_views = new QStackedWidget(central);
    m_views->setObjectName(QStringLiteral("Views"));
    m_views->addWidget(m_editor);
    row->addWidget(m_views, 1);
    // The margins follow the editor's width, which the side panels change too.
    m_editor->viewport()->installEventFilter(this);

    // The side panels, hidden at start.
    MailPanel::Controls mail;
    mail.manuscript = m_manuscript;
    // Found by name among the menu items, which is why buildMenus() has to run before this.
    mail.optionBox2 = findChild<QAction *>(QStringLiteral("optionBox2"));
    mail.showPanel = [this](QWidget *panel, bool visible) { ShowSidePanel(panel, visible); };
    m_mail = new MailPanel(m_dialogs, mail, central);
    row->addWidget(m_mail);
    // The panel reports its commands by name. They are looked up when used, so it does not matter
    // that createSubsystems() registers them later.
    m_typesetting = new TypesettingPanel(m_editor, [this](const QString &handler) { runHandler(handler); }, central);
    row->addWidget(m_typesetting);
    // Kept because createSubsystems() adds the check and instruction panels to this row, and
    // ShowSidePanel() rearranges it.
    m_bodyRow = row;
    column->addLayout(row, 1);
    setCentralWidget(central);
}

void TMainForm::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // 18 pixels, or what the panels' text and frames need in the window's font.
    bar->setMinimumHeight(qMax(18, bar->fontMetrics().height() + 7));
    bar->setSizeGripEnabled(true);
    // A panel whose text changes says to a screen reader what it is for before its text; the
    // fixed hint is read as it stands.
    struct Panel { int width; Qt::Alignment alignment; const char16_t *text; const char16_t *purpose; };
    // The position in this table is the index in m_panels. createSubsystems() gives panels 0 and 1
    // to the caret commands and panel 3 to the document files, so a new panel put between them
    // would shift those.
    const Panel panels[4] = {
        {150, Qt::AlignCenter, u"", u"キャレットの位置"},
        {120, Qt::AlignCenter, u"挿入モード", u"入力モード"},
        {120, Qt::AlignCenter, u"F3検索・F4置換", u""},
        {50, Qt::AlignLeft | Qt::AlignVCenter, u"", u"変更の有無"},
    };
    for (int i = 0; i < 4; ++i) {
        auto *label = new StatusPanel(QString::fromUtf16(panels[i].text), bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setAccessibleName(QString::fromUtf16(panels[i].purpose));
        label->setFixedWidth(panels[i].width);
        label->setAlignment(panels[i].alignment);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // Added as an ordinary widget, not a permanent one, so that Qt hides it while a message is
        // shown.
        bar->addWidget(label);
        m_panels[i] = label;
    }
    // After the four: the manuscript's count in 原稿用紙 sheets.
    m_sheetPanel = new StatusPanel(QString(), bar);
    m_sheetPanel->setObjectName(QStringLiteral("SheetPanel"));
    m_sheetPanel->setAccessibleName(QStringLiteral("原稿用紙の枚数"));
    // It takes the rest of the bar: at the window's first width that is less than its
    // longest text, which then gives up its end rather than push the panel out of the bar.
    m_sheetPanel->setMinimumWidth(0);
    // The four panels before it take 150 + 120 + 120 + 50 = 440 pixels. At the starting width of
    // 606 fewer than 166 remain for this one, and the ignored size hint lets it shrink to that.
    m_sheetPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_sheetPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sheetPanel->setFrameShape(QFrame::Panel);
    m_sheetPanel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(m_sheetPanel, 1);
}

// ---- start-up -----------------------------------------------------------------------------

void TMainForm::step(const std::function<void()> &f)
{
    // A failing step is reported and the remaining steps still run.
    runGuarded(m_dialogs, f);
}

// Runs the start-up work as separate guarded steps. The order matters: the document is named
// untitled before a file from the command line is loaded, and leftover copies are offered last,
// when that file is already in place.
void TMainForm::FormCreate()
{
    step([this] { m_editor->setImeColors(kImeColors); });
    // Hints reach ShowHint through event(): nothing to connect.
    step([this] {
#ifdef Q_OS_WIN
        const QString start = QCoreApplication::applicationDirPath();
#else
        // The program's folder is a build or system folder here, no place for manuscripts.
        QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
#endif
        // The dialogs get the folder in the platform's notation with a separator at its end, so
        // /home/a/Documents becomes /home/a/Documents/.
        const QString folder = QDir::toNativeSeparators(start) + QDir::separator();
        m_documents->OpenDialog.initialDir = folder;
        m_documents->SaveDialog.initialDir = folder;
    });
    step([this] { m_documents->ApplyFileName(DocumentFiles::untitledMarker()); });
    step([this] { m_caret->MarkPosition = 0; });
    step([this] {
        m_search->SearchText.clear();
        m_search->SearchOptions = {};
        m_search->SearchFound = false;
    });
    step([this] {
        m_fontName->addItems(Formatting::typefaceNames());
        m_fontName->setCurrentText(m_editor->font().family());
        m_upDown->setPosition(m_editor->font().pointSize());
        // Runs the handler that follows the selection, once the fields of the format bar have
        // their first values. It has to be registered by now, or the call does nothing.
        runHandler(QStringLiteral("SelectionChange"));
    });
    step([this] {
        // Later clipboard changes arrive here; the first state is set by FormShow(). FormDestroy()
        // takes the connection away again.
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::UpdatePasteCommands);
    });
    step([this] {
        // One window holds one document: the first argument is loaded and further ones are not
        // looked at.
        if (m_arguments.isEmpty()) return;
        // The document stays untitled; the file does not join the recent files.
        m_documents->loadUntitled(m_arguments.first());
    });
    step([this] { m_viewSwitch->setView(ViewSwitch::savedView()); });
    step([this] { m_mail->LoadAccountSettings(); });
    step([this] {
        findChild<QAction *>(QStringLiteral("ReOpen1"))->setVisible(false);
        // Rebuilding puts the recent files after the File menu's last item.
        m_documents->HistoryMenu1->setActive(false);
        m_documents->HistoryMenu1->setTargetMenu(findChild<QMenu *>(QStringLiteral("File1")));
        m_documents->HistoryMenu1->setActive(true);
    });
    // Copies left by windows that ended without saving: offered once the window is built.
    step([this] {
        m_recovery->offerLeftovers(
            [d = m_documents](const QString &copy, const QString &name) { d->restoreRecovered(copy, name); });
    });
}

// Creates the subsystems with this window as their parent, which therefore deletes them. The order
// counts: several lambdas copy m_documents when they are made, so it must exist first, and the
// checks copy m_sheets. Where a later object is needed, the lambda goes through the member and
// tests it for null.
void TMainForm::createSubsystems()
{
    DocumentFiles::Controls controls;
    controls.window = this;
    controls.editor = m_editor;
    controls.modifiedPanel = m_panels[3];
    controls.undoButton = m_toolBar->findChild<QAbstractButton *>(QStringLiteral("UndoButton"));
    controls.undoItem = findChild<QAction *>(QStringLiteral("EditUndoItem"));
    controls.fileMenu = findChild<QMenu *>(QStringLiteral("File1"));
    controls.statusBar = statusBar();
    m_documents = new DocumentFiles(m_dialogs, controls, this);
    DocumentFiles *d = m_documents;
    registerHandler(QStringLiteral("FileNew"), [d] { d->FileNew(); });
    registerHandler(QStringLiteral("FileOpen"), [d] { d->FileOpen(); });
    registerHandler(QStringLiteral("FileSave"), [d] { d->FileSave(); });
    registerHandler(QStringLiteral("FileSaveAs"), [d] { d->FileSaveAs(); });
    registerHandler(QStringLiteral("txtSaveClick"), [d] { d->txtSaveClick(); });
    registerHandler(QStringLiteral("aozoraSaveClick"), [d] { d->aozoraSaveClick(); });
    registerHandler(QStringLiteral("FileExit"), [d] { d->FileExit(); });
    registerHandler(QStringLiteral("RichEditChange"), [d] { d->RichEditChange(); });
    setCloseQuery([d] { return d->FormCloseQuery(); });
    connect(m_editor, &Editor::changed, this, [this] { runHandler(QStringLiteral("RichEditChange")); });
    // A change that leaves the file as it was (the page view's room for ruby after a load)
    // clears the flag again: the panel follows the flag.
    connect(m_manuscript->document(), &QTextDocument::modificationChanged, this,
            [this] { runHandler(QStringLiteral("RichEditChange")); });
    // Files dropped on the editor come by this signal, those dropped elsewhere on the window by
    // dropEvent(). Both end in the same dropFiles().
    connect(m_editor, &Editor::filesDropped, this,
            [this](const QStringList &paths) { runGuarded(m_dialogs, [&] { m_documents->dropFiles(paths); }); });

    Formatting::Controls formatting;
    formatting.editor = m_editor;
    formatting.boldButton = m_toolBar->findChild<QAbstractButton *>(QStringLiteral("BoldButton"));
    formatting.italicButton = m_toolBar->findChild<QAbstractButton *>(QStringLiteral("ItalicButton"));
    formatting.underlineButton = m_toolBar->findChild<QAbstractButton *>(QStringLiteral("UnderLineButton"));
    formatting.fontName = m_fontName;
    formatting.fontSize = m_fontSize;
    formatting.upDown = m_upDown;
    formatting.textColor = m_textColor;
    formatting.backgroundColor = m_backgroundColor;
    formatting.ruler = m_ruler;
    m_formatting = new Formatting(m_dialogs, formatting, this);
    // A subsystem lists its commands as pairs of a name and a member function. The loop binds each
    // pair to the object, so a command added to that list needs no change here. The other
    // subsystems with a handlers() list are wired the same way.
    for (const Formatting::Handler &h : Formatting::handlers())
        registerHandler(QString::fromLatin1(h.name), [f = m_formatting, m = h.member] { (f->*m)(); });

    CaretCommands::Controls caret;
    caret.editor = m_editor;
    caret.positionPanel = m_panels[0];
    caret.modePanel = m_panels[1];
    caret.copyButton = m_toolBar->findChild<QAbstractButton *>(QStringLiteral("CopyButton"));
    caret.cutButton = m_toolBar->findChild<QAbstractButton *>(QStringLiteral("CutButton"));
    caret.copyItem = findChild<QAction *>(QStringLiteral("EditCopyItem"));
    caret.cutItem = findChild<QAction *>(QStringLiteral("EditCutItem"));
    caret.run = [this](const QString &handler) { runHandler(handler); };
    // The view switch is made further down, so until then there are no lines to give and the
    // answer is null.
    caret.lines = [this] { return m_viewSwitch ? m_viewSwitch->shownLines() : nullptr; };
    m_caret = new CaretCommands(m_dialogs, caret, this);
    for (const CaretCommands::Handler &h : CaretCommands::handlers())
        registerHandler(QString::fromLatin1(h.name), [c = m_caret, m = h.member] { (c->*m)(); });

    RubyCommands::Controls ruby;
    ruby.editor = m_editor;
    ruby.window = this;
    ruby.emphasisMenu = findChild<QMenu *>(QStringLiteral("Emphasis1"));
    ruby.run = [this](const QString &handler) { runHandler(handler); };
    m_ruby = new RubyCommands(m_dialogs, ruby, this);
    for (const RubyCommands::Handler &h : RubyCommands::handlers())
        registerHandler(QString::fromLatin1(h.name), [r = m_ruby, m = h.member] { (r->*m)(); });

    FindReplace::Controls search;
    search.editor = m_editor;
    search.window = this;
    search.status = statusBar();
    // An untitled document is reported as an empty name. The checks, the comparison, the recovery
    // and the printing below get the same rule.
    search.fileName = [d = m_documents] { return d->untitled() ? QString() : d->CurrentFileName; };
    search.open = [d = m_documents](const QString &path) { return d->HistoryMenu1HistorySelected(path); };
    m_search = new FindReplace(m_dialogs, search, this);
    for (const FindReplace::Handler &h : FindReplace::handlers())
        registerHandler(QString::fromLatin1(h.name), [s = m_search, m = h.member] { (s->*m)(); });

    SheetCount::Controls sheets;
    sheets.manuscript = m_manuscript;
    sheets.panel = m_sheetPanel;
    sheets.optionsMenu = findChild<QMenu *>(QStringLiteral("SheetSize1"));
    m_sheets = new SheetCount(m_dialogs, sheets, this);

    CheckCommands::Controls checks;
    checks.editor = m_editor;
    checks.checkItem = findChild<QAction *>(QStringLiteral("CheckBox1"));
    checks.listItem = findChild<QAction *>(QStringLiteral("InstructionBox1"));
    checks.parent = centralWidget();
    checks.showPanel = [this](QWidget *panel, bool visible) { ShowSidePanel(panel, visible); };
    checks.sheetPlace = [s = m_sheets](int position) { return s->counter()->sheetAndLine(position); };
    checks.fileName = [d = m_documents] { return d->untitled() ? QString() : d->CurrentFileName; };
    m_checks = new CheckCommands(m_dialogs, checks, this);
    // These panels are made by the check commands, so they join the body row here and not in
    // buildBody(). ShowSidePanel() moves them into their place when they are shown.
    m_bodyRow->addWidget(m_checks->CheckPanel1);
    m_bodyRow->addWidget(m_checks->InstructionPanel1);
    // A new sheet size moves every place on the sheets the instruction list shows.
    connect(m_sheets->counter(), &SheetCounter::changed, m_checks->InstructionPanel1, [p = m_checks->InstructionPanel1] {
        if (p->isVisible()) p->refresh();
    });
    for (const CheckCommands::Handler &h : CheckCommands::handlers())
        registerHandler(QString::fromLatin1(h.name), [c = m_checks, m = h.member] { (c->*m)(); });

    CompareCommands::Controls comparing;
    comparing.editor = m_editor;
    comparing.window = this;
    comparing.fileName = [d = m_documents] { return d->untitled() ? QString() : d->CurrentFileName; };
    comparing.open = [d = m_documents](const QString &path) { return d->HistoryMenu1HistorySelected(path); };
    m_compare = new CompareCommands(m_dialogs, comparing, this);
    for (const CompareCommands::Handler &h : CompareCommands::handlers())
        registerHandler(QString::fromLatin1(h.name), [c = m_compare, m = h.member] { (c->*m)(); });

    ViewSwitch::Controls views;
    views.pageView = m_editor;
    views.stack = m_views;
    views.popup = m_popup;
    views.pageItem = findChild<QAction *>(QStringLiteral("ViewPage"));
    views.horizontalItem = findChild<QAction *>(QStringLiteral("ViewSheetHorizontal"));
    views.verticalItem = findChild<QAction *>(QStringLiteral("ViewSheetVertical"));
    views.zoomInItem = findChild<QAction *>(QStringLiteral("ZoomIn"));
    views.zoomOutItem = findChild<QAction *>(QStringLiteral("ZoomOut"));
    views.zoomResetItem = findChild<QAction *>(QStringLiteral("ZoomReset"));
    views.showPosition = [this] {
        if (m_caret) m_caret->ShowCaretPosition();
    };
    views.dropFiles = [this](const QStringList &paths) {
        runGuarded(m_dialogs, [&] { m_documents->dropFiles(paths); });
    };
    // Starts with the stored sheet size and rules. Later changes come through the sheetChanged
    // connection below.
    m_viewSwitch = new ViewSwitch(views, SheetCount::savedSize(), SheetCount::savedRules(), this);
    for (const ViewSwitch::Handler &h : ViewSwitch::handlers())
        registerHandler(QString::fromLatin1(h.name), [v = m_viewSwitch, m = h.member] { (v->*m)(); });
    connect(m_sheets, &SheetCount::sheetChanged, m_viewSwitch, &ViewSwitch::setSheet);

    Recovery::Controls recovery;
    recovery.manuscript = m_manuscript;
    recovery.fileName = [d = m_documents] { return d->untitled() ? QString() : d->CurrentFileName; };
    m_recovery = new Recovery(m_dialogs, recovery, this);

    Printing::Controls printing;
    printing.manuscript = m_manuscript;
    printing.window = this;
    printing.sheetCount = m_sheets;
    printing.fileName = [d = m_documents] { return d->untitled() ? QString() : d->CurrentFileName; };
    m_printing = new Printing(m_dialogs, printing, this);
    for (const Printing::Handler &h : Printing::handlers())
        registerHandler(QString::fromLatin1(h.name), [p = m_printing, m = h.member] { (p->*m)(); });

    // The mail panel was already built in buildBody(); here its commands get their names.
    for (const MailPanel::Handler &h : MailPanel::handlers())
        registerHandler(QString::fromLatin1(h.name), [m = m_mail, f = h.member] { (m->*f)(); });

    Archiving::Controls archiving;
    // The archiving commands work on an edit field that belongs to the typesetting panel, so that
    // panel must exist before them.
    archiving.archiveEdit = m_typesetting->archiveEdit();
    archiving.window = this;
    m_archiving = new Archiving(m_dialogs, archiving, this);
    for (const Archiving::Handler &h : Archiving::handlers())
        registerHandler(QString::fromLatin1(h.name), [a = m_archiving, m = h.member] { (a->*m)(); });

    TypesettingPanel *t = m_typesetting;
    registerHandler(QStringLiteral("optionBox1Click"), [this] { optionBox1Click(); });
    registerHandler(QStringLiteral("Edit2MoveBtnClick"), [t] { t->Edit2MoveBtnClick(); });
    registerHandler(QStringLiteral("Button1Click"), [t] { t->Button1Click(); });

    ManuscriptGrids::Controls grids;
    grids.editor = m_editor;
    grids.endMenu = findChild<QMenu *>(QStringLiteral("N12"));
    grids.caretMenu = findChild<QMenu *>(QStringLiteral("masume"));
    m_grids = new ManuscriptGrids(grids, [this](const QString &handler) { runHandler(handler); }, this);
    // The handler keeps a reference to the table entry, not a copy, so gridCommands() must hand
    // out a table that outlives the window's handlers.
    for (const GridCommand &command : gridCommands()) {
        if (!command.handler) continue;
        ManuscriptGrids *g = m_grids;
        registerHandler(QString::fromLatin1(command.handler), [g, &command] { g->run(command); });
    }
}

void TMainForm::optionBox1Click()
{
    QAction *item = findChild<QAction *>(QStringLiteral("optionBox1"));
    // From the menu this runs with the old check mark, because fillMenu() has undone Qt's flip.
    // With the panel hidden the mark goes from off to on by Qt, back to off, then on again here,
    // and the panel is shown.
    item->setChecked(!item->isChecked());
    ShowSidePanel(m_typesetting, item->isChecked());
}

void TMainForm::ShowSidePanel(QWidget *panel, bool visible)
{
    // Removed first in either case, so a panel is in the list once at most. Showing A again when A
    // and B are shown gives B, A: it moves to the end.
    m_shownSidePanels.removeAll(panel);
    if (visible) m_shownSidePanels.append(panel);
    // Hidden panels take no room wherever they stand; the shown ones go behind the editor
    // in the order they were shown.
    for (QWidget *shown : std::as_const(m_shownSidePanels)) {
        // Taking each shown panel out and adding it at the end leaves them in list order. With
        // check shown first and mail second, the row ends in check, mail, and the hidden panels
        // stand before them.
        m_bodyRow->removeWidget(shown);
        m_bodyRow->addWidget(shown);
    }
    panel->setVisible(visible);
}

// Runs at the first showing, called by showEvent(). It brings the copy, cut and paste commands and
// the panel for changes up to date and puts the cursor into the text.
void TMainForm::FormShow()
{
    runHandler(QStringLiteral("UpdateCopyCutCommands"));
    setAcceptDrops(true);
    runHandler(QStringLiteral("RichEditChange"));
    m_editor->setFocus();
    UpdatePasteCommands();
}

void TMainForm::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // A show event also comes when a minimised window returns; the flag keeps the first-time work
    // from running again.
    if (!m_shown) {
        m_shown = true;
        // A message given while the window was built found the panels not yet visible, so
        // they were not hidden for it; now they are.
        if (const QString message = statusBar()->currentMessage(); !message.isEmpty()) {
            // The same text again would change nothing; nobody needs to hear of the gap.
            const QSignalBlocker quiet(statusBar());
            // Were the signals on, the empty text would set off a message waiting in
            // settingsNotStored(), and the line after this would cover it at once.
            statusBar()->clearMessage();
            statusBar()->showMessage(message);
        }
        runGuarded(m_dialogs, [this] { FormShow(); });
    }
}

void TMainForm::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    // Guarded like the other event handlers here, because Qt does not support exceptions that pass
    // through its event handling.
    runGuarded(m_dialogs, [this] { FormResize(); });
}

void TMainForm::FormResize()
{
    ApplyEditMargins();
    runHandler(QStringLiteral("SelectionChange"));
}

void TMainForm::ApplyEditMargins()
{
    const QSize client = m_editor->viewport()->size();
    // QRect takes both corners as part of the rectangle, hence the - 1. A viewport of 500 by 300
    // gives x from 6 to 493, which is 488 wide or 500 less two margins, and y from 0 to 299, the
    // full height.
    m_editor->setFormattingRect(QRect(QPoint(kEditMargin, 0), QPoint(client.width() - kEditMargin - 1, client.height() - 1)));
}

void TMainForm::dragEnterEvent(QDragEnterEvent *e)
{
    // Without this acceptance Qt would not deliver the drop. Content without local files is left
    // unaccepted.
    if (!localFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *e)
{
    const QStringList paths = localFiles(e->mimeData());
    if (paths.isEmpty()) return;
    e->acceptProposedAction();
    runGuarded(m_dialogs, [&] { m_documents->dropFiles(paths); });
}

bool TMainForm::eventFilter(QObject *watched, QEvent *e)
{
    // The viewport also changes its width when a side panel comes or goes and the window keeps its
    // size, a case resizeEvent() does not see. The event is passed on below, so the editor still
    // gets it.
    if (e->type() == QEvent::Resize && m_editor && watched == m_editor->viewport())
        runGuarded(m_dialogs, [this] { ApplyEditMargins(); });
    return QMainWindow::eventFilter(watched, e);
}

bool TMainForm::event(QEvent *e)
{
    if (e->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent *>(e)->tip());
        // Returning true ends the event here; QMainWindow would otherwise put the tip into the
        // status bar by its own rules.
        return true;
    }
    return QMainWindow::event(e);
}

void TMainForm::ShowHint(const QString &hint)
{
    // A hint puts the status bar into its simple mode; the panels keep their texts meanwhile.
    if (hint.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(hint);
}

void TMainForm::UpdatePasteCommands()
{
    // Stays false when the clipboard gives no data at all, which disables both commands. One
    // format the editor can paste is enough, so the search stops at the first.
    bool canPaste = false;
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData()) {
        for (const QString &format : data->formats()) {
            if (m_editor->canPaste(format)) {
                canPaste = true;
                break;
            }
        }
    }
    m_pasteButton->setEnabled(canPaste);
    m_editPasteItem->setEnabled(canPaste);
}

void TMainForm::About1Click()
{
    m_dialogs.notice(QStringLiteral("tovi/ver%1\r\n写植原稿のためのエディタ\r\n© tovi の開発者たち")
                         .arg(QLatin1String(TOVI_VERSION)));
}

// ---- shutdown -----------------------------------------------------------------------------

bool TMainForm::FormCloseQuery()
{
    // The document subsystem decides whether a modified document lets the window close; a
    // question that fails keeps the window, so that nothing is lost unasked.
    if (!m_closeQuery) return true;
    // Starts as false, so that a query which fails before it answers counts as a no.
    bool canClose = false;
    runGuarded(m_dialogs, [&] { canClose = m_closeQuery(); });
    return canClose;
}

void TMainForm::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
    // The state is stored as soon as the window closes, not when it is destroyed. A refused close
    // returns above and leaves everything running.
    shutdown();
}

void TMainForm::FormDestroy()
{
    m_recovery->closing();
    disconnect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::UpdatePasteCommands);
    // The settings are saved before the connection is ended, so a failure while disconnecting
    // cannot cost them.
    m_mail->SaveAccountSettings();
    m_mail->DisconnectAtExit();
}

void TMainForm::shutdown()
{
    if (m_shutDown) return;
    // Set before any of the work, so that a second call returns at once, even one made while the
    // first is still running.
    m_shutDown = true;
    hide();
    runGuarded(m_dialogs, [this] { FormDestroy(); });
    // Placement and recent files have guards of their own: when one step fails, the others still
    // store their part.
    runGuarded(m_dialogs, [this] { m_placement.save(this); });
    runGuarded(m_dialogs, [this] { m_documents->HistoryMenu1->save(); });
}

} // namespace tovi
