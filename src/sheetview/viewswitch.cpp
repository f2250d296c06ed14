/*
 * Switches a stack between the page view and a sheet view of the same manuscript, and keeps the
 * choice and the zoom in the settings. The menu handlers go through setView(), which makes the
 * sheet view on first need, moves the focus, sets the check marks and enables the zoom items.
 * Sheet size, rules and zoom are held in members, so they can be set before a sheet view exists
 * and are handed over when makeSheetView() runs. Zoom changes come back through the sheet view's
 * zoomChanged signal, and its handler saves them.
 */
#include "viewswitch.h"

#include "base/settings.h"
#include "richtext/editor.h"
#include "sheetview.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>
#include <cmath>

namespace tovi {
namespace {

const ViewSwitch::Handler kHandlers[] = {
    {"ViewPageClick", &ViewSwitch::ViewPageClick},
    {"ViewSheetHorizontalClick", &ViewSwitch::ViewSheetHorizontalClick},
    {"ViewSheetVerticalClick", &ViewSwitch::ViewSheetVerticalClick},
    {"ZoomInClick", &ViewSwitch::ZoomInClick},
    {"ZoomOutClick", &ViewSwitch::ZoomOutClick},
    {"ZoomResetClick", &ViewSwitch::ZoomResetClick},
};

// The words given here are the ones savedView() compares with, so the two have to change together.
// The page view is the fallback both ways: a missing or unknown stored word also reads as the page
// view.
QString viewName(ViewSwitch::View view)
{
    switch (view) {
    case ViewSwitch::View::SheetHorizontal:
        return QStringLiteral("horizontal");
    case ViewSwitch::View::SheetVertical:
        return QStringLiteral("vertical");
    default:
        return QStringLiteral("page");
    }
}

} // namespace

std::span<const ViewSwitch::Handler> ViewSwitch::handlers()
{
    return kHandlers;
}

QString ViewSwitch::settingsKey()
{
    return QStringLiteral("Software\\tovi\\View\\");
}

ViewSwitch::View ViewSwitch::savedView()
{
    const Settings key(settingsKey());
    const QString name = key.string(QStringLiteral("Mode"));
    if (name == u"vertical") return View::SheetVertical;
    if (name == u"horizontal") return View::SheetHorizontal;
    return View::Page;
}

ViewSwitch::ViewSwitch(const Controls &controls, SheetSize size, SheetRules rules, QObject *parent)
    : QObject(parent), m_c(controls), m_size(size), m_rules(rules)
{
    const Settings key(settingsKey());
    bool ok = false;
    // A stored "150" becomes 1.5. Text that is no number leaves ok false and the zoom at 1.0, and
    // the clamp keeps a number out of range from reaching the sheet view.
    const int percent = key.string(QStringLiteral("Zoom")).toInt(&ok);
    if (ok) m_zoom = std::clamp(percent / 100.0, SheetView::kMinZoom, SheetView::kMaxZoom);
    // m_view is Page already, so setView() saves nothing here, and a stored Mode of "vertical"
    // stays in the settings for savedView() to return.
    setView(View::Page);
}

void ViewSwitch::save() const
{
    Settings key(settingsKey());
    key.setValue(QStringLiteral("Mode"), viewName(m_view));
    // Rounded, since 1.15 * 100 comes out a little under 115 as a double and would be cut to 114.
    key.setValue(QStringLiteral("Zoom"), QString::number(std::lround(m_zoom * 100)));
    key.sync();
}

void ViewSwitch::makeSheetView()
{
    if (m_sheet) return;
    m_sheet = new SheetView(m_c.pageView, m_c.stack);
    m_sheet->setSheetSize(m_size);
    m_sheet->setRules(m_rules);
    m_sheet->setZoom(m_zoom);
    m_c.stack->addWidget(m_sheet);
    // The signals are connected after setZoom() above, so handing over the starting zoom does not
    // write the settings again.
    connect(m_sheet, &SheetView::caretMoved, this, [this] {
        if (m_view != View::Page && m_c.showPosition) m_c.showPosition();
    });
    connect(m_sheet, &SheetView::zoomChanged, this, [this](double zoom) {
        m_zoom = zoom;
        save();
        describe();
    });
    connect(m_sheet, &SheetView::filesDropped, this, [this](const QStringList &files) {
        if (m_c.dropFiles) m_c.dropFiles(files);
    });
    if (m_c.popup) {
        m_sheet->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_sheet, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &pos) { m_c.popup->popup(m_sheet->mapToGlobal(pos)); });
    }
}

