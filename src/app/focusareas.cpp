/*
 * Moves the keyboard focus between areas of the window, with the wrap-around at both ends done in
 * one place. The shortcuts call move with +1 or -1; it asks for the current areas, finds the one
 * with the focus and tries its neighbours until one offers a control.
 */
#include "focusareas.h"

#include <QApplication>
#include <QShortcut>
#include <QWidget>

namespace tovi {

FocusAreas::FocusAreas(QWidget *window, std::function<QList<QWidget *>()> areas)
    : QObject(window), m_window(window), m_areas(std::move(areas))
{
    auto *forward = new QShortcut(QKeySequence(Qt::Key_F6), window);
    auto *backward = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), window);
    connect(forward, &QShortcut::activated, this, &FocusAreas::next);
    connect(backward, &QShortcut::activated, this, &FocusAreas::previous);
}

QWidget *FocusAreas::firstControl(QWidget *area)
{
    if (!area || !area->isVisible() || !area->isEnabled()) return nullptr;
    if (area->focusPolicy() & Qt::TabFocus) return area;
    // The focus chain runs in Tab order through the whole window.
    for (QWidget *w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain()) {
        // A widget with a focus proxy is passed over, as it hands the focus on to another widget.
        // The chain is circular, so the loop ends when it is back at the area.
        if (area->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            return w;
    }
    return nullptr;
}

void FocusAreas::move(int direction)
{
    const QList<QWidget *> areas = m_areas();
    if (areas.isEmpty()) return;
    QWidget *focus = QApplication::focusWidget();
    qsizetype current = -1;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        if (focus && (areas[i] == focus || areas[i]->isAncestorOf(focus))) {
            current = i;
            break;
        }
    }
    const qsizetype n = areas.size();
    // Without a current area, forward starts at -1 and lands on 0; backward starts at 0 and lands
    // on n - 1, which is 3 for four areas.
    qsizetype i = current < 0 ? (direction > 0 ? -1 : 0) : current;
    for (qsizetype tried = 0; tried < n; ++tried) {
        i = ((i + direction) % n + n) % n;
        if (QWidget *target = firstControl(areas[i])) {
            target->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace tovi
