#pragma once

#include "base/dialogs.h"
#include "windowplacement.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace tovi {

class CaretCommands;
class ColorBox;
class DocumentFiles;
class Editor;
class Manuscript;
class FindReplace;
class FocusAreas;
class Formatting;
class ManuscriptGrids;
class Ruler;
class RubyCommands;
class MailPanel;
class Printing;
class Recovery;
class Archiving;
class SheetCount;
class CheckCommands;
class CompareCommands;
class TypesettingPanel;
class UpDown;
class ViewSwitch;

// The frame: builds the window from the command tables, owns every control of its layout and
// the subsystems, wires menu items, buttons and events to their handlers, and runs start-up
// and shutdown. Handlers of the subsystems are registered by name; an entry whose handler is
// not registered does nothing.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line after the program name; the first one names a file to load.
    explicit TMainForm(Dialogs &dialogs, const QStringList &arguments = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    Editor *editor() const { return m_editor; }
    DocumentFiles *documents() const { return m_documents; }
    FindReplace *search() const { return m_search; }
    CheckCommands *checks() const { return m_checks; }
    CompareCommands *comparing() const { return m_compare; }
    ViewSwitch *views() const { return m_viewSwitch; }
    Dialogs &dialogs() const { return m_dialogs; }
    QLabel *statusPanel(int index) const { return m_panels[index]; }
    QMenu *editorPopup() const { return m_popup; }

    void registerHandler(const QString &name, std::function<void()> handler);
    void runHandler(const QString &name);
    // Asked before the window closes; false keeps it open.
    void setCloseQuery(std::function<bool()> query) { m_closeQuery = std::move(query); }

    void FormCreate();
    void FormShow();
    void FormResize();
    void FormDestroy();
    bool FormCloseQuery();
    void ShowHint(const QString &hint);
    void About1Click();
    void ApplyEditMargins();
    void UpdatePasteCommands();
    void optionBox1Click();
    // Shows or hides a side panel. Shown panels stand at the right edge, the one shown last
    // rightmost.
    void ShowSidePanel(QWidget *panel, bool visible);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildFormatBar();
    void buildStatusBar();
    void buildBody();
    void createSubsystems();
    void step(const std::function<void()> &f);
    void shutdown();
    void settingsNotStored(const QString &file);

    Dialogs &m_dialogs;
    QStringList m_arguments;
    QHash<QString, std::function<void()>> m_handlers;
    std::function<bool()> m_closeQuery;
    WindowPlacement m_placement{QStringLiteral("tovi"), QStringLiteral("FormSize")};

    Manuscript *m_manuscript = nullptr; // the document, shown by m_editor
    Editor *m_editor = nullptr;
    QStackedWidget *m_views = nullptr; // the page view and the sheet view
    QToolBar *m_toolBar = nullptr;
    QFrame *m_formatBar = nullptr;
    QComboBox *m_fontName = nullptr;
    QLineEdit *m_fontSize = nullptr;
    UpDown *m_upDown = nullptr;
    ColorBox *m_textColor = nullptr;       // ColorLookupComboBox1
    ColorBox *m_backgroundColor = nullptr; // ColorLookupComboBox2
    Ruler *m_ruler = nullptr;
    QMenu *m_popup = nullptr;
    QToolButton *m_pasteButton = nullptr;
    QAction *m_editPasteItem = nullptr;
    QLabel *m_panels[4] = {};
    QLabel *m_sheetPanel = nullptr;
    QHBoxLayout *m_bodyRow = nullptr;
    TypesettingPanel *m_typesetting = nullptr;
    MailPanel *m_mail = nullptr;
    Printing *m_printing = nullptr;
    Recovery *m_recovery = nullptr;
    Archiving *m_archiving = nullptr;
    SheetCount *m_sheets = nullptr;
    CheckCommands *m_checks = nullptr;
    CompareCommands *m_compare = nullptr;
    FocusAreas *m_focusAreas = nullptr;
    QList<QWidget *> m_shownSidePanels; // in the order they were shown

    DocumentFiles *m_documents = nullptr;
    ManuscriptGrids *m_grids = nullptr;
    Formatting *m_formatting = nullptr;
    CaretCommands *m_caret = nullptr;
    RubyCommands *m_ruby = nullptr;
    FindReplace *m_search = nullptr;
    ViewSwitch *m_viewSwitch = nullptr;

    bool m_shown = false;
    bool m_shutDown = false;
    bool m_settingsWarned = false;
};

} // namespace tovi
