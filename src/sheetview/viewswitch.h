#pragma once

#include "markup/sheetlayout.h"

#include <QObject>
#include <functional>
#include <span>

class QAction;
class QMenu;
class QStackedWidget;

namespace tovi {

class DisplayLines;
class Editor;
class SheetView;

// Which view shows the manuscript: the page view or the 原稿用紙 sheet view, 横書き or 縦書き,
// and the sheet view's zoom; the choice and the zoom are kept in the settings.
// Owns: the sheet view (made when first shown), the 表示 menu's handlers and check marks.
// Borrows from the frame: the page view and the stack both views stand in, the 表示 items,
// the context menu, and what shows the caret's place in the status bar.
class ViewSwitch : public QObject {
    Q_OBJECT
public:
    enum class View { Page, SheetHorizontal, SheetVertical };

    struct Controls {
        Editor *pageView = nullptr;
        QStackedWidget *stack = nullptr; // holds the page view
        QMenu *popup = nullptr;          // the views' context menu
        QAction *pageItem = nullptr;
        QAction *horizontalItem = nullptr;
        QAction *verticalItem = nullptr;
        QAction *zoomInItem = nullptr;
        QAction *zoomOutItem = nullptr;
        QAction *zoomResetItem = nullptr;
        std::function<void()> showPosition; // writes the caret's place to the status bar
        std::function<void(const QStringList &)> dropFiles;
    };

    ViewSwitch(const Controls &controls, SheetSize size, SheetRules rules, QObject *parent = nullptr);

    View view() const { return m_view; }
    void setView(View view);
    // The sheet view, once shown.
    SheetView *sheetView() const { return m_sheet; }
    // The lines of the view shown, for the commands that speak of lines.
    const DisplayLines *shownLines() const;
    void setSheet(SheetSize size, SheetRules rules);

    void ViewPageClick();
    void ViewSheetHorizontalClick();
    void ViewSheetVerticalClick();
    void ZoomInClick();
    void ZoomOutClick();
    void ZoomResetClick();

    struct Handler {
        const char *name;
        void (ViewSwitch::*member)();
    };
    static std::span<const Handler> handlers();

    static QString settingsKey();
    static View savedView();

private:
    void makeSheetView();
    void save() const;
    void describe();

    Controls m_c;
    SheetSize m_size;
    SheetRules m_rules;
    View m_view = View::Page;
    SheetView *m_sheet = nullptr;
    double m_zoom = 1.0;
};

} // namespace tovi
