#include "application.h"

#include "base/guard.h"
#include "base/fonts.h"

namespace tovi {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("tovi"));
    setApplicationDisplayName(QStringLiteral("tovi"));
    setApplicationVersion(QStringLiteral("1.11"));
    installJapaneseFontSubstitutes();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    if (!m_dialogs) return QApplication::notify(receiver, event);
    bool handled = false;
    runGuarded(*m_dialogs, [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace tovi
