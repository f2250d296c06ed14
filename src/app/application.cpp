#include "application.h"

#include "base/dialogs.h"
#include "base/error.h"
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
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error &e) {
        if (m_dialogs) m_dialogs->errorBox(e.message());
    } catch (const std::exception &e) {
        if (m_dialogs) m_dialogs->errorBox(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace tovi
