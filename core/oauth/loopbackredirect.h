#pragma once

#include "base/abortsignal.h"
#include "base/deferred.h"
#include "core/error.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace Ostrakon::Platform {
class LoopbackListener;
}

namespace Ostrakon::Core {

// The receiving end of one authorization in the browser: a listener on the loopback interface
// that takes the first redirect, and the wait for it.
class LoopbackRedirect
{
public:
    struct Callback {
        QString code;
        QString state; // empty when absent
        std::optional<QString> issuer; // RFC 9207 `iss`
    };

    explicit LoopbackRedirect(Platform::LoopbackListener *listener);
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect &) = delete;
    LoopbackRedirect &operator=(const LoopbackRedirect &) = delete;

    // Starts listening, on the port of `preferredUrl` when it is a loopback address that is
    // free (so a registration for it stays usable), and returns the redirect URL.
    Result<QString> start(const QString &preferredUrl = {});
    QString redirectUrl() const { return m_redirectUrl; }

    // The browser's answer; fails with the error it carries, or with "Request cancelled" (code
    // CANCELLED) when `cancel` fires first.
    QCoro::Task<Result<Callback>> wait(AbortSignal cancel);

    // Stops listening; nothing arrives afterwards.
    void done();

    // Reads a redirect URL as the authorization server built it.
    static Result<Callback> parse(const QString &url);
    static QString cancelledCode() { return QStringLiteral("CANCELLED"); }

private:
    QPointer<Platform::LoopbackListener> m_listener;
    std::unique_ptr<QObject> m_context;
    quint16 m_port = 0;
    QString m_redirectUrl;
    Deferred<Result<Callback>> m_result;
};

} // namespace Ostrakon::Core
