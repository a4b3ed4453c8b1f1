#include "httpbody.h"

#include "httpclient.h"

#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace Ostrakon::Platform {

namespace {

// Errors of the transport itself, as opposed to an HTTP status outside 2xx, which still
// comes with a readable body.
bool isTransferError(QNetworkReply *reply)
{
    const auto error = reply->error();
    if (error == QNetworkReply::NoError)
        return false;
    const bool haveStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    return !haveStatus || int(error) < 200;
}

} // namespace

HttpBody::HttpBody(QNetworkReply *reply, AbortSignal signal, QObject *parent)
    : QObject(parent), m_reply(reply), m_signal(std::move(signal))
{
    QObject::connect(reply, &QNetworkReply::readyRead, this, &HttpBody::wake);
    QObject::connect(reply, &QNetworkReply::finished, this, &HttpBody::wake);
    QPointer<HttpBody> self(this);
    m_abortListener = m_signal.addListener([self] {
        if (self)
            self->cancel();
    });
}

HttpBody::~HttpBody()
{
    m_signal.removeListener(m_abortListener);
    cancel();
}

void HttpBody::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (m_reply) {
        // Deleting the reply stops the transfer; abort() could make Qt report a second error.
        m_reply->disconnect();
        m_reply->deleteLater();
        m_reply.clear();
    }
    wake();
}

void HttpBody::wake()
{
    if (m_waiter) {
        auto waiter = std::move(*m_waiter);
        m_waiter.reset();
        waiter.resolve(true);
    }
}

std::optional<Expected<std::optional<QByteArray>, QString>> HttpBody::takeAvailable()
{
    using Result = Expected<std::optional<QByteArray>, QString>;
    if (m_cancelled || !m_reply)
        return Result(unexpected(HttpClient::cancelledText()));
    if (m_reply->bytesAvailable() > 0)
        return Result(std::optional<QByteArray>(m_reply->readAll()));
    if (m_reply->isFinished()) {
        if (isTransferError(m_reply))
            return Result(unexpected(m_reply->errorString()));
        return Result(std::optional<QByteArray>());
    }
    return std::nullopt;
}

QCoro::Task<Expected<std::optional<QByteArray>, QString>> HttpBody::read()
{
    QPointer<HttpBody> self(this);
    for (;;) {
        if (!self)
            co_return unexpected(HttpClient::cancelledText());
        if (auto available = takeAvailable())
            co_return std::move(*available);
        Deferred<bool> waiter;
        m_waiter = waiter;
        co_await waiter;
    }
}

QCoro::Task<Expected<QByteArray, QString>> HttpBody::readAll()
{
    QByteArray all;
    for (;;) {
        auto chunk = co_await read();
        if (!chunk)
            co_return unexpected(std::move(chunk).error());
        if (!chunk->has_value())
            co_return all;
        all += **chunk;
    }
}

} // namespace Ostrakon::Platform
