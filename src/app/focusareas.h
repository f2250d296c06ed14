#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace tovi {

// F6 and Shift+F6 move the keyboard focus from one area of the window to the next: the
// editor, each side panel shown, the tool bar and the format bar. The editor keeps Tab for
// itself, so this is the way out of it; inside an area Tab goes from control to control.
class FocusAreas : public QObject {
    Q_OBJECT
public:
    // areas: the areas in their order, asked afresh each time (panels come and go).
    FocusAreas(QWidget *window, std::function<QList<QWidget *>()> areas);

    void next() { move(+1); }
    void previous() { move(-1); }

    // The control of area that Tab would reach first; nullptr when it has none.
    static QWidget *firstControl(QWidget *area);

private:
    void move(int direction);

    QPointer<QWidget> m_window;
    std::function<QList<QWidget *>()> m_areas;
};

} // namespace tovi