void ViewSwitch::setView(View view)
{
    // Read before the stack switches, because the widget asked about is hidden by the switch and
    // loses the focus with it.
    const bool hadFocus = m_c.stack->currentWidget() && m_c.stack->currentWidget()->hasFocus();
    const View before = m_view;
    m_view = view;
    QWidget *shown = m_c.pageView;
    if (view == View::Page) {
        // The proxy has to go first: while it is set, the setFocus() further down would send the
        // focus to the sheet view.
        m_c.pageView->setFocusProxy(nullptr);
        m_c.pageView->setLayoutResting(false);
        m_c.stack->setCurrentWidget(m_c.pageView);
        if (before != View::Page) m_c.pageView->ensureCursorVisible();
    } else {
        makeSheetView();
        m_sheet->setVertical(view == View::SheetVertical);
        m_c.stack->setCurrentWidget(m_sheet);
        // What gives the page view the focus gives it to the view shown.
        m_c.pageView->setFocusProxy(m_sheet);
        // The page view lays nothing out while it is not shown.
        m_c.pageView->setLayoutResting(true);
        m_sheet->ensureCaretVisible();
        shown = m_sheet;
    }
    if (hadFocus || before != view) shown->setFocus();
    if (m_c.pageItem) m_c.pageItem->setChecked(view == View::Page);
    if (m_c.horizontalItem) m_c.horizontalItem->setChecked(view == View::SheetHorizontal);
    if (m_c.verticalItem) m_c.verticalItem->setChecked(view == View::SheetVertical);
    for (QAction *zoom : {m_c.zoomInItem, m_c.zoomOutItem, m_c.zoomResetItem})
        if (zoom) zoom->setEnabled(view != View::Page);
    describe();
    if (before != view) save();
    // The page view's panel shows the caret once keys or the mouse move it, as before.
    if ((view != View::Page || before != View::Page) && m_c.showPosition) m_c.showPosition();
}

void ViewSwitch::describe()
{
    if (!m_sheet) return;
    // What the view shows besides the text, for a screen reader.
    m_sheet->setAccessibleDescription(QStringLiteral("%1 %2 %3%")
                                          .arg(m_sheet->vertical() ? QStringLiteral("縦書き") : QStringLiteral("横書き"),
                                               sheetSizeText(m_size))
                                          .arg(std::lround(m_zoom * 100)));
}

const DisplayLines *ViewSwitch::shownLines() const
{
    if (m_view == View::Page || !m_sheet) return nullptr;
    return m_sheet;
}

void ViewSwitch::setSheet(SheetSize size, SheetRules rules)
{
    m_size = size;
    m_rules = rules;
    // Without a sheet view the two members are enough, as makeSheetView() passes them on.
    if (!m_sheet) return;
    m_sheet->setSheetSize(size);
    m_sheet->setRules(rules);
    describe();
    if (m_view != View::Page && m_c.showPosition) m_c.showPosition();
}

void ViewSwitch::ViewPageClick()
{
    setView(View::Page);
}

void ViewSwitch::ViewSheetHorizontalClick()
{
    setView(View::SheetHorizontal);
}

void ViewSwitch::ViewSheetVerticalClick()
{
    setView(View::SheetVertical);
}

void ViewSwitch::ZoomInClick()
{
    if (m_sheet && m_view != View::Page) m_sheet->zoomIn();
}

void ViewSwitch::ZoomOutClick()
{
    if (m_sheet && m_view != View::Page) m_sheet->zoomOut();
}

void ViewSwitch::ZoomResetClick()
{
    if (m_sheet && m_view != View::Page) m_sheet->setZoom(1.0);
}

} // namespace tovi
