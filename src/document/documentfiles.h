#pragma once

#include "base/dialogs.h"

#include <QObject>
#include <QStringList>

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;

namespace tovi {

class Editor;
class RecentFiles;

// The life of the one document: its name and the window caption, New, Open, Save, Save As,
// the plain-text and 青空文庫 exports, the question whether plain text is notation, Exit and the question before closing, dropped files, the modified
// indicator and the undo commands, and the recent files.
// Owns: CurrentFileName, the three file dialogs' settings, HistoryMenu1.
// Borrows from the frame: the window (caption, close), the editor, status panel 3, the status
// line, UndoButton and EditUndoItem, the File menu.
class DocumentFiles : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget *window = nullptr;
        Editor *editor = nullptr;
        QLabel *modifiedPanel = nullptr;
        QAbstractButton *undoButton = nullptr;
        QAction *undoItem = nullptr;
        QMenu *fileMenu = nullptr;
        QStatusBar *statusBar = nullptr;
    };

    DocumentFiles(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);
    ~DocumentFiles() override;

    static QString untitledMarker() { return QStringLiteral("新規作成"); }
    bool untitled() const { return CurrentFileName == untitledMarker(); }

    // The document's path, or the untitled marker.
    QString CurrentFileName = untitledMarker();
    FileDialog OpenDialog;
    FileDialog SaveDialog;
    FileDialog SaveDialog1;
    FileDialog SaveDialog2; // the 青空文庫 notation export
    RecentFiles *HistoryMenu1;

    void ApplyFileName(const QString &name);
    void ShowModifiedState(bool modified);
    void RichEditChange();

    void FileNew();
    void FileOpen();
    void FileSave();
    void FileSaveAs();
    void txtSaveClick();
    // The document written as 青空文庫 notation into a .txt of the user's choosing.
    void aozoraSaveClick();
    void FileExit();
    bool FormCloseQuery();
    // Files dropped on the window: the first one is opened.
    void dropFiles(const QStringList &paths);
    // Before a dropped file replaces the document: false abandons the whole action.
    bool ConfirmSaveChanges();
    // A recent file was chosen; true when it was loaded.
    bool HistoryMenu1HistorySelected(const QString &path);
    // A recovery copy replaces the document: it takes the original's name (untitled when
    // empty) and stays modified, so that a save goes through the usual questions.
    // The file named on the command line: read as Open reads it (asking about 青空文庫
    // notation in plain text), into the untitled document, joining no recent files.
    void loadUntitled(const QString &path);
    void restoreRecovered(const QString &copy, const QString &originalName);
    // After any load into the editor: tells in the status line what the file held that the
    // editor could not read, and so a save would lose.
    void ReportUnreadContent();

    // The longest path a dropped file may have.
    static constexpr int kMaxDropPath = 259;

private:
    void readFile(const QString &path);
    // The document read from, or written as rich text to, path, which becomes its name.
    void loadDocument(const QString &path);
    void writeDocument(const QString &path);
    // Each returns true when the document was written.
    bool save();
    bool saveAs();
    // The answer to a save question: true to go on, false to end the action. Yes goes on
    // only when the save really happened.
    bool goOnAfter(Answer answer);

    Dialogs &m_dialogs;
    Controls m_c;
};

} // namespace tovi
