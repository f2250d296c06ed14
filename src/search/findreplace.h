#pragma once

#include "richtext/editor.h"

#include <QObject>
#include <QString>
#include <span>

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
    };

    FindReplace(Dialogs &dialogs, const Controls &controls, QObject *parent = nullptr);

    QString SearchText;        // at most 255 code page 932 bytes, as the dialogs allow
    FindOptions SearchOptions; // of the last take-over from a dialog
    bool SearchFound = false;  // whether the last find-next selected an occurrence

    SearchDialog *FindDialog1 = nullptr;
    SearchDialog *ReplaceDialog1 = nullptr;

    void Find2Click();
    void Replace1Click();
    void FindNext1Click();
    void RepMark2Click();
    void RepAll1Click();
    void FindDialog1Find();
    void ReplaceDialog1Find();
    void ReplaceDialog1Replace();
    void ReplaceDialog1ReplaceAll();

    // The handlers the command tables name, for the frame to register.
    struct Handler {
        const char *name;
        void (FindReplace::*member)();
    };
    static std::span<const Handler> handlers();

private:
    // The dialog's options and find word become the search state.
    void takeOver(const SearchDialog *dialog);

    Dialogs &m_dialogs;
    Controls m_c;
};

} // namespace tovi
