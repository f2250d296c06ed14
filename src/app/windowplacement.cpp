#include "windowplacement.h"

#include "base/settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <array>
#include <limits>

namespace tovi {

WindowPlacement::WindowPlacement(QString provider, QString appName)
    : m_provider(std::move(provider)), m_appName(std::move(appName))
{
}

QString WindowPlacement::keyPath() const
{
    return QStringLiteral("\\Software\\%1\\%2\\Bounds").arg(m_provider, m_appName);
}

QString WindowPlacement::valueName(const QWidget *window)
{
    return window->objectName() + QStringLiteral(".Bounds");
}

static QRect normalRect(const QWidget *window)
{
    const QRect normal = window->normalGeometry();
    return normal.isValid() ? normal : window->geometry();
}

// The window's placement as the nine stored values.
static std::array<int, 9> currentValues(const QWidget *window, QPoint minimizedPos, QPoint maximizedPos)
{
    const int state = window->isMinimized() ? 1 : window->isMaximized() ? 2 : 0;
    const QRect r = normalRect(window);
    return {state,    minimizedPos.x(), minimizedPos.y(), maximizedPos.x(),     maximizedPos.y(),
            r.left(), r.top(),          r.left() + r.width(), r.top() + r.height()};
}

QString WindowPlacement::format(const QWidget *window, QPoint minimizedPos, QPoint maximizedPos)
{
    QStringList items;
    for (int v : currentValues(window, minimizedPos, maximizedPos)) items << QString::number(v);
    return items.join(QLatin1Char(','));
}

void WindowPlacement::save(const QWidget *window) const
{
    Settings key(keyPath());
    key.setValue(valueName(window), format(window, m_minimizedPos, m_maximizedPos));
}

// The screen whose available area holds most of r, else the one nearest to it.
static QScreen *nearestScreen(const QRect &r)
{
    QScreen *best = nullptr;
    qint64 bestArea = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const QRect common = area.intersected(r);
        const qint64 commonArea = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const qint64 dx = std::max<qint64>({qint64(area.left()) - r.right(), qint64(r.left()) - area.right(), 0});
        const qint64 dy = std::max<qint64>({qint64(area.top()) - r.bottom(), qint64(r.top()) - area.bottom(), 0});
        const qint64 distance = dx * dx + dy * dy;
        if (commonArea > bestArea || (bestArea == 0 && commonArea == 0 && distance < bestDistance)) {
            best = screen;
            bestArea = commonArea;
            bestDistance = distance;
        }
    }
    return best;
}

// left, top, right, bottom (right and bottom exclusive) fitted into the nearest screen's
// available area, as the platform does with a placement it is given: no larger than the area
// and wholly inside it.
static QRect fitToScreen(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    // Stored values are any ints: keep the arithmetic in 64 bits and the result in range.
    static constexpr qint64 kLimit = 1 << 24;
    auto bound = [](qint64 v) { return std::clamp<qint64>(v, -kLimit, kLimit); };
    left = bound(left);
    top = bound(top);
    qint64 width = bound(right) - left;
    qint64 height = bound(bottom) - top;
    const QRect wanted(int(left), int(top), int(std::min<qint64>(width, kLimit)), int(std::min<qint64>(height, kLimit)));
    QScreen *screen = nearestScreen(wanted);
    if (!screen) return wanted;
    const QRect area = screen->availableGeometry();
    width = std::min<qint64>(width, area.width());
    height = std::min<qint64>(height, area.height());
    left = std::clamp<qint64>(left, area.left(), qint64(area.left()) + area.width() - width);
    top = std::clamp<qint64>(top, area.top(), qint64(area.top()) + area.height() - height);
    return QRect(int(left), int(top), int(width), int(height));
}

void WindowPlacement::restore(QWidget *window)
{
    Settings key(keyPath());
    const QStringList items = key.string(valueName(window)).split(QLatin1Char(','));
    if (items.size() != 9) return;

    std::array<int, 9> values = currentValues(window, m_minimizedPos, m_maximizedPos);
    for (int i = 0; i < 9; ++i) {
        bool ok = false;
        const int v = items[i].trimmed().toInt(&ok);
        if (ok) values[i] = v;
    }
    // The minimized and maximized positions are only kept and stored again.
    m_minimizedPos = QPoint(values[1], values[2]);
    m_maximizedPos = QPoint(values[3], values[4]);
    if (qint64(values[7]) > values[5] && qint64(values[8]) > values[6])
        window->setGeometry(fitToScreen(values[5], values[6], values[7], values[8]));
    // Minimized is never restored: such a window opens in its normal state.
    window->setWindowState(values[0] == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

} // namespace tovi
