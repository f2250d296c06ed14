/*
 * Turns the selection, or the place of the caret, into a checked range and hands it to the
 * annotation functions that change the document. Each command starts from the editor's current
 * text cursor, throws Error or returns when the range won't do, and opens its UndoGroup only after
 * that, so a refused command leaves no undo step. The ruby command runs its dialog between the
 * check and the change. The submenu's items reach their methods by name through the frame's run,
 * so the handler names in the two tables have to agree.
 */
#include "rubycommands.h"

#include "base/dialogs.h"
#include "base/error.h"
#include "richtext/annotations.h"
#include "richtext/editor.h"
#include "rubydialog.h"

#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tovi {
namespace {

using annotation::Emphasis;

const RubyCommands::Handler kHandlers[] = {
    {"RubyClick", &RubyCommands::RubyClick},
    {"RubyRemoveClick", &RubyCommands::RubyRemoveClick},
    {"UprightClick", &RubyCommands::UprightClick},
    {"EmphasisSesameClick", &RubyCommands::EmphasisSesameClick},
    {"EmphasisDotClick", &RubyCommands::EmphasisDotClick},
    {"EmphasisCircleClick", &RubyCommands::EmphasisCircleClick},
    {"EmphasisUnderDotClick", &RubyCommands::EmphasisUnderDotClick},
    {"EmphasisRemoveClick", &RubyCommands::EmphasisRemoveClick},
};

// The items of the 傍点 submenu, the usual sesame first.
struct EmphasisItem {
    // A plain Latin-1 name, while the caption and hint are UTF-16 because they hold Japanese; the
    // constructor converts each accordingly.
    const char *objectName;
    const char16_t *caption;
    const char16_t *hint;
    // Must match a name in kHandlers letter for letter, since the lookup is by text and the
    // compiler can't catch a difference.
    const char *handler;
};
const EmphasisItem kEmphasisItems[] = {
    {"EmphasisSesame", u"﹅ ゴマ(&S)", u"選択した文字にゴマの傍点を付けます", "EmphasisSesameClick"},
    {"EmphasisDot", u"・ 黒点(&D)", u"選択した文字に黒点の傍点を付けます", "EmphasisDotClick"},
    {"EmphasisCircle", u"○ 丸(&C)", u"選択した文字に丸の傍点を付けます", "EmphasisCircleClick"},
    {"EmphasisUnderDot", u"下に黒点(&U)", u"選択した文字の下に黒点を付けます", "EmphasisUnderDotClick"},
};

// The characters (as the caret steps over them) of [start, end).
int characterCount(QTextDocument *document, int start, int end)
{
    // Subtracting positions would count too many: a character outside the BMP takes two positions
    // but one caret step, so 𠮷野 spans three positions and counts as 2.
    QTextCursor c(document);
    c.setPosition(start);
    int count = 0;
    while (c.position() < end) {
        const int before = c.position();
        // At the end of the document the cursor stops moving; without this an end beyond it would
        // loop for ever.
        if (!c.movePosition(QTextCursor::NextCharacter) || c.position() == before) break;
        ++count;
    }
    return count;
}

// A selection that takes in the paragraph break ends at the start of the next block, so it counts
// as two paragraphs even if no character of the second is selected.
bool sameParagraph(const QTextCursor &c)
{
    const QTextDocument *d = c.document();
    return d->findBlock(c.selectionStart()) == d->findBlock(c.selectionEnd());
}

// Whether every character of the selection is set upright.
bool allUpright(const QTextCursor &selection)
{
    // Only the block of the selection's start is looked at, so callers check sameParagraph first.
    // An empty selection would count as upright.
    const QTextBlock block = selection.document()->findBlock(selection.selectionStart());
    const int from = selection.selectionStart() - block.position();
    const int to = selection.selectionEnd() - block.position();
    int covered = 0;
    // Adds up how much of the selection each run overlaps; the outer max drops runs that lie
    // outside. For a selection 2 to 6 and runs 0 to 4 and 4 to 6 the overlaps are 2 + 2 = 4, the
    // whole length. Runs that overlapped each other would be counted twice.
    for (const annotation::Run &r : annotation::uprightRunsOf(block))
        covered += std::max(0, std::min(to, r.start + r.length) - std::max(from, r.start));
    return covered == to - from;
}

} // namespace

