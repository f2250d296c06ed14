#include "windowplacement.h"

#include "base/settings.h"

#include <QStringList>
#include <QWidget>
#include <array>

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
    m_minimizedPos = QPoint(values[1], values[2]);
    m_maximizedPos = QPoint(values[3], values[4]);
    const QRect normal(QPoint(values[5], values[6]), QPoint(values[7] - 1, values[8] - 1));
    if (normal.width() > 0 && normal.height() > 0) window->setGeometry(normal);
    // Minimized is never restored: such a window opens in its normal state.
    window->setWindowState(values[0] == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

} // namespace tovi
