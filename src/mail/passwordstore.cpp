#include "passwordstore.h"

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

int PasswordStore::readsAsked()
{
    return g_readsAsked;
}

void PasswordStore::read(const QString &key, std::function<void(const QString &)> found)
{
    if (key.isEmpty()) return;
    ++g_readsAsked;
    if (!g_enabled) return;
    auto *job = new QKeychain::ReadPasswordJob(kService, this);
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
    auto *job = new QKeychain::WritePasswordJob(kService, this);
    job->setKey(key);
    job->setTextData(password);
    job->setAutoDelete(true);
    job->start();
}

} // namespace tovi::mail
