/*
 * Keeps each config's secrets as JSON text in the system credential store through QtKeychain jobs,
 * awaited as coroutines. The first failed job, a missing entry aside, switches the object to
 * m_memory for the rest of its life, since nothing here sets m_available back. Writes and removals
 * sent to the system store are counted in m_pending, so that settled() fires once the last of them
 * has ended.
 */
#include "credentialstore.h"

#include "core/jsonparser.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

CredentialStore::CredentialStore(QString service, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{ }

void CredentialStore::becomeUnavailable(const QString &reason)
{
    // Several jobs can be in flight when the store fails; only the first failure sets the warning
    // and emits the signal.
    if (!m_available)
        return;
    m_available = false;
    m_warning = u"The system credential store is not available ("_s + reason
        + u"). Tokens and environment values are kept in memory for this session only and will not be saved."_s;
    qWarning("%s", qPrintable(m_warning));
    emit warningChanged(m_warning);
}

void CredentialStore::finishOne()
{
    if (--m_pending == 0)
        emit settled();
}

QCoro::Task<Json> CredentialStore::read(QString configId)
{
    if (!m_available) {
        const auto it = m_memory.find(configId);
        co_return it == m_memory.end() ? Json() : it->second;
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    // error() and textData() are read after the co_await, so the job must outlive its finished
    // signal; deleteLater() frees it afterwards.
    job->setAutoDelete(false);
    job->setKey(configId);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    job->deleteLater();
    if (job->error() == QKeychain::EntryNotFound)
        co_return Json();
    if (job->error() != QKeychain::NoError) {
        becomeUnavailable(job->errorString());
        co_return Json();
    }
    const QByteArray text = job->textData().toUtf8();
    auto parsed = JsonParser::parse(std::string_view(text.constData(), size_t(text.size())));
    co_return parsed ? *parsed : Json();
}

QCoro::Task<bool> CredentialStore::write(QString configId, Json credentials)
{
    // Null stands for "no entry" in read(), so writing it removes the entry instead of storing the
    // text "null".
    if (credentials.is_null()) {
        co_await remove(configId);
        co_return m_available;
    }
    if (!m_available) {
        m_memory[configId] = std::move(credentials);
        co_return false;
    }
    ++m_pending;
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setAutoDelete(false);
    job->setKey(configId);
    job->setTextData(toJsonString(credentials));
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    job->deleteLater();
    const bool stored = job->error() == QKeychain::NoError;
    if (!stored) {
        becomeUnavailable(job->errorString());
        // The job got only a text copy, so the value is still whole here. It is stored before
        // finishOne(), so that a slot on settled() already finds it.
        m_memory[configId] = std::move(credentials);
    }
    finishOne();
    co_return stored;
}

QCoro::Task<> CredentialStore::remove(QString configId)
{
    m_memory.erase(configId);
    if (!m_available)
        co_return;
    ++m_pending;
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setAutoDelete(false);
    job->setKey(configId);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    job->deleteLater();
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        becomeUnavailable(job->errorString());
    finishOne();
}

} // namespace Ostrakon::Core
