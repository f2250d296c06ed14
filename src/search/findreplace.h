#pragma once

#include "richtext/editor.h"
#include "search/foldersearchdialog.h"
#include "search/matcher.h"
#include "search/searchdialog.h"

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <functional>
#include <span>

class QStatusBar;
class QWidget;

namespace tovi {

class Dialogs;
class SearchDialog;

// The search word and its two dialogs, and the F3/F4/replace-all commands.
// Owns: FindDialog1, ReplaceDialog1, SearchText, SearchOptions, SearchFound, and what the
// dialogs' buttons do. The state outlives every document: New and Open leave it alone.
// Borrows from the frame: the editor (selection, find, replace-selection) and the window the
// dialogs stand over. Touches nothing else of the window.
class FindReplace : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Editor *editor = nullptr;
        QWidget *window = nullptr; // the dialogs' owner
        QStatusBar *status = nullptr; // where counts and what went wrong are said; may be null
        // The document's file (empty while untitled), and opening another as Open does
        // (asking about unsaved changes first); false when it was not opened.
        std::function<QString()> fileName;
        std::function<bool(const QString &path)> open;
    };

    FindReplace(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    QString SearchText;        // at most 255 code page 932 bytes, as the dialogs allow
    FindOptions SearchOptions; // of the last take-over from a dialog
    SearchExtras SearchExtra;  // the options beyond those two, of the same take-over
    bool SearchFound = false;  // whether the last find-next selected an occurrence

    SearchDialog *FindDialog1 = nullptr;
    SearchDialog *ReplaceDialog1 = nullptr;
    FolderSearchDialog *FolderSearchDialog1 = nullptr;

    void Find2Click();
    void Replace1Click();
    void FindNext1Click();
    void RepMark2Click();
    void RepAll1Click();
    void FindDialog1Find();
    void ReplaceDialog1Find();
    void ReplaceDialog1Replace();
    void ReplaceDialog1ReplaceAll();
    // すべて強調: every match of the dialog's word marked in the views, and counted.
    void HighlightAllClick(SearchDialog *dialog);
    // フォルダ内を検索: the find dialog's word and options over the document's folder.
    void FolderFindClick();
    void FolderSearchDialog1Search(bool subfolders);
    void FolderSearchDialog1Open(const QString &path, int line, int column, int length);

    // What the status line said last (for tests and screen readers alike).
    QString lastMessage() const { return m_message; }

    // The handlers the command tables name, for the frame to register.
    struct Handler {
        const char *name;
        void (FindReplace::*member)();
    };
    static std::span<const Handler> handlers();

private:
    // The dialog's options and find word become the search state.
    void takeOver(const SearchDialog *dialog);
    // F3, F4 and replace all with any of the options beyond the given two.
    void findNextMatching();
    void replaceMarkedMatching();
    void replaceAllMatching();
    Matcher matcher() const;
    // The text as matching sees it (breaks as '\n'), and the range searched: the selection
    // taken over with 選択範囲のみ, else the whole text.
    QString searchable() const;
    std::pair<int, int> scope() const;
    // Every match in the scope, kept while the text and the search stay as they are.
    const QList<TextMatch> &allMatches(const Matcher &m, const QString &text);
    void say(const QString &message);
    // The pattern in the dialog checked as it is typed.
    void checkPattern(SearchDialog *dialog);

    Dialogs &m_dialogs;
    Controls m_c;
    QTextCursor m_scope; // the selection searched with 選択範囲のみ
    QString m_message;
    struct Counted {
        const QTextDocument *document = nullptr;
        int revision = -1;
        QString word;
        FindOptions options;
        SearchExtras extras;
        std::pair<int, int> scope;
        QList<TextMatch> matches;
    } m_counted;
};

} // namespace tovi
