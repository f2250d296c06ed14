#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

namespace tovi {

class Dialogs;

// The recent-files list of the File menu: at most 32 paths, the most recent first, without
// duplicates; the first eight are shown after the menu's last item behind a separator, as
// "&0 path" … "&7 path". Stored under the key "<key>\<section>" as "Count" and "H0"….
// Owns: its menu entries. Borrows: the target menu.
class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPaths = 32;

    explicit RecentFiles(QObject *parent = nullptr);
    ~RecentFiles() override;

    void setKeyName(const QString &key) { m_keyName = key; }
    void setSectionName(const QString &section) { m_sectionName = section; }
    void setHistoryNum(int n) { m_historyNum = n; }
    void setTargetMenu(QMenu *menu);
    // Errors of a chosen entry are shown through this service.
    void setDialogs(Dialogs *dialogs) { m_dialogs = dialogs; }

    // Switching on reads the list and builds the entries; switching off writes the list and
    // removes the entries.
    bool active() const { return m_active; }
    void setActive(bool on);

    const QStringList &paths() const { return m_paths; }
    void add(const QString &path);
    void load();
    void save() const;

    // Called with the chosen path; when it returns true the path moves to the front. An error
    // it throws leaves the list as it was and goes on to the caller.
    void setSelectionHandler(std::function<bool(const QString &)> handler) { m_handler = std::move(handler); }
    void select(const QString &path);

    // The caption of entry i of n shown entries.
    static QString caption(int index, int shown, const QString &path);

private:
    void rebuild();
    void clearEntries();
    QString key() const;

    QString m_keyName;
    QString m_sectionName = QStringLiteral("History");
    int m_historyNum = 8;
    QPointer<QMenu> m_menu;
    Dialogs *m_dialogs = nullptr;
    bool m_active = false;
    QStringList m_paths;
    QList<QPointer<QAction>> m_entries;
    std::function<bool(const QString &)> m_handler;
};

} // namespace tovi
