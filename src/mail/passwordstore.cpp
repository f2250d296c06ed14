#include "passwordstore.h"

#include <QCoreApplication>
#include <qt6keychain/keychain.h>

namespace tovi::mail {
namespace {

const QString kService = QStringLiteral("tovi mail");
bool g_enabled = true;
int g_readsAsked = 0;

} // namespace

QString PasswordStore::key(const QString &account, const QString &server)
{
    return account + u'@' + server;
}

void PasswordStore::setEnabled(bool enabled)
{
    g_enabled = enabled;
}

// A keychain job must outlive the window that asked: the desktop's keychain answers when it
// will, and the job that it answers to is reached then (a job deleted with its window would be
// written to after its end). So the jobs belong to the application; what they found reaches
// the store only while it exists, as the connection ends with it.
QObject *PasswordStore::jobOwner()
{
    return QCoreApplication::instance();
}

int PasswordStore::readsAsked()
{
    return g_readsAsked;
}

void PasswordStore::read(const QString &key, std::function<void(const QString &)> found)
{
    if (key.isEmpty()) return;
    ++g_readsAsked;
    if (!g_enabled) return;
    auto *job = new QKeychain::ReadPasswordJob(kService, jobOwner());
    job->setKey(key);
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this, [job, found](QKeychain::Job *) {
        if (job->error() == QKeychain::NoError && !job->textData().isEmpty()) found(job->textData());
    });
    job->start();
}

void PasswordStore::write(const QString &key, const QString &password)
{
    if (!g_enabled || key.isEmpty() || password.isEmpty()) return;
    auto *job = new QKeychain::WritePasswordJob(kService, jobOwner());
    job->setKey(key);
    job->setTextData(password);
    job->setAutoDelete(true);
    job->start();
}

} // namespace tovi::mail
