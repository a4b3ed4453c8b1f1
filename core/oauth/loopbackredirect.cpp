/*
 * Turns the browser's return from an authorization into a code, a state and an issuer, or into an
 * error. `start` hooks the listener up to `m_result`, `wait` awaits that same deferred, and `done`
 * gives the port back. A redirect, the cancel signal and the destructor can each resolve
 * `m_result`, so a waiter gets an outcome even when the object goes away first.
 */
#include "loopbackredirect.h"

#include "platform/httpclient.h"
#include "platform/loopbacklistener.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// application/x-www-form-urlencoded, as authorization servers write their redirects.
std::optional<QString> queryValue(const QString &query, const QString &name)
{
    // Splitting comes before decoding, so an encoded `%26` or `%3D` inside a value is not taken
    // for a separator. When a name is repeated, its first pair wins.
    for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString key = equals < 0 ? pair : pair.left(equals);
        if (QUrl::fromPercentEncoding(QString(key).replace(u'+', u' ').toUtf8()) != name)
            continue;
        // A name without a value yields an empty string, while an absent name yields nullopt. `+`
        // is replaced ahead of percent-decoding so that an encoded plus survives: `a+b%2Bc` reads
        // as `a b+c`.
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1);
        return QUrl::fromPercentEncoding(QString(value).replace(u'+', u' ').toUtf8());
    }
    return std::nullopt;
}

} // namespace

LoopbackRedirect::LoopbackRedirect(Platform::LoopbackListener *listener)
    : m_listener(listener), m_context(std::make_unique<QObject>())
{ }

LoopbackRedirect::~LoopbackRedirect()
{
    done();
    // Whoever still waits learns that nothing will come.
    Error error(Platform::HttpClient::cancelledText());
    error.symbolicCode = cancelledCode();
    m_result.resolve(unexpected(std::move(error)));
}

Result<QString> LoopbackRedirect::start(const QString &preferredUrl)
{
    if (!m_listener)
        return unexpected(Error(
            u"This program cannot receive an authorization redirect here, so it cannot sign in with OAuth."_s));
    // Stays 0, meaning no preference, unless the URL is plain http on a loopback host and names a
    // port: port 8123 on localhost gives 8123, and localhost without a port gives 0.
    quint16 preferredPort = 0;
    const QUrl preferred(preferredUrl, QUrl::StrictMode);
    if (preferred.isValid() && preferred.scheme() == u"http"
        && (preferred.host() == u"localhost" || preferred.host() == u"127.0.0.1"))
        preferredPort = quint16(std::max(0, preferred.port(0)));
    // The callback captures a copy of the deferred rather than `this`, so it does not reach into
    // the object when a redirect arrives.
    Deferred<Result<Callback>> result = m_result;
    auto started = m_listener->start(
        m_context.get(), [result](const QString &url) { result.resolve(parse(url)); },
        preferredPort);
    if (!started)
        return unexpected(Error(started.error()));
    m_port = *started;
    m_redirectUrl = u"http://localhost:"_s + QString::number(m_port);
    return m_redirectUrl;
}

QCoro::Task<Result<LoopbackRedirect::Callback>> LoopbackRedirect::wait(AbortSignal cancel)
{
    Deferred<Result<Callback>> result = m_result;
    const int listener = cancel.addListener([result] {
        Error error(Platform::HttpClient::cancelledText());
        error.symbolicCode = cancelledCode();
        result.resolve(unexpected(std::move(error)));
    });
    // The object may be destroyed during this wait, because its destructor resolves the result.
    // What follows therefore uses locals and parameters, not members.
    auto callback = co_await result;
    cancel.removeListener(listener);
    co_return callback;
}

void LoopbackRedirect::done()
{
    // Port 0 stands for "not listening", which makes a repeated call, or one before `start`, do
    // nothing.
    if (m_listener && m_port != 0)
        m_listener->cancel(m_port);
    m_port = 0;
}

Result<LoopbackRedirect::Callback> LoopbackRedirect::parse(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return unexpected(
            Error(u"The authorization redirect is not a valid URL: "_s + url.errorString()));
    const QString query = url.query(QUrl::FullyEncoded);
    // An `error` parameter outranks a `code` in the same URL. Its description becomes the message,
    // and the bare error value steps in when the description is absent or empty.
    if (const auto error = queryValue(query, u"error"_s)) {
        const auto description = queryValue(query, u"error_description"_s);
        return unexpected(Error(description && !description->isEmpty() ? *description : *error));
    }
    const auto code = queryValue(query, u"code"_s);
    if (!code)
        return unexpected(Error(u"Authorization callback had no code parameter."_s));
    return Callback {
        *code, queryValue(query, u"state"_s).value_or(QString()), queryValue(query, u"iss"_s)};
}

} // namespace Ostrakon::Core
