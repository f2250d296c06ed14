#include "findreplace.h"

#include "base/cp932.h"
#include "base/guard.h"
#include "searchdialog.h"

namespace tovi {
namespace {

const FindReplace::Handler kHandlers[] = {
    {"Find2Click", &FindReplace::Find2Click},       {"FindNext1Click", &FindReplace::FindNext1Click},
    {"Replace1Click", &FindReplace::Replace1Click}, {"RepMark2Click", &FindReplace::RepMark2Click},
    {"RepAll1Click", &FindReplace::RepAll1Click},
};

} // namespace

std::span<const FindReplace::Handler> FindReplace::handlers()
{
    return kHandlers;
}

FindReplace::FindReplace(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    FindDialog1 = new SearchDialog(SearchDialog::Kind::Find, m_c.window);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    ReplaceDialog1 = new SearchDialog(SearchDialog::Kind::Replace, m_c.window);
    ReplaceDialog1->setObjectName(QStringLiteral("ReplaceDialog1"));

    connect(FindDialog1, &SearchDialog::findNext, this, guarded(m_dialogs, [this] { FindDialog1Find(); }));
    connect(ReplaceDialog1, &SearchDialog::findNext, this,
            guarded(m_dialogs, [this] { ReplaceDialog1Find(); }));
    connect(ReplaceDialog1, &SearchDialog::replace, this,
            guarded(m_dialogs, [this] { ReplaceDialog1Replace(); }));
    connect(ReplaceDialog1, &SearchDialog::replaceAll, this,
            guarded(m_dialogs, [this] { ReplaceDialog1ReplaceAll(); }));
}

void FindReplace::Find2Click()
{
    FindDialog1->present();
}

void FindReplace::Replace1Click()
{
    ReplaceDialog1->present();
}

void FindReplace::takeOver(const SearchDialog *dialog)
{
    SearchOptions = dialog->options();
    SearchText = dialog->findText();
}

void FindReplace::FindDialog1Find()
{
    takeOver(FindDialog1);
    FindDialog1->close();
    FindNext1Click();
}

void FindReplace::ReplaceDialog1Find()
{
    takeOver(ReplaceDialog1);
    ReplaceDialog1->close();
    FindNext1Click();
}

// The replace dialog's own buttons do what F4 and replace-all do, with its words; it stays
// open for the next press.
void FindReplace::ReplaceDialog1Replace()
{
    takeOver(ReplaceDialog1);
    RepMark2Click();
}

void FindReplace::ReplaceDialog1ReplaceAll()
{
    takeOver(ReplaceDialog1);
    RepAll1Click();
}

void FindReplace::FindNext1Click()
{
    Editor *editor = m_c.editor;
    const int start = editor->selStart() + editor->selLength();
    editor->setSelStart(start);
    // The range runs to the very end, so that a word ending with the text's last character
    // is found too.
    const int found = editor->findText(SearchText, start, -1, SearchOptions);
    SearchFound = false;
    if (found < 0) return;
    SearchFound = true;
    editor->setSelStart(found);
    editor->setSelLength(cp932::width(SearchText));
}

void FindReplace::RepMark2Click()
{
    // Exact, whatever the options say: with match case off F3 may have stopped at "ABC" for
    // "abc", and that one is left as it is.
    if (!SearchText.isEmpty() && m_c.editor->selText() == SearchText)
        m_c.editor->setSelText(ReplaceDialog1->replaceText());
    FindNext1Click();
}

void FindReplace::RepAll1Click()
{
    // F4 again and again until a find-next finds nothing, done by the editor in one pass:
    // one undo step, and the layout follows once instead of after every replacement. Every
    // search starts behind what the step before selected or inserted, so this ends.
    const QString word = SearchText;
    m_c.editor->replaceEach(word, SearchOptions, ReplaceDialog1->replaceText(),
                            [&word](const QString &selected) { return !word.isEmpty() && selected == word; });
    SearchFound = false;
}

} // namespace tovi
