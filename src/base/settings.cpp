/*
 * Maps a registry-style key path onto a QSettings object, native on Windows and a group of one INI
 * file elsewhere, and passes text values through it. Changes are stored by sync(), at the latest
 * when the object ends. The folder is read when an object is made, so changing it later does not
 * move existing ones, while the failure handler is looked up at the moment of failure.
 */
#include "settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace tovi {
namespace {

QString &storageFolder()
{
    static QString folder;
    return folder;
}

std::function<void(const QString &)> &writeFailureHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

QString groupOf(QString keyPath)
{
    // "Software\tovi\" becomes "Software/tovi": QSettings parts groups with "/", and the empty
    // part after a trailing backslash is dropped.
    keyPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = keyPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}

} // namespace

void Settings::setWriteFailureHandler(std::function<void(const QString &)> handler)
{
    writeFailureHandler() = std::move(handler);
}

void Settings::setStorageFolder(const QString &folder)
{
    storageFolder() = folder;
}

QString Settings::storageFile()
{
    QString folder = storageFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(folder).filePath(QStringLiteral("tovi.ini"));
}

Settings::Settings(const QString &keyPath)
{
#ifdef Q_OS_WIN
    m_settings = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\") + groupOf(keyPath).replace(QLatin1Char('/'), QLatin1Char('\\')),
                                             QSettings::NativeFormat);
#else
    m_settings = std::make_unique<QSettings>(storageFile(), QSettings::IniFormat);
    m_settings->beginGroup(groupOf(keyPath));
#endif
}

Settings::~Settings()
{
    // This can call the failure handler, which must not throw out of a destructor.
    sync();
}

bool Settings::contains(const QString &name) const
{
    return m_settings->contains(name);
}

std::optional<QString> Settings::value(const QString &name) const
{
    // Keeps a missing value apart from one stored as empty text.
    if (!m_settings->contains(name)) return std::nullopt;
    return m_settings->value(name).toString();
}

void Settings::setValue(const QString &name, const QString &value)
{
    m_settings->setValue(name, value);
    m_changed = true;
}

void Settings::remove(const QString &name)
{
    m_settings->remove(name);
    m_changed = true;
}

QStringList Settings::valueNames() const
{
    return m_settings->childKeys();
}

bool Settings::sync()
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) return true;
    // A key that was only read fails silently, and a failure told by sync() is not told again by
    // the destructor.
    if (m_changed && !m_reported) {
        m_reported = true;
        if (const auto &handler = writeFailureHandler()) handler(m_settings->fileName());
    }
    return false;
}

} // namespace tovi
