#include "grids.h"

#include "base/color.h"
#include "richtext/editor.h"

#include <QMenu>

namespace tovi {
namespace {

using G = GridCommand;

const GridCommand kGridCommands[] = {
    {G::AtEnd, "N5162", u"5行×16字", 5, 16, "N5162Click"},
    {G::AtEnd, "N5182", u"5行×18字", 5, 18, "N5182Click"},
    {G::AtEnd, "N5192", u"5行×19字", 5, 19, "N5192Click"},
    {G::AtEnd, "N5202", u"5行×20字", 5, 20, "N5202Click"},
    {G::AtEnd, "N5212", u"5行×21字", 5, 21, "N5212Click"},
    {G::AtCaret, "N516", u"5行×16字", 5, 16, "N516Click"},
    {G::AtCaret, "N1016", u"10行×16字", 10, 16, "N1016Click"},
    {G::AtCaret, nullptr, nullptr, 0, 0, nullptr},
    {G::AtCaret, "N5181", u"5行×18字", 5, 18, "N5181Click"},
    {G::AtCaret, "N10181", u"10行×18字", 10, 18, "N10181Click"},
    {G::AtCaret, nullptr, nullptr, 0, 0, nullptr},
    {G::AtCaret, "N5191", u"5行×19字", 5, 19, "N5191Click"},
    {G::AtCaret, "N10191", u"10行×19字", 10, 19, "N10191Click"},
    {G::AtCaret, nullptr, nullptr, 0, 0, nullptr},
    {G::AtCaret, "N5201", u"5行×20字", 5, 20, "N5201Click"},
    {G::AtCaret, "N10201", u"10行×20字", 10, 20, "N10201Click"},
    {G::AtCaret, nullptr, nullptr, 0, 0, nullptr},
    {G::AtCaret, "N5211", u"5行×21字", 5, 21, "N5211Click"},
    {G::AtCaret, "N10211", u"10行×21字", 10, 21, "N10211Click"},
};

// The mark of a cell, by its column counted from 1.
QChar cellMark(int column)
{
    switch (column) {
    case 5: return u'⑤';
    case 10: return u'⑩';
    case 15: return u'⑮';
    case 20: return u'⑳';
    default: return u'□';
    }
}

} // namespace

QString gridText(int rows, int columns)
{
    if (rows <= 0 || columns <= 0) return {};
    QString row;
    for (int k = 1; k <= columns; ++k) row += cellMark(k);
    QString text;
    for (int r = 0; r < rows; ++r) {
        if (r > 0) text += QStringLiteral("\r\n");
        text += row;
    }
    text.back() = u'■';
    return text;
}

std::span<const GridCommand> gridCommands() { return kGridCommands; }

ManuscriptGrids::ManuscriptGrids(const Controls &controls,
                                 const std::function<void(const QString &)> &runHandler, QObject *parent)
    : QObject(parent), m_c(controls)
{
    for (const GridCommand &command : kGridCommands) {
        QMenu *menu = command.place == GridCommand::AtEnd ? m_c.endMenu : m_c.caretMenu;
        if (!command.objectName) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(QString::fromUtf16(command.caption));
        item->setObjectName(QString::fromLatin1(command.objectName));
        const QString handler = QString::fromLatin1(command.handler);
        connect(item, &QAction::triggered, this, [runHandler, handler] { runHandler(handler); });
    }
}

void ManuscriptGrids::run(const GridCommand &command)
{
    if (command.place == GridCommand::AtEnd)
        appendAtEnd(command.rows, command.columns);
    else
        insertAtCaret(command.rows, command.columns);
}

void ManuscriptGrids::insertAtCaret(int rows, int columns)
{
    Editor &editor = *m_c.editor;
    const QString grid = gridText(rows, columns);
    UndoGroup group(editor);
    editor.setSelColor(kGridColor);
    editor.setSelText(grid);
}

void ManuscriptGrids::appendAtEnd(int rows, int columns)
{
    Editor &editor = *m_c.editor;
    const QString grid = gridText(rows, columns);
    // The grid always starts a line of its own: after a last line with text it needs a break
    // first; an empty last line takes the grid, and the break after it leaves the document
    // ending in an empty line as before.
    const bool lastLineEmpty = editor.lineText(editor.lineCount() - 1).isEmpty();
    const int end = editor.textLength();
    UndoGroup group(editor);
    // With only the caret at the end, the colour goes to the new text and nowhere else.
    editor.setSelStart(end);
    editor.setSelColor(kGridColor);
    editor.setSelText(lastLineEmpty ? grid + QStringLiteral("\r\n") : QStringLiteral("\r\n") + grid);
}

} // namespace tovi
