#include "findreplace.h"

#include "base/cp932.h"
#include "base/guard.h"
#include "searchdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>

namespace tovi {
namespace {

const FindReplace::Handler kHandlers[] = {
    {"Find2Click", &FindReplace::Find2Click},       {"FindNext1Click", &FindReplace::FindNext1Click},
    {"Replace1Click", &FindReplace::Replace1Click}, {"RepMark2Click", &FindReplace::RepMark2Click},
    {"RepAll1Click", &FindReplace::RepAll1Click},   {"FolderFindClick", &FindReplace::FolderFindClick},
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
    FolderSearchDialog1 = new FolderSearchDialog(m_c.window);
    connect(FolderSearchDialog1, &FolderSearchDialog::searchRequested, this, [this](bool subfolders) {
        runGuarded(m_dialogs, [&] { FolderSearchDialog1Search(subfolders); });
    });
    connect(FolderSearchDialog1, &FolderSearchDialog::openRequested, this,
            [this](const QString &path, int line, int column, int length) {
                runGuarded(m_dialogs, [&] { FolderSearchDialog1Open(path, line, column, length); });
            });
    for (SearchDialog *d : {FindDialog1, ReplaceDialog1}) {
        connect(d, &SearchDialog::highlightAll, this, guarded(m_dialogs, [this, d] { HighlightAllClick(d); }));
        connect(d, &SearchDialog::patternChanged, this, [this, d] { checkPattern(d); });
        checkPattern(d);
    }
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
    const bool same = SearchOptions == dialog->options() && SearchText == dialog->findText() &&
                      SearchExtra == dialog->extras();
    SearchOptions = dialog->options();
    SearchText = dialog->findText();
    SearchExtra = dialog->extras();
    // 選択範囲のみ searches the selection of this moment, wherever F3 moves it after. The
    // replace dialog's buttons take the search over again with each press: while the search
    // is the same and the selection (a match) lies in the range, the range stays.
    const QTextCursor selected = m_c.editor->textCursor();
    const bool inRange = !m_scope.isNull() && selected.selectionStart() >= m_scope.selectionStart() &&
                         selected.selectionEnd() <= m_scope.selectionEnd();
    if (same && SearchExtra.inSelection && inRange) return;
    m_scope = SearchExtra.inSelection && selected.hasSelection() ? selected : QTextCursor();
}

Matcher FindReplace::matcher() const
{
    MatchOptions o;
    o.matchCase = SearchOptions & FindOption::MatchCase;
    o.wholeWord = SearchOptions & FindOption::WholeWord;
    o.pattern = SearchExtra.pattern;
    o.widthBlind = SearchExtra.widthBlind;
    o.kanaBlind = SearchExtra.kanaBlind;
    return Matcher(SearchText, o);
}

// Text as matching sees it: its paragraph and line breaks are what patterns and words match a
// break with; every other unit stays where it was.
static QString breaksAsNewlines(QString text)
{
    for (QChar &c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return text;
}

QString FindReplace::searchable() const
{
    // Raw text positions are document positions.
    return breaksAsNewlines(m_c.editor->document()->toRawText());
}

std::pair<int, int> FindReplace::scope() const
{
    const int end = std::max(m_c.editor->document()->characterCount() - 1, 0);
    if (m_scope.isNull() || !m_scope.hasSelection()) return {0, end};
    return {std::min(m_scope.selectionStart(), end), std::min(m_scope.selectionEnd(), end)};
}

const QList<TextMatch> &FindReplace::allMatches(const Matcher &m, const QString &text)
{
    const QTextDocument *doc = m_c.editor->document();
    const std::pair<int, int> range = scope();
    Counted &c = m_counted;
    if (c.document != doc || c.revision != doc->revision() || c.word != SearchText || c.options != SearchOptions ||
        !(c.extras == SearchExtra) || c.scope != range) {
        c.document = doc;
        c.revision = doc->revision();
        c.word = SearchText;
        c.options = SearchOptions;
        c.extras = SearchExtra;
        c.scope = range;
        c.matches = m.findAll(text, range.first, range.second);
    }
    return c.matches;
}

void FindReplace::say(const QString &message)
{
    m_message = message;
    if (!m_c.status) return;
    m_c.status->showMessage(message);
    // A screen reader hears what the line says.
    m_c.status->setAccessibleDescription(message);
}

void FindReplace::checkPattern(SearchDialog *dialog)
{
    const SearchExtras e = dialog->extras();
    if (!e.pattern || dialog->findText().isEmpty()) {
        dialog->setProblem({});
        return;
    }
    MatchOptions o;
    o.pattern = true;
    const Matcher m(dialog->findText(), o);
    dialog->setProblem(m.isValid() ? QString() : m.errorText());
}

void FindReplace::FolderFindClick()
{
    const QString file = m_c.fileName ? m_c.fileName() : QString();
    // An untitled document has no folder of its own: the folder the program started in.
    FolderSearchDialog1->setFolder(file.isEmpty() ? QDir::currentPath() : QFileInfo(file).absolutePath());
    FolderSearchDialog1->present();
}

void FindReplace::FolderSearchDialog1Search(bool subfolders)
{
    // The find dialog's word and options, as its find-next would take them.
    takeOver(FindDialog1);
    m_scope = QTextCursor(); // the selection is this document's, not the folder's
    SearchExtra.inSelection = false;
    const Matcher m = matcher();
    if (!m.isValid()) {
        FolderSearchDialog1->clearResult();
        say(SearchText.isEmpty() ? QStringLiteral("検索する文字列を検索の画面で入力してください") : m.errorText());
        return;
    }
    const FolderSearch result = searchFolder(FolderSearchDialog1->folder(), subfolders, [&m](QStringView paragraph) {
        QList<QPair<qsizetype, qsizetype>> found;
        for (const TextMatch &t : m.findAll(paragraph)) found.append({t.start, t.length});
        return found;
    });
    FolderSearchDialog1->showResult(result);
}

void FindReplace::FolderSearchDialog1Open(const QString &path, int line, int column, int length)
{
    const QString current = m_c.fileName ? m_c.fileName() : QString();
    const bool same = !current.isEmpty() && QFileInfo(current) == QFileInfo(path);
    if (!same && (!m_c.open || !m_c.open(path))) return;
    // Line and column are the paragraph and the character (code points), from 1.
    QTextDocument *doc = m_c.editor->document();
    const QTextBlock block = doc->findBlockByNumber(line - 1);
    if (!block.isValid()) return;
    const QString text = block.text();
    auto offset = [&](int characters) {
        qsizetype i = 0;
        for (int n = 0; n < characters && i < text.size(); ++n)
            i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        return int(i);
    };
    const int start = offset(column - 1);
    const int end = offset(column - 1 + length);
    QTextCursor c(doc);
    c.setPosition(block.position() + start);
    c.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    m_c.editor->setTextCursor(c);
    m_c.editor->ensureCursorVisible();
    m_c.window->activateWindow();
}

void FindReplace::HighlightAllClick(SearchDialog *dialog)
{
    takeOver(dialog);
    Manuscript *model = m_c.editor->manuscript();
    const Matcher m = matcher();
    if (!m.isValid()) {
        model->clearHighlights();
        say(SearchText.isEmpty() ? QStringLiteral("見つかりません") : m.errorText());
        return;
    }
    const QString text = searchable();
    const QList<TextMatch> &all = allMatches(m, text);
    QList<Manuscript::Range> ranges;
    ranges.reserve(all.size());
    for (const TextMatch &t : all) ranges.append({int(t.start), int(t.start + t.length)});
    model->setHighlights(std::move(ranges));
    say(all.isEmpty() ? QStringLiteral("見つかりません") : QStringLiteral("%1 件").arg(all.size()));
}

void FindReplace::findNextMatching()
{
    Editor *editor = m_c.editor;
    SearchFound = false;
    const Matcher m = matcher();
    QTextCursor c = editor->textCursor();
    const auto [lo, hi] = scope();
    // The selection searched with 選択範囲のみ is searched from its start the first time.
    const bool whole = !m_scope.isNull() && c.selectionStart() == lo && c.selectionEnd() == hi;
    const int from = whole ? lo : std::clamp(c.selectionEnd(), lo, hi);
    // As the given search: the selection goes, leaving the caret where the search starts.
    c.setPosition(from);
    editor->setTextCursor(c);
    if (!m.isValid()) {
        if (!SearchText.isEmpty()) say(m.errorText());
        return;
    }
    const QString text = searchable();
    TextMatch found = m.find(text, from, hi);
    if (!found.isValid() && SearchExtra.wrap) found = m.find(text, lo, hi);
    if (!found.isValid()) {
        say(QStringLiteral("見つかりません"));
        return;
    }
    SearchFound = true;
    c.setPosition(int(found.start));
    c.setPosition(int(found.start + found.length), QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
    editor->ensureCursorVisible();
    const QList<TextMatch> &all = allMatches(m, text);
    const auto at = std::lower_bound(all.cbegin(), all.cend(), found.start,
                                     [](const TextMatch &t, qsizetype p) { return t.start < p; });
    say(QStringLiteral("%1 件中 %2 件目").arg(all.size()).arg(at - all.cbegin() + 1));
}

void FindReplace::replaceMarkedMatching()
{
    Editor *editor = m_c.editor;
    const Matcher m = matcher();
    const QTextCursor c = editor->textCursor();
    if (m.isValid() && c.hasSelection()) {
        // The selection as matching sees it; F4 replaces it when it is one match as a whole.
        const TextMatch whole = m.matchWhole(breaksAsNewlines(c.selectedText()));
        if (whole.isValid()) editor->setSelText(m.replacementFor(whole, ReplaceDialog1->replaceText()));
    }
    findNextMatching();
}

void FindReplace::replaceAllMatching()
{
    Editor *editor = m_c.editor;
    SearchFound = false;
    const Matcher m = matcher();
    if (!m.isValid()) {
        if (!SearchText.isEmpty()) say(m.errorText());
        return;
    }
    const QString text = searchable();
    const auto [lo, hi] = scope();
    QTextCursor c = editor->textCursor();
    // From the selection on, as F4 again and again would go; from the top of the range as well
    // when the search goes on from the top.
    // The range of 選択範囲のみ, still selected as it was taken, is replaced all through.
    const bool whole = !m_scope.isNull() && c.selectionStart() == lo && c.selectionEnd() == hi;
    const int from = SearchExtra.wrap || whole ? lo : std::clamp(c.selectionStart(), lo, hi);
    QList<TextMatch> matches = m.findAll(text, from, hi);
    if (!SearchExtra.wrap && !whole && c.hasSelection()) {
        // The selection itself counts only as one match of its own, as F4 sees it.
        if (!matches.isEmpty() && matches.front().start == c.selectionStart() &&
            matches.front().start + matches.front().length != c.selectionEnd())
            matches = m.findAll(text, std::clamp(c.selectionEnd(), lo, hi), hi);
    }
    if (matches.isEmpty()) {
        say(QStringLiteral("見つかりません"));
        return;
    }
    const QString with = ReplaceDialog1->replaceText();
    const UndoGroup group(*editor);
    QTextCursor r(editor->document());
    // From the last to the first, so that the positions found stay where they were.
    int end = 0;
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const TextMatch &t = matches[i];
        // The replacement takes the format of the match's first character, as F4's does.
        r.setPosition(int(t.start) + 1);
        const QTextCharFormat first = r.charFormat();
        r.setPosition(int(t.start));
        r.setPosition(int(t.start + t.length), QTextCursor::KeepAnchor);
        const QString replacement = m.replacementFor(t, with);
        r.removeSelectedText();
        r.insertText(replacement, first);
        if (i == matches.size() - 1) end = r.position();
        else end += int(replacement.size()) - int(t.length);
    }
    c.setPosition(std::clamp(end, 0, std::max(editor->document()->characterCount() - 1, 0)));
    editor->setTextCursor(c);
    say(QStringLiteral("%1 件置換しました").arg(matches.size()));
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
    if (SearchExtra.any()) return findNextMatching();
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
    if (SearchExtra.any()) return replaceMarkedMatching();
    // Exact, whatever the options say: with match case off F3 may have stopped at "ABC" for
    // "abc", and that one is left as it is.
    if (!SearchText.isEmpty() && m_c.editor->selText() == SearchText)
        m_c.editor->setSelText(ReplaceDialog1->replaceText());
    FindNext1Click();
}

void FindReplace::RepAll1Click()
{
    if (SearchExtra.any()) return replaceAllMatching();
    // F4 again and again until a find-next finds nothing, done by the editor in one pass:
    // one undo step, and the layout follows once instead of after every replacement. Every
    // search starts behind what the step before selected or inserted, so this ends.
    const QString word = SearchText;
    m_c.editor->replaceEach(word, SearchOptions, ReplaceDialog1->replaceText(),
                            [&word](const QString &selected) { return !word.isEmpty() && selected == word; });
    SearchFound = false;
}

} // namespace tovi
