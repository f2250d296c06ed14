#include "application.h"

#include "base/dialogs.h"
#include "base/error.h"
#include "base/fonts.h"
#include "base/guard.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

namespace tovi {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("tovi"));
    setApplicationDisplayName(QStringLiteral("tovi"));
    setApplicationVersion(QLatin1String(TOVI_VERSION));
    // The installed desktop entry, by which a desktop knows the window's icon and name.
    setDesktopFileName(QStringLiteral("org.tovi.Tovi"));
    installJapaneseFontSubstitutes();
    installQtJapanese(this);
}

bool Application::installQtJapanese(QCoreApplication *app)
{
    // The program speaks Japanese whatever the system's language is.
    auto *translator = new QTranslator(app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

static bool isPainting(const QEvent *event)
{
    return event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest;
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    if (!m_dialogs) return QApplication::notify(receiver, event);
    if (!isPainting(event)) {
        bool handled = false;
        runGuarded(*m_dialogs, [&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error &e) {
        reportAfterPainting(e.message());
    } catch (const std::exception &e) {
        reportAfterPainting(QString::fromLocal8Bit(e.what()));
    }
    return true;
}

void Application::reportAfterPainting(const QString &message)
{
    // A paint that fails fails again on every repaint, also beneath its own box: one box at
    // a time, and the same failure once.
    if (m_paintErrorPending || message == m_lastPaintError) return;
    m_paintErrorPending = true;
    m_lastPaintError = message;
    QTimer::singleShot(0, this, [this, message] {
        if (m_dialogs) m_dialogs->errorBox(message);
        m_paintErrorPending = false;
    });
}

} // namespace tovi
