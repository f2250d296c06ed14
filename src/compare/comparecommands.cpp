/*
 * Compares the manuscript open in the editor with an older version read from disk, and shows the
 * result in one window that is reused for each comparison. The command asks for a file and hands
 * its path to compareWith, which loads it, names both sides and passes the two documents to the
 * window. When the window asks to take the newer version, focus simply returns to the editor.
 */
#include "comparecommands.h"

#include "base/dialogs.h"
#include "base/guard.h"
#include "compare/comparisonwindow.h"
#include "richtext/editor.h"
#include "richtext/manuscript.h"

#include <QFileInfo>
#include <QTextDocument>

namespace tovi {
namespace {

const CompareCommands::Handler kHandlers[] = {
    {"CompareClick", &CompareCommands::CompareClick},
};

bool isRtf(const QString &path)
{
    // Judged by the name alone, in either case: "a.RTF" counts, "a.txt" and an empty path do not.
    return path.endsWith(QStringLiteral(".rtf"), Qt::CaseInsensitive);
}

} // namespace

std::span<const CompareCommands::Handler> CompareCommands::handlers()
{
    return kHandlers;
}

CompareCommands::CompareCommands(Dialogs &dialogs, const Controls &controls, QObject *parent)
    : QObject(parent), m_dialogs(dialogs), m_c(controls)
{
    ComparisonWindow1 = new ComparisonWindow(m_c.window);
    connect(ComparisonWindow1, &ComparisonWindow::takeNewerRequested, this, guarded(m_dialogs, [this] {
        // The newer version is the open document's own text: the window goes and the editor
        // has it.
        ComparisonWindow1->close();
        m_c.window->activateWindow();
        m_c.editor->setFocus();
    }));
}

void CompareCommands::CompareClick()
{
    // The fileName callback may be unset, which is treated like an untitled document: the dialog
    // then gets no initial folder.
    const QString current = m_c.fileName ? m_c.fileName() : QString();
    FileDialog dialog;
    dialog.filter = QStringLiteral("リッチテキストファイル (*.RTF)|*.RTF|テキストファイル(*.TXT)|*.TXT");
    dialog.defaultExt = QStringLiteral("RTF");
    dialog.initialDir = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    dialog.title = QStringLiteral("比較する版を開く");
    const std::optional<QString> path = m_dialogs.openFileName(dialog);
    if (!path) return;
    compareWith(*path);
}

void CompareCommands::compareWith(const QString &path)
{
    // Loading comes first, so a file error leaves m_olderPath and the comparison window as they
    // were.
    Manuscript older;
    older.loadFromFile(path); // throws the program's file errors
    m_olderPath = path;
    const QString current = m_c.fileName ? m_c.fileName() : QString();
    const QString newerName = current.isEmpty() ? QStringLiteral("新規作成（編集中）")
                                                : QFileInfo(current).fileName() + QStringLiteral("（編集中）");
    // Rich text against plain text: the plain one has no formatting to compare.
    const bool mixed = !current.isEmpty() && isRtf(path) != isRtf(current);
    // With "a.rtf" against "b.txt" mixed is true; an untitled document has no extension to judge
    // by, so it stays false.
    ComparisonWindow1->compare(*older.document(), QFileInfo(path).fileName(), *m_c.editor->document(), newerName,
                               mixed);
    ComparisonWindow1->show();
    ComparisonWindow1->raise();
    ComparisonWindow1->activateWindow();
}

} // namespace tovi
