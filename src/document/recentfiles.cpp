/*
 * Keeps a list of paths in memory, stores it through Settings and mirrors its front part as
 * actions in a borrowed menu. Switching on loads and builds, switching off saves and clears; in
 * between, add() changes the list and rebuilds the entries but writes nothing. A click goes
 * through select(), which asks the handler and moves the path to the front only if it agrees.
 */
#include "recentfiles.h"

#include "base/guard.h"
#include "base/settings.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace tovi {

RecentFiles::RecentFiles(QObject *parent) : QObject(parent) {}

RecentFiles::~RecentFiles()
{
    clearEntries();
}

QString RecentFiles::key() const
{
    return m_keyName + QLatin1Char('\\') + m_sectionName;
}

void RecentFiles::setTargetMenu(QMenu *menu)
{
    // Before m_menu changes, because clearEntries() takes the old entries out of the menu that
    // m_menu names.
    clearEntries();
    m_menu = menu;
    if (m_active) rebuild();
}

void RecentFiles::setActive(bool on)
{
    if (on == m_active) return;
    m_active = on;
    if (on) {
        load();
        rebuild();
    } else {
        save();
        clearEntries();
    }
}

void RecentFiles::load()
{
    Settings settings(key());
    // Loading replaces the list, so paths added before switching on are not merged. A Count that
    // is missing or not a number leaves it empty.
    m_paths.clear();
    bool ok = false;
    const int count = settings.string(QStringLiteral("Count")).toInt(&ok);
    if (!ok) return;
    // The list holds no more than kMaxPaths; a larger stored Count reads no further.
    for (int i = 0; i < std::min(count, kMaxPaths); ++i) {
        const QString path = settings.string(QStringLiteral("H%1").arg(i));
        if (!path.isEmpty() && !m_paths.contains(path)) m_paths << path;
    }
}

void RecentFiles::save() const
{
    Settings settings(key());
    // The old H values go first; otherwise a list that shrank from five paths to three would leave
    // H3 and H4 behind.
    const QStringList old = settings.valueNames();
    for (const QString &name : old)
        if (name.startsWith(QLatin1Char('H'))) settings.remove(name);
    settings.setValue(QStringLiteral("Count"), QString::number(m_paths.size()));
    for (int i = 0; i < m_paths.size(); ++i) settings.setValue(QStringLiteral("H%1").arg(i), m_paths[i]);
    settings.sync();
}

void RecentFiles::add(const QString &path)
{
    // Removing before prepending moves a known path to the front instead of listing it twice.
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > kMaxPaths) m_paths.removeLast();
    if (m_active) rebuild();
}

void RecentFiles::select(const QString &path)
{
    if (m_handler && !m_handler(path)) return;
    add(path);
}

QString RecentFiles::caption(int index, int shown, const QString &path)
{
    // "&", the index and a blank, right-aligned in the width of the highest index plus two.
    const int width = int(QString::number(std::max(shown - 1, 0)).size()) + 2;
    // With 8 entries shown, index 3 and "A&B.rtf" give "&3 A&&B.rtf"; with 12 shown, the same
    // entry starts with a blank so that it lines up with "&11". The doubled "&" keeps the path
    // from making a shortcut of its own.
    QString shownPath = path;
    shownPath.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return (QLatin1Char('&') + QString::number(index)).rightJustified(width - 1) + QLatin1Char(' ') + shownPath;
}

void RecentFiles::clearEntries()
{
    for (const QPointer<QAction> &a : std::as_const(m_entries)) {
        // The menu is the parent of the entries, so they may have been destroyed with it; the
        // QPointer is then null.
        if (!a) continue;
        if (m_menu) m_menu->removeAction(a);
        // An entry may be the one whose trigger is being handled: it goes later, and
        // nameless, so that nobody finds it meanwhile.
        a->setObjectName(QString());
        a->deleteLater();
    }
    m_entries.clear();
}

void RecentFiles::rebuild()
{
    clearEntries();
    if (!m_menu || m_paths.isEmpty()) return;
    QAction *sep = new QAction(m_menu);
    sep->setSeparator(true);
    sep->setObjectName(QStringLiteral("HistorySeparator"));
    m_menu->addAction(sep);
    m_entries << sep;
    const int shown = int(std::min<qsizetype>(m_historyNum, m_paths.size()));
    for (int i = 0; i < shown; ++i) {
        const QString path = m_paths[i];
        QAction *a = new QAction(caption(i, shown, path), m_menu);
        a->setObjectName(QStringLiteral("History%1").arg(i));
        // The path is captured by value, since the list is reordered and the entries are rebuilt
        // while the click is still being handled.
        connect(a, &QAction::triggered, this, [this, path] {
            if (m_dialogs) runGuarded(*m_dialogs, [&] { select(path); });
            else select(path);
        });
        m_menu->addAction(a);
        m_entries << a;
    }
}

} // namespace tovi