std::span<const RubyCommands::Handler> RubyCommands::handlers()
{
    // The span only points at the table, which is static and so outlives every caller.
    return kHandlers;
}

RubyCommands::RubyCommands(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    // The window is the dialog's Qt parent and deletes it; this object just keeps the pointer.
    RubyDialog1 = new RubyDialog(m_c.window);
    RubyDialog1->tell = [this](const QString &problem) { m_dialogs.notice(problem); };
    if (m_c.emphasisMenu) {
        for (const EmphasisItem &item : kEmphasisItems) {
            QAction *action = m_c.emphasisMenu->addAction(QString::fromUtf16(item.caption));
            action->setObjectName(QString::fromLatin1(item.objectName));
            action->setStatusTip(QString::fromUtf16(item.hint));
            // The lambda keeps its own copy of the name, and passing this as context ends the
            // connection when this object goes.
            connect(action, &QAction::triggered, this,
                    [this, handler = QString::fromLatin1(item.handler)] { m_c.run(handler); });
        }
    }
}

void RubyCommands::RubyClick()
{
    QTextCursor c = m_c.editor->textCursor();
    QTextDocument *doc = c.document();
    int start = c.selectionStart(), end = c.selectionEnd();
    // Length 0 means no ruby yet: the dialog then opens empty and a new ruby is applied.
    annotation::Ruby ruby;
    if (c.hasSelection()) {
        if (!sameParagraph(c)) throw Error(QStringLiteral("段落をまたいだ範囲にはルビを付けられません"));
        // A selection that is exactly a ruby's base shows that ruby.
        int blockPosition = 0;
        const annotation::Ruby there = annotation::rubyAt(doc, start, &blockPosition);
        // A ruby's start counts from its block, a selection's from the document: in a block at
        // 100, a ruby at 5 with length 2 matches just the selection 105 to 107. Any other
        // selection is treated as a new ruby.
        if (there.length > 0 && blockPosition + there.start == start && there.length == end - start) ruby = there;
    } else {
        int blockPosition = 0;
        ruby = annotation::rubyAt(doc, c.position(), &blockPosition);
        if (ruby.length == 0) throw Error(QStringLiteral("ルビを付ける文字を選択してください"));
        start = blockPosition + ruby.start;
        end = start + ruby.length;
    }
    QTextCursor base(doc);
    base.setPosition(start);
    base.setPosition(end, QTextCursor::KeepAnchor);
    const int characters = characterCount(doc, start, end);

    RubyDialog &dialog = *RubyDialog1;
    dialog.setBase(base.selectedText());
    // The same dialog serves every call, so each field is set again or the last ruby's values
    // would show.
    dialog.setMono(ruby.length > 0 && ruby.mono);
    // Mono readings are joined by spaces, which monoReadings splits again into the same list.
    dialog.setReading(ruby.length == 0 ? QString() : ruby.mono ? ruby.readings.join(u' ') : ruby.reading);
    // Runs inside exec, each time OK is pressed. With three base characters, two mono readings are
    // a problem and the dialog stays open; a group ruby needs only some text.
    dialog.check = [&dialog, characters]() -> QString {
        if (dialog.reading().isEmpty()) return QStringLiteral("ルビを入力してください");
        if (dialog.mono() && dialog.monoReadings().size() != characters)
            return QStringLiteral("モノルビは親文字の数（%1字）だけ読みを空白で区切って入力してください").arg(characters);
        return {};
    };
    const bool accepted = dialog.exec() == QDialog::Accepted;
    dialog.check = nullptr;
    if (!accepted) return;

    // What the ruby had besides its reading (alignment, size, font) stays when it is edited.
    ruby.mono = dialog.mono();
    // The list is emptied for a group ruby so that old mono readings don't stay behind. For a mono
    // ruby the readings かん and じ also give the joined reading かんじ.
    ruby.readings = ruby.mono ? dialog.monoReadings() : QStringList();
    ruby.reading = ruby.mono ? ruby.readings.join(QString()) : dialog.reading();
    const UndoGroup step(*m_c.editor);
    annotation::applyRuby(base, ruby);
}

