/*
 * Sends a request through Qt's network manager and follows redirects itself, one turn of the loop
 * in fetch per hop. A redirect target must pass the permission tables before it is requested, and
 * the request's headers, method, body and URL are rewritten for the next turn. The coroutine waits
 * until the headers arrive, the request fails or the signal fires. After that an HttpBody takes
 * over the reply, which may still be receiving; on the other ways out the reply is dropped.
 */
#include "httpclient.h"

#include "base/deferred.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace Ostrakon::Platform {

namespace {

// Redirects followed per fetch: the counter starts at 0 and is tested on each redirect answer, so
// 20 are followed and the 21st fails.
constexpr int kMaxRedirects = 20;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool carriesNoBody(int status)
{
    return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

// Scheme, host and port as one comparable text. The default port is filled in, so an https URL
// without a port equals the same one with 443 written out.
QString origin(const QUrl &url)
{
    return url.scheme() + u"://"_s + url.host() + u':'
        + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

// Headers that may follow a redirect to another origin; credentials and whatever the user
// configured (API keys, cookies, sessions) stay with the origin they were meant for.
bool crossesOrigins(const QByteArray &name)
{
    static const QByteArrayList safe
        = {"accept", "content-type", "last-event-id", "mcp-protocol-version"};
    for (const QByteArray &allowed : safe) {
        if (name.compare(allowed, Qt::CaseInsensitive) == 0)
            return true;
    }
    // Unlisted names stay behind by default, so a new header that must survive a change of origin
    // needs an entry in the list above.
    return false;
}

// Stops a reply without QNetworkReply::abort(): aborting a reply whose error the network
// thread is about to report makes Qt report two errors and warn. Deleting it stops it as well.
void drop(QNetworkReply *reply)
{
    reply->disconnect();
    reply->deleteLater();
}

} // namespace

// Only the first match is changed and it keeps its place in the list; a name not found goes to the
// end.
void setHttpHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &[key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpClient::HttpClient(PermissionTables tables, QObject *parent)
    : QObject(parent), m_tables(std::move(tables)), m_network(new QNetworkAccessManager(this))
{
    // Redirects are followed here, not by Qt, so that credentials never reach another origin.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QString HttpClient::cancelledText()
{
    return u"Request cancelled"_s;
}

QCoro::Task<Expected<HttpResponse, QString>> HttpClient::fetch(
    HttpRequest request, AbortSignal signal)
{
    if (signal.aborted())
        co_return unexpected(cancelledText());
    const QString urlText = request.url.toString(QUrl::FullyEncoded);
    if (!request.url.isValid() || !m_tables.mayFetch(urlText))
        co_return unexpected(PermissionTables::fetchRefusal(urlText));

    QNetworkReply *reply = nullptr;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest netRequest(request.url);
        netRequest.setAttribute(
            QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        netRequest.setAttribute(
            QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        netRequest.setAttribute(
            QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        for (const auto &[name, value] : request.headers)
            netRequest.setRawHeader(name, value);

        reply = m_network->sendCustomRequest(
            netRequest, request.method, request.body.isEmpty() ? QByteArray() : request.body);

        Deferred<bool> headersArrived; // false: the request failed before any response
        const auto settle = [reply, headersArrived] {
            // Several of the signals below can fire for one reply, so the first settles the wait
            // and the others do nothing. A 404 still resolves to true, since it has a status.
            if (!headersArrived.isResolved())
                headersArrived.resolve(
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, settle);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, settle);
        // Covers a request that fails before any header arrives; without it only the abort signal
        // could end such a wait.
        QObject::connect(reply, &QNetworkReply::finished, reply, settle);
        const int listener
            = signal.addListener([headersArrived] { headersArrived.resolve(false); });

        const bool ok = co_await headersArrived;
        signal.removeListener(listener);
        if (signal.aborted()) {
            drop(reply);
            co_return unexpected(cancelledText());
        }
        if (!ok) {
            const QString text = reply->errorString();
            drop(reply);
            co_return unexpected(text);
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect status without a Location header has nowhere to go and is returned to the
        // caller as it is.
        if (!isRedirectStatus(status) || !reply->hasRawHeader("location"))
            break;

        // Location may be relative: "/b" in the answer to a request for "/a/c" gives "/b" on the
        // same host.
        const QUrl target = request.url.resolved(QUrl::fromEncoded(reply->rawHeader("location")));
        drop(reply);
        const QString targetText = target.toString(QUrl::FullyEncoded);
        if (redirects >= kMaxRedirects)
            co_return unexpected(u"Too many redirects, the last to "_s + targetText);
        if (request.url.scheme() == u"https" && target.scheme() != u"https")
            co_return unexpected(u"Refused a redirect from https to "_s + targetText);
        if (!target.isValid() || !m_tables.mayFetch(targetText))
            co_return unexpected(PermissionTables::fetchRefusal(targetText));
        // The cut is lasting: the reduced list replaces the request's own, so a later hop back to
        // the first origin does not bring the credentials back.
        if (origin(target) != origin(request.url)) {
            HttpHeaders kept;
            for (const auto &header : std::as_const(request.headers)) {
                if (crossesOrigins(header.first))
                    kept.append(header);
            }
            request.headers = kept;
        }
        // As browsers do: 303 always, and 301 or 302 after a POST, go on as a GET without a body.
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            // A HEAD stays a HEAD. For 307 and 308, or a 302 after a PUT, this block is skipped
            // and the method and body are sent again.
            if (request.method != "HEAD")
                request.method = "GET";
            request.body.clear();
            HttpHeaders kept;
            for (const auto &header : std::as_const(request.headers)) {
                if (header.first.compare("content-type", Qt::CaseInsensitive) != 0)
                    kept.append(header);
            }
            request.headers = kept;
        }
        request.url = target;
    }

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.statusText
        = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    response.url = reply->url();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    if (carriesNoBody(response.status)) {
        drop(reply);
    } else {
        // Bytes that have already arrived wait in the reply, and read() looks there first. The
        // body registers its own listener on the signal, since the one used for the headers has
        // been removed.
        response.body = std::make_shared<HttpBody>(reply, signal);
    }
    co_return response;
}

} // namespace Ostrakon::Platform
