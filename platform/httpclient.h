#pragma once

#include "base/abortsignal.h"
#include "base/expected.h"
#include "httpbody.h"
#include "permissiontables.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;

namespace Ostrakon::Platform {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Sets a header, replacing one of the same name in any case.
void setHttpHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value);

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
};

struct HttpResponse {
    int status = 0;
    QByteArray statusText;
    QUrl url; // after redirects
    HttpHeaders headers;
    std::shared_ptr<HttpBody> body; // null for statuses that carry no body

    // The first value of a header, compared case-insensitively; empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

// Performs HTTP requests for the connection core, limited to the http and https scope.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(PermissionTables tables, QObject *parent = nullptr);
    ~HttpClient() override;

    // Resolves once the status and headers have arrived. Firing `signal` cancels the request,
    // and later the body, with "Request cancelled".
    QCoro::Task<Expected<HttpResponse, QString>> fetch(HttpRequest request, AbortSignal signal);

    static QString cancelledText();

private:
    PermissionTables m_tables;
    QNetworkAccessManager *m_network;
};

} // namespace Ostrakon::Platform
