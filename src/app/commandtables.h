#pragma once

#include <QString>
#include <span>

namespace tovi {

// One row of a menu, a context menu or a bar. Rows are data: the window is built from them,
// and tests walk the same rows against what was built.
struct CommandRow {
    enum Kind { Item, Separator, Submenu, Checkable };
    Kind kind;
    const char *objectName;
    const char16_t *caption;
    const char *shortcut;   // portable text ("Ctrl+N"), or nullptr
    const char16_t *hint;   // "short|long", one text for both, or nullptr
    const char *handler;    // name under which a subsystem registers the handler, or nullptr
};

struct MenuTable {
    const char *objectName;
    const char16_t *caption;
    std::span<const CommandRow> rows;
};

// The main menu, left to right.
std::span<const MenuTable> mainMenuTables();
// The editor's context menu PopupMenu1.
std::span<const CommandRow> editorPopupRows();

// A button of the toolbar or the format bar.
struct BarRow {
    enum Kind { Flat, Toggle, Push, Separator, Field };
    Kind kind;
    const char *objectName;
    const char16_t *caption; // push buttons only
    const char16_t *hint;
    const char *handler;
    int width = 23;
};

std::span<const BarRow> toolBarRows();    // ToolBar1
std::span<const BarRow> formatBarRows();  // Panel3

// The two parts of a hint: the short part for the tooltip, the long part for the status bar.
struct HintParts {
    QString shortPart;
    QString longPart;
};
HintParts splitHint(const char16_t *hint);

} // namespace tovi
