#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tovi::mail {

// The login's password in the desktop's keychain, never in the settings file. Where no
// keychain service runs, nothing is kept beyond the run: reads find nothing and writes are
// dropped, and the panel asks for the password once a run.
class PasswordStore : public QObject {
    Q_OBJECT
public:
    explicit PasswordStore(QObject *parent = nullptr) : QObject(parent) {}

    // The key of an account: its name at its server.
    static QString key(const QString &account, const QString &server);

    // found(password) once the keychain answered with a password for key; nothing when it has
    // none or there is no keychain.
    void read(const QString &key, std::function<void(const QString &)> found);
    void write(const QString &key, const QString &password);

    // Tests run without the desktop's keychain.
    static void setEnabled(bool enabled);
    // How many reads with a key were asked in this run, kept or not: tests see when the
    // keychain would be reached.
    static int readsAsked();

private:
    static QObject *jobOwner();
};

} // namespace tovi::mail