void RubyCommands::RubyRemoveClick()
{
    QTextCursor c = m_c.editor->textCursor();
    if (!c.hasSelection()) {
        // The ruby the caret is in, whole.
        int blockPosition = 0;
        const annotation::Ruby ruby = annotation::rubyAt(c.document(), c.position(), &blockPosition);
        // Nothing to remove is no error here, unlike in RubyClick.
        if (ruby.length == 0) return;
        c.setPosition(blockPosition + ruby.start);
        c.setPosition(blockPosition + ruby.start + ruby.length, QTextCursor::KeepAnchor);
    }
    const UndoGroup step(*m_c.editor);
    annotation::removeRuby(c);
}

void RubyCommands::UprightClick()
{
    QTextCursor c = m_c.editor->textCursor();
    if (!c.hasSelection()) {
        // The caret in a 縦中横 run: the run goes back to plain text.
        const QTextBlock block = c.block();
        const int at = c.position() - block.position();
        for (const annotation::Run &r : annotation::uprightRunsOf(block)) {
            // Both edges are excluded: in a run from 3 to 5 only a caret at 4 counts. A run one
            // position long has no inside and has to be selected.
            if (at > r.start && at < r.start + r.length) {
                c.setPosition(block.position() + r.start);
                c.setPosition(block.position() + r.start + r.length, QTextCursor::KeepAnchor);
                break;
            }
        }
        if (!c.hasSelection()) throw Error(QStringLiteral("縦中横にする文字を選択してください"));
    }
    if (!sameParagraph(c)) throw Error(QStringLiteral("段落をまたいだ範囲は縦中横にできません"));
    // A partly upright selection is turned on as a whole; only a fully upright one, such as the
    // run found above, is turned off. The limit applies to turning on alone, so a longer stretch
    // can still be cleared.
    const bool on = !allUpright(c);
    if (on && characterCount(c.document(), c.selectionStart(), c.selectionEnd()) > kMostUprightCharacters)
        throw Error(QStringLiteral("縦中横にできるのは%1文字までです").arg(kMostUprightCharacters));
    const UndoGroup step(*m_c.editor);
    annotation::setUpright(c, on);
}

void RubyCommands::emphasize(Emphasis kind)
{
    QTextCursor c = m_c.editor->textCursor();
    if (!c.hasSelection()) {
        // Removing without a selection does nothing, while setting a mark without one is an error.
        // Paragraph breaks aren't checked, so a selection over several paragraphs is passed on
        // whole.
        if (kind == Emphasis::None) return;
        throw Error(QStringLiteral("傍点を付ける文字を選択してください"));
    }
    const UndoGroup step(*m_c.editor);
    annotation::setEmphasis(c, kind);
}

void RubyCommands::EmphasisSesameClick() { emphasize(Emphasis::Sesame); }
void RubyCommands::EmphasisDotClick() { emphasize(Emphasis::Dot); }
void RubyCommands::EmphasisCircleClick() { emphasize(Emphasis::Circle); }
void RubyCommands::EmphasisUnderDotClick() { emphasize(Emphasis::UnderDot); }
void RubyCommands::EmphasisRemoveClick() { emphasize(Emphasis::None); }

} // namespace tovi
