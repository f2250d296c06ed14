#pragma once

#include <QApplication>

namespace tovi {

class Dialogs;

// The application object: title "tovi", and the last guard that keeps an error escaping an
// event handler from crossing the event loop.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    void setDialogs(Dialogs *dialogs) { m_dialogs = dialogs; }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    Dialogs *m_dialogs = nullptr;
};

} // namespace tovi
