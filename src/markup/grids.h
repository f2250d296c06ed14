#pragma once

#include "base/color.h"

#include <QObject>
#include <QString>
#include <functional>
#include <span>

class QMenu;

namespace tovi {

class Editor;

// The colour a grid goes into the text in, which tells it from the manuscript's text.
inline constexpr TColor kGridColor = rgb(0, 0, 255);

// A grid of rows × columns squares: circled numbers in columns 5, 10, 15 and 20, a filled
// square in the last cell, "\r\n" between rows and none after the last.
QString gridText(int rows, int columns);

// One item of the two grid submenus, or a separator (no object name) between items.
struct GridCommand {
    enum Place { AtEnd, AtCaret };
    Place place; // AtEnd items go into N12, AtCaret items and the separators into masume
    const char *objectName;
    const char16_t *caption;
    int rows;
    int columns;
    const char *handler;
};

// Both submenus' items in menu order.
std::span<const GridCommand> gridCommands();

// The manuscript grids: inserting at the caret and appending at the end, both in blue.
// Owns: the items it puts into the two submenus.
// Borrows from the frame: the editor, the submenus N12 and masume, and the frame's handler
// registry, through which the items run.
class ManuscriptGrids : public QObject {
    Q_OBJECT
public:
    struct Controls {
        Editor *editor = nullptr;
        QMenu *endMenu = nullptr;   // N12
        QMenu *caretMenu = nullptr; // masume
    };

    // runHandler: how an item reaches its handler, by name.
    ManuscriptGrids(const Controls &controls, const std::function<void(const QString &)> &runHandler,
                    QObject *parent = nullptr);

    void run(const GridCommand &command);
    // In blue at the caret, replacing a selection; the caret stays blue for what is typed next.
    void insertAtCaret(int rows, int columns);
    // As lines of their own at the end of the document; no existing text changes colour.
    void appendAtEnd(int rows, int columns);

private:
    Controls m_c;
};

} // namespace tovi
