#include "caretcommands.h"

#include "base/clock.h"
#include "base/dialogs.h"
#include "base/guard.h"
#include "base/statuspanel.h"
#include "richtext/editor.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTextCursor>

namespace tovi {
namespace {

// Pairs each command name with the method to call. The names are matched as text, so renaming a
// method leaves its string here to be kept as the callers know it.
const CaretCommands::Handler kHandlers[] = {
    {"UpdateCopyCutCommands", &CaretCommands::UpdateCopyCutCommands},
    {"EditUndo", &CaretCommands::EditUndo},
    {"UndoButtonClick", &CaretCommands::UndoButtonClick},
    {"EditCut", &CaretCommands::EditCut},
    {"CutButtonClick", &CaretCommands::CutButtonClick},
    {"EditCopy", &CaretCommands::EditCopy},
    {"CopyButtonClick", &CaretCommands::CopyButtonClick},
    {"EditPaste", &CaretCommands::EditPaste},
    {"PasteButtonClick", &CaretCommands::PasteButtonClick},
    {"N22Click", &CaretCommands::N22Click},
    {"N23Click", &CaretCommands::N23Click},
    {"N24Click", &CaretCommands::N24Click},
    {"N7Click", &CaretCommands::N7Click},
    {"Top2ButtonClick", &CaretCommands::Top2ButtonClick},
    {"topButtonClick", &CaretCommands::topButtonClick},
    {"B1Click", &CaretCommands::B1Click},
    {"End2ButtonClick", &CaretCommands::End2ButtonClick},
    {"GoLineClick", &CaretCommands::GoLineClick},
    {"MarkHereClick", &CaretCommands::MarkHereClick},
    {"GoMarkClick", &CaretCommands::GoMarkClick},
    {"N29Click", &CaretCommands::N29Click},
    {"N30Click", &CaretCommands::N30Click},
};

// The first character of a locale's short format that is no field letter, no quote and no
// blank: its separator, as the system's settings give it.
QString separatorOf(const QString &format, QChar fallback)
{
    // Letters inside quoted words are passed over as well, since every letter is. "yyyy/MM/dd"
    // gives "/", "HH:mm" gives ":".
    for (QChar c : format)
        if (!c.isLetter() && c != u'\'' && !c.isSpace()) return QString(c);
    // Reached for an empty format or one made of letters, quotes and blanks alone.
    return QString(fallback);
}

// Qt reports the main key as Key_Return and the one on the keypad as Key_Enter; both break the
// line.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The span points at a static table, so it stays valid for the whole run.
std::span<const CaretCommands::Handler> CaretCommands::handlers()
{
    return kHandlers;
}

CaretCommands::CaretCommands(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    // The controls struct is copied, but the widgets it points to stay the frame's and have to
    // outlive this object.
    Editor *e = m_c.editor;
    // The key is taken by reference so that zeroing it reaches the code that raised the signal.
    // That needs a direct call, and it is why this connection has its own lambda while the others,
    // which pass nothing on, use guarded.
    connect(e, &Editor::keyDown, this, [this](int &key, Qt::KeyboardModifiers modifiers) {
        runGuarded(m_dialogs, [&] { EditorKeyDown(key, modifiers); });
    });
    connect(e, &Editor::keyUp, this, guarded(m_dialogs, [this] { EditorKeyUp(); }));
    connect(e, &Editor::mouseDown, this, guarded(m_dialogs, [this] { EditorMouseDown(); }));
    connect(e, &Editor::mouseUp, this, guarded(m_dialogs, [this] { EditorMouseUp(); }));
    // Copy and cut are there exactly while something is selected.
    connect(e, &Editor::selChanged, this, guarded(m_dialogs, [this] { UpdateCopyCutCommands(); }));
}

// ---- the panels ---------------------------------------------------------------------------

const DisplayLines &CaretCommands::lines() const
{
    const DisplayLines *shown = m_c.lines ? m_c.lines() : nullptr;
    return shown ? *shown : *m_c.editor;
}

void CaretCommands::ShowCaretPosition()
{
    const DisplayLines &e = lines();
    const QString place = e.caretPlaceText();
    if (!place.isEmpty()) {
        showPanelText(m_c.positionPanel, place);
        return;
    }
    const int s = m_c.editor->selStart();
    const int line = e.lineFromChar(s);
    const int first = e.lineIndex(line);
    const int column = (s - first) / 2;
    showPanelText(m_c.positionPanel, QStringLiteral("%1行×%2文字").arg(line + 1).arg(column));
}

void CaretCommands::EditorKeyDown(int &key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_Insert) {
        // The indicator follows the editor's own overtype switch, which only a plain Insert
        // flips; Ctrl+Insert and Shift+Insert copy and paste.
        if (held == Qt::NoModifier) {
            OverwriteMode = !OverwriteMode;
            showPanelText(m_c.modePanel,
                          OverwriteMode ? QStringLiteral("上書きモード") : QStringLiteral("挿入モード"));
        }
        return;
    }
    if (isEnter(key) && !(held & (Qt::ControlModifier | Qt::AltModifier))) {
        // The editor hands Enter to nobody as a character; here it is one.
        QChar ch(13);
        EditorKeyPress(ch);
        if (ch.isNull()) key = 0;
        return;
    }
    if (key == Qt::Key_Delete && held == Qt::ControlModifier) {
        // The editor takes Ctrl+Del from the menu while it has the focus; the command is the
        // menu's all the same.
        N22Click();
        key = 0;
    }
}

void CaretCommands::EditorKeyPress(QChar &key)
{
    if (key != QChar(13)) return;
    Editor *e = m_c.editor;
    const DisplayLines &shown = lines();
    const int s = e->selStart();
    const int line = shown.lineFromChar(s);
    const int first = shown.lineIndex(line);
    const QString text = shown.lineText(line);
    QString insert = QStringLiteral("\r\n");
    if (!text.isEmpty() && s - first >= 1) {
        qsizetype n = 0;
        while (n < text.size() && (text[n] == u' ' || text[n] == u'\t'))
            ++n;
        insert += text.left(n);
    }
    e->setSelText(insert);
    key = QChar();
}

void CaretCommands::EditorKeyUp()
{
    ShowCaretPosition();
}

void CaretCommands::EditorMouseDown()
{
    ShowCaretPosition();
}

void CaretCommands::EditorMouseUp()
{
    ShowCaretPosition();
}

void CaretCommands::UpdateCopyCutCommands()
{
    // Button and menu item change together, so neither offers a command the other refuses.
    const bool selected = m_c.editor->selLength() > 0;
    m_c.copyButton->setEnabled(selected);
    m_c.cutButton->setEnabled(selected);
    m_c.copyItem->setEnabled(selected);
    m_c.cutItem->setEnabled(selected);
}

// ---- clipboard and undo -------------------------------------------------------------------

void CaretCommands::EditUndo()
{
    m_c.editor->undo();
}

void CaretCommands::UndoButtonClick()
{
    EditUndo();
}

void CaretCommands::EditCut()
{
    m_c.editor->cut();
}

void CaretCommands::CutButtonClick()
{
    EditCut();
}

void CaretCommands::EditCopy()
{
    m_c.editor->copy();
}

void CaretCommands::CopyButtonClick()
{
    EditCopy();
}

void CaretCommands::EditPaste()
{
    m_c.editor->paste();
}

void CaretCommands::PasteButtonClick()
{
    EditPaste();
}

// ---- deleting and selecting ---------------------------------------------------------------

void CaretCommands::emptyText()
{
    // The whole text and its formatting go, as the editor's clear does it, but as one edit
    // that Undo takes back.
    QTextCursor c = m_c.editor->textCursor();
    // Everything up to endEditBlock counts as one undo step; the two calls have to stay paired.
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    // An emptied document still holds one block, which would hand its old alignment and character
    // format to the next text typed.
    c.setBlockFormat(QTextBlockFormat());
    c.setBlockCharFormat(QTextCharFormat());
    c.setCharFormat(QTextCharFormat());
    c.endEditBlock();
    // textCursor() gives out a copy, so the editor takes up the reset caret and format only when
    // the cursor is set back.
    m_c.editor->setTextCursor(c);
}

void CaretCommands::N22Click()
{
    Editor *e = m_c.editor;
    // With nothing selected the whole text goes. The document stays modified, so that
    // closing still asks.
    if (e->selText().isEmpty())
        emptyText();
    else
        e->clearSelection();
}

void CaretCommands::N23Click()
{
    m_c.editor->selectAll();
}

void CaretCommands::N24Click()
{
    emptyText();
    // Has to follow emptyText, whose edit marks the document as modified again.
    m_c.editor->setModified(false);
    m_c.run(QStringLiteral("RichEditChange"));
}

// ---- moving the caret ---------------------------------------------------------------------

void CaretCommands::textTop()
{
    Editor *e = m_c.editor;
    // The distance is worked out from the caret's line, so the scroll comes before the caret
    // moves; afterwards it would be 0.
    e->lineScroll(-e->lineFromChar(e->selStart()));
    e->setSelStart(0);
    e->setFocus();
}

void CaretCommands::textEnd()
{
    Editor *e = m_c.editor;
    const int line = e->lineFromChar(e->selStart());
    e->lineScroll(e->lineCount() - line);
    e->setFocus();
    e->setSelStart(e->textLength());
}

void CaretCommands::N7Click()
{
    textTop();
}

void CaretCommands::Top2ButtonClick()
{
    textTop();
}

void CaretCommands::topButtonClick()
{
    textTop();
}

void CaretCommands::B1Click()
{
    textEnd();
}

void CaretCommands::End2ButtonClick()
{
    textEnd();
}

void CaretCommands::GoLineClick()
{
    Editor *e = m_c.editor;
    const DisplayLines &shown = lines();
    const QString current = QString::number(shown.lineFromChar(e->selStart()) + 1);
    const std::optional<QString> typed = m_dialogs.inputBox(
        QStringLiteral("半角数字で指定行を入力してください"), QStringLiteral("行番号"), current);
    if (!typed) return;
    static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = kInteger.match(*typed).hasMatch();
    const int n = ok ? typed->toInt(&ok) : 0;
    if (!ok) {
        m_dialogs.notice(QStringLiteral("入力した値が正しくないみたいです"));
        return;
    }
    // Numbers before the first line or past the last stop at that line. The line is never
    // below 0, which the editor takes for the caret's line, and n − 1 is not taken of the
    // lowest number, where it would wrap round to the highest.
    const int last = std::max(shown.lineCount() - 1, 0);
    const int line = n <= 0 ? 0 : std::min(n - 1, last);
    e->setSelStart(shown.lineIndex(line));
}

void CaretCommands::MarkHereClick()
{
    // The mark is a plain character offset, so it keeps its number when text before it is edited.
    // It starts as 0, so a jump made before any mark goes to the top.
    MarkPosition = m_c.editor->selStart();
}

void CaretCommands::GoMarkClick()
{
    m_c.editor->setSelStart(MarkPosition);
}

// ---- date and time ------------------------------------------------------------------------

QString CaretCommands::dateText(const QDateTime &when, const QLocale &locale)
{
    // Only the separator follows the locale; the order is fixed as year, month, day.
    const QString sep = separatorOf(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QDate d = when.date();
    // The remainder shortens the year and leaves months and days unchanged: 5 March 2024 with "/"
    // gives "24/03/05 ".
    const auto two = [](int v) { return QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0')); };
    return two(d.year()) + sep + two(d.month()) + sep + two(d.day()) + u' ';
}

QString CaretCommands::timeText(const QDateTime &when, const QLocale &locale)
{
    const QString sep = separatorOf(locale.timeFormat(QLocale::ShortFormat), u':');
    const QTime t = when.time();
    // QTime counts hours from 0 to 23, so the result is in 24-hour form even where the locale's
    // format is not: five past nine in the evening gives "21:05 ".
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(t.hour()) + sep + two(t.minute()) + u' ';
}

void CaretCommands::N29Click()
{
    // QLocale() is the application's default locale.
    m_c.editor->setSelText(dateText(clock::now(), QLocale()));
}

void CaretCommands::N30Click()
{
    m_c.editor->setSelText(timeText(clock::now(), QLocale()));
}

} // namespace tovi
