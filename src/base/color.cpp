/*
 * Converts between packed colour numbers and QColor. A system colour resolves through the palette
 * and comes back from fromQColor as plain RGB, without its mark.
 */
#include "color.h"

#include <QGuiApplication>
#include <QPalette>

namespace tovi {

QColor toQColor(TColor c)
{
    // Must come first: clNone lacks the system mark, so it would otherwise decode as white.
    if (c == clNone) return {};
    if (isSystemColor(c)) {
        const QPalette pal = QGuiApplication::palette();
        switch (c) {
        case clWindowText: return pal.color(QPalette::Text);
        case clWindow: return pal.color(QPalette::Base);
        case clBtnFace: return pal.color(QPalette::Button);
        default: return pal.color(QPalette::WindowText);
        }
    }
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

TColor fromQColor(const QColor &c)
{
    if (!c.isValid()) return clNone;
    return rgb(c.red(), c.green(), c.blue());
}

} // namespace tovi
