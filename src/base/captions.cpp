/*
 * Moves only a field's left edge, and only when label and field share a parent, so that their
 * coordinates can be compared directly.
 */
#include "captions.h"

#include <QLabel>

namespace tovi {

void makeRoomForCaptions(QWidget *page)
{
    for (QLabel *label : page->findChildren<QLabel *>()) {
        QWidget *field = label->buddy();
        if (!field || field->parentWidget() != label->parentWidget()) continue;
        // right() is the label's last pixel: x 10 and width 50 give 59, so the field starts at 61.
        const int left = label->geometry().right() + 2;
        if (left <= field->x()) continue;
        QRect place = field->geometry();
        place.setLeft(left);
        field->setGeometry(place);
    }
}

} // namespace tovi
