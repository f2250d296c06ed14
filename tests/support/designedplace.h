#pragma once

// Where a control placed at fixed pixels must stand: a label at its place, at least as large
// as its caption needs in its font; a field beside such a label starts two pixels after it
// when the label came out wider, keeping its right edge; anything else exactly at its place.

#include <QLabel>
#include <QRect>
#include <QWidget>

namespace tovi::testing {

inline QRect designedPlace(const QWidget *w, const QRect &place)
{
    if (qobject_cast<const QLabel *>(w)) return QRect(place.topLeft(), place.size().expandedTo(w->sizeHint()));
    for (const QLabel *label : w->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() != w) continue;
        QRect moved = place;
        moved.setLeft(qMax(place.x(), label->geometry().right() + 2));
        return moved;
    }
    return place;
}

} // namespace tovi::testing
