#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tovi {

// One per-user key, named by its registry path ("Software\tovi\vuriduze\"). On Windows it is
// the key under the current user; elsewhere the same keys and values live in an INI file in
// the user's config folder.
class Settings {
public:
    explicit Settings(const QString &keyPath);
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    bool contains(const QString &name) const;
    std::optional<QString> value(const QString &name) const;
    QString string(const QString &name) const { return value(name).value_or(QString()); }
    void setValue(const QString &name, const QString &value);
    void remove(const QString &name);
    QStringList valueNames() const;

    // Writes what was changed; false when it could not be stored.
    bool sync();

    // Told the storage file's path each time a key fails to store what was changed (sync or
    // the key's end); empty: nobody is told.
    static void setWriteFailureHandler(std::function<void(const QString &file)> handler);

    // Where the INI file lives: tests point it at a temporary folder; empty restores the
    // default. Has no effect on Windows.
    static void setStorageFolder(const QString &folder);
    static QString storageFile();

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_changed = false;  // something was set or removed
    bool m_reported = false; // a failure to store it was told

};

} // namespace tovi
