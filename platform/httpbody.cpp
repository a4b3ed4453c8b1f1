/*
 * Turns the signals of a QNetworkReply into a body that a coroutine pulls chunk by chunk. read()
 * first asks takeAvailable() for data, the end or an error, and only when there is none yet parks
 * a Deferred in m_waiter. The reply's readyRead and finished signals and cancel() all lead to
 * wake(), which resolves that Deferred so that the loop looks again. readAll() repeats read()
 * until the end, an error or its size limit.
 */
#include "httpbody.h"

#include "httpclient.h"

#include <QNetworkAccessManager>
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
    // Qt numbers network and proxy errors below 200 and content errors above, so a 404
    // (ContentNotFoundError, 203) that came with its status leaves the body readable. Without a
    // status every error counts.
    return !haveStatus || int(error) < 200;
}

} // namespace

// A body shorter than its Content-Length, which Qt may report as a complete answer when the
// connection closes at an unlucky moment. (A compressed body is measured before decoding, so
// it is not compared.)
bool HttpBody::isCutShort() const
{
    if (!m_reply || m_reply->hasRawHeader("Content-Encoding")
        || m_reply->operation() == QNetworkAccessManager::HeadOperation)
        return false;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 204 || status == 304)
        return false;
    bool ok = false;
    // A missing Content-Length leaves ok false, and nothing is compared. With 1000 announced and
    // 600 received, the body is cut short.
    const qint64 expected = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok && m_received < expected;
}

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
    // Set before wake(), so that a resumed read finds the cancellation instead of waiting again.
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
        // Emptied before resolving: a read that resumes may store its next waiter here, which a
        // later reset would drop.
        m_waiter.reset();
        waiter.resolve(true);
    }
}

std::optional<Expected<std::optional<QByteArray>, QString>> HttpBody::takeAvailable()
{
    using Result = Expected<std::optional<QByteArray>, QString>;
    if (m_cancelled || !m_reply)
        return Result(unexpected(HttpClient::cancelledText()));
    // Buffered bytes go out before the finished state is examined, so data that preceded an error
    // is still delivered and m_received is complete when isCutShort() compares it.
    if (m_reply->bytesAvailable() > 0) {
        QByteArray chunk = m_reply->readAll();
        m_received += chunk.size();
        return Result(std::optional<QByteArray>(std::move(chunk)));
    }
    if (m_reply->isFinished()) {
        if (isTransferError(m_reply))
            return Result(unexpected(m_reply->errorString()));
        if (isCutShort())
            return Result(unexpected(u"The connection closed before the whole answer arrived."_s));
        return Result(std::optional<QByteArray>());
    }
    return std::nullopt;
}

QCoro::Task<Expected<std::optional<QByteArray>, QString>> HttpBody::read()
{
    QPointer<HttpBody> self(this);
    for (;;) {
        // The body may be destroyed while the read is suspended, so this comes before any member
        // is touched.
        if (!self)
            co_return unexpected(HttpClient::cancelledText());
        if (auto available = takeAvailable())
            co_return std::move(*available);
        Deferred<bool> waiter;
        m_waiter = waiter;
        co_await waiter;
    }
}

QString HttpBody::tooLargeText(qsizetype maxBytes)
{
    // 5242880 gives "5 MiB", while 1500 gives "1500 bytes".
    const QString size = maxBytes % (1024 * 1024) == 0
        ? QString::number(maxBytes / (1024 * 1024)) + u" MiB"_s
        : QString::number(maxBytes) + u" bytes"_s;
    return u"The server sent an answer of more than "_s + size
        + u"; it was discarded and the request failed."_s;
}

QCoro::Task<Expected<QByteArray, QString>> HttpBody::readAll(qsizetype maxBytes)
{
    QPointer<HttpBody> self(this);
    QByteArray all;
    for (;;) {
        auto chunk = co_await read();
        if (!chunk)
            co_return unexpected(std::move(chunk).error());
        if (!chunk->has_value())
            co_return all;
        // Subtracting cannot overflow, even with the default limit, as adding the sizes could.
        // With a limit of 10 and 8 bytes held, a chunk of 2 still fits and one of 3 fails.
        if ((*chunk)->size() > maxBytes - all.size()) {
            if (self)
                cancel();
            co_return unexpected(tooLargeText(maxBytes));
        }
        all += **chunk;
    }
}

} // namespace Ostrakon::Platform
