#pragma once
// The two programs whose start-up bench_startup compares end the same way: once their window
// has painted for the first time, they print the moment on the system's monotonic clock (in
// milliseconds, the clock bench_startup started them by) and leave the event loop.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <time.h>

namespace bench {

class QuitAfterFirstPaint : public QObject {
public:
    explicit QuitAfterFirstPaint(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Queued, so that the rest of the window paints in the same pass first.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    timespec ts;
                    clock_gettime(CLOCK_MONOTONIC, &ts);
                    std::printf("%.3f\n", ts.tv_sec * 1e3 + ts.tv_nsec / 1e6);
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace bench
