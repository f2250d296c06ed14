#pragma once

#include <QObject>
#include <functional>
#include <span>

class QAbstractButton;
class QAction;
class QChar;
class QDateTime;
class QLabel;
class QLocale;
class QString;

namespace tovi {

class Dialogs;
class DisplayLines;
class Editor;

// The caret and what moves it: the position and typing-mode panels, automatic indentation,
// the jumps to the text's top and end, to a line (of the view shown) and to a remembered position, the clipboard
// and undo commands with the copy/cut enabling, deleting and selecting, and the date and time
// insertions.
// Owns: OverwriteMode, MarkPosition, and what the editor's key and mouse events do here.
// Borrows from the frame: the editor, status panels 0 and 1, the copy and cut buttons and menu
// items; it reaches the frame's other handlers only by name, through run.
class CaretCommands : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Editor *editor = nullptr;
        QLabel *positionPanel = nullptr; // status panel 0
        QLabel *modePanel = nullptr;     // status panel 1
        QAbstractButton *copyButton = nullptr;
        QAbstractButton *cutButton = nullptr;
        QAction *copyItem = nullptr;              // EditCopyItem
        QAction *cutItem = nullptr;               // EditCutItem
        std::function<void(const QString &)> run; // runs a handler of the frame by name
        // The lines of the view shown now; none: the editor's display lines.
        std::function<const DisplayLines *()> lines;
    };

    CaretCommands(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    bool OverwriteMode = false;
    int MarkPosition = 0;

    void ShowCaretPosition();
    void EditorKeyDown(int &key, Qt::KeyboardModifiers modifiers);
    // The Enter character (13) only: inserts the line break with the line's indentation and
    // swallows the key (key set to a null QChar).
    void EditorKeyPress(QChar &key);
    void EditorKeyUp();
    void EditorMouseDown();
    void EditorMouseUp();
    void UpdateCopyCutCommands();

    void EditUndo();
    void UndoButtonClick();
    void EditCut();
    void CutButtonClick();
    void EditCopy();
    void CopyButtonClick();
    void EditPaste();
    void PasteButtonClick();
    void N22Click();
    void N23Click();
    void N24Click();
    void N7Click();
    void Top2ButtonClick();
    void topButtonClick();
    void B1Click();
    void End2ButtonClick();
    void GoLineClick();
    void MarkHereClick();
    void GoMarkClick();
    void N29Click();
    void N30Click();

    // The handlers the command tables name, for the frame to register.
    struct Handler {
        const char *name;
        void (CaretCommands::*member)();
    };
    static std::span<const Handler> handlers();

    // "yy/mm/dd " and "hh:nn " with the separators of locale.
    static QString dateText(const QDateTime &when, const QLocale &locale);
    static QString timeText(const QDateTime &when, const QLocale &locale);

private:
    const DisplayLines &lines() const;
    void emptyText();
    void textTop();
    void textEnd();

    Dialogs &m_dialogs;
    Controls m_c;
};

} // namespace tovi
