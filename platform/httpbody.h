#pragma once

#include "base/abortsignal.h"
#include "base/deferred.h"
#include "base/expected.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <limits>
#include <optional>

class QNetworkReply;

namespace Ostrakon::Platform {

// The body of an HTTP response, read on demand in the chunks the network delivers.
class HttpBody : public QObject
{
    Q_OBJECT
public:
    HttpBody(QNetworkReply *reply, AbortSignal signal, QObject *parent = nullptr);
    ~HttpBody() override;

    // The next chunk, std::nullopt at the end of the body, or the error that broke it.
    // One read at a time.
    QCoro::Task<Expected<std::optional<QByteArray>, QString>> read();

    // Reads the rest of the body into one buffer. A body longer than `maxBytes` is not read
    // further: the transfer stops and the read fails with tooLargeText().
    QCoro::Task<Expected<QByteArray, QString>> readAll(
        qsizetype maxBytes = std::numeric_limits<qsizetype>::max());
    static QString tooLargeText(qsizetype maxBytes);

    // Stops the transfer; a pending or later read fails with "Request cancelled".
    void cancel();

private:
    bool isCutShort() const;
    qint64 m_received = 0;
    void wake();
    std::optional<Expected<std::optional<QByteArray>, QString>> takeAvailable();

    QPointer<QNetworkReply> m_reply;
    AbortSignal m_signal;
    int m_abortListener = -1;
    bool m_cancelled = false;
    std::optional<Deferred<bool>> m_waiter;
};

} // namespace Ostrakon::Platform
