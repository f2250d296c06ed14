#pragma once

#include <QApplication>

namespace tovi {

class Dialogs;

// The application object: title "tovi", Qt's own texts (standard buttons, file dialogs) in
// Japanese, and the last guard that keeps an error escaping an event handler from crossing
// the event loop.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    void setDialogs(Dialogs *dialogs) { m_dialogs = dialogs; }
    bool notify(QObject *receiver, QEvent *event) override;

    // Loads Qt's Japanese translation into app; false when it is not installed.
    static bool installQtJapanese(QCoreApplication *app);

private:
    // An error from painting is shown once the painting is over: a modal box opened inside a
    // paint event would paint, and fail, again beneath itself.
    void reportAfterPainting(const QString &message);

    Dialogs *m_dialogs = nullptr;
    bool m_paintErrorPending = false;
    QString m_lastPaintError;
};

} // namespace tovi
