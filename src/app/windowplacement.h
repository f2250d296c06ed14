#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace tovi {

// Keeps a window's placement between runs, under "Software\<provider>\<app>\Bounds" as the
// value "<object name>.Bounds": nine integers "state,minX,minY,maxX,maxY,left,top,right,bottom"
// (state 0 normal, 1 minimized, 2 maximized; the rectangle's right and bottom are exclusive).
class WindowPlacement {
public:
    WindowPlacement(QString provider, QString appName);

    QString keyPath() const;
    static QString valueName(const QWidget *window);

    // Before the window is first shown. A value that does not split into exactly nine items
    // changes nothing; an item that is not an integer keeps the window's current value. A
    // window saved minimized comes back in its normal state. The rectangle is kept on the
    // nearest screen's available area, no larger than it.
    void restore(QWidget *window);
    void save(const QWidget *window) const;

    static QString format(const QWidget *window, QPoint minimizedPos, QPoint maximizedPos);

private:
    QString m_provider;
    QString m_appName;
    QPoint m_minimizedPos{-1, -1};
    QPoint m_maximizedPos{-1, -1};
};

} // namespace tovi
