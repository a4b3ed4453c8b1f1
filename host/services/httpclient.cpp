/*
 * Sends HTTP requests as coroutines that finish when the response headers are in, while the body
 * may still be arriving. A request is first checked against the permission tables; refusals,
 * network errors and cancellation come back as text in the Expected. Signals of the Qt reply and
 * the abort listener compete to resolve one Deferred, and the coroutine then reads the outcome.
 * After that the reply is either scheduled for deletion or handed to an HttpBody together with the
 * abort signal.
 */
#include "httpclient.h"

#include "deferred.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace Ostrakon::Host {

namespace {

// The status alone is not enough: a 302 without a Location header leads nowhere and is treated as
// a final response.
bool isRedirect(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        && reply->hasRawHeader("location");
}

// For these statuses HttpResponse::body stays null, so callers have to test it before reading. A
// 200 with no content still gets an HttpBody.
bool carriesNoBody(int status)
{
    return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

} // namespace

// Names match without regard to case, and the spelling and position of an existing entry are kept:
// setting "accept" where "Accept" exists changes only its value.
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

// Returns the first match. A missing header gives an empty array, which isEmpty() cannot tell from
// a header with an empty value.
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
    // Redirects are followed, except from https to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() = default;

QString HttpClient::cancelledText()
{
    return u"Request cancelled"_s;
}

QCoro::Task<Expected<HttpResponse, QString>> HttpClient::fetch(HttpRequest request,
                                                               AbortSignal signal)
{
    if (signal.aborted())
        co_return unexpected(cancelledText());
    const QString urlText = request.url.toString(QUrl::FullyEncoded);
    if (!request.url.isValid() || !m_tables.mayFetch(urlText))
        co_return unexpected(PermissionTables::fetchRefusal(urlText));

    QNetworkRequest netRequest(request.url);
    // The network manager is shared by all requests. Turning off its cache and automatic cookies
    // keeps one request from influencing another; cookies travel only if the caller sets the
    // header.
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                            QNetworkRequest::AlwaysNetwork);
    netRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    netRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    netRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers)
        netRequest.setRawHeader(name, value);

    QNetworkReply *reply = m_network->sendCustomRequest(
        netRequest, request.method, request.body.isEmpty() ? QByteArray() : request.body);

    Deferred<bool> headersArrived; // false: the request failed before any response
    // Runs on several signals, and the first that qualifies decides. An unfinished 302 with a
    // Location is passed over, and the 200 that follows resolves to true. A redirect that Qt does
    // not follow is accepted once the reply has finished. Finishing without any status resolves to
    // false.
    const auto settle = [reply, headersArrived] {
        if (headersArrived.isResolved())
            return;
        const bool haveStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (haveStatus && isRedirect(reply) && !reply->isFinished())
            return;
        headersArrived.resolve(haveStatus);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, settle);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, settle);
    QObject::connect(reply, &QNetworkReply::finished, reply, settle);
    // Acts only while the headers are awaited; a later cancellation is left to HttpBody, which
    // receives the same signal.
    const int listener = signal.addListener([reply, headersArrived] {
        if (!headersArrived.isResolved()) {
            reply->abort();
            headersArrived.resolve(false);
        }
    });

    const bool ok = co_await headersArrived;
    // The listener holds a bare pointer to the reply, so it must be gone before the reply can be
    // deleted.
    signal.removeListener(listener);
    // Tested before ok, because aborting also makes the reply fail and the caller should get the
    // cancellation text, not Qt's error.
    if (signal.aborted()) {
        reply->deleteLater();
        co_return unexpected(cancelledText());
    }
    if (!ok) {
        // Taken before the abort below, which would replace it with a text about the cancelled
        // operation.
        const QString text = reply->errorString();
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
            reply->abort();
        reply->deleteLater();
        co_return unexpected(text);
    }

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.statusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    // After redirects this is the address that finally answered, not the requested one.
    response.url = reply->url();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    if (carriesNoBody(response.status)) {
        // Stops a transfer nobody will read. Deletion is deferred because the coroutine may have
        // been resumed from within one of the reply's own signals.
        if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
            reply->abort();
        reply->deleteLater();
    } else {
        // The reply is not deleted on this path, as the body is still read from it.
        response.body = std::make_shared<HttpBody>(reply, signal);
    }
    co_return response;
}

} // namespace Ostrakon::Host
