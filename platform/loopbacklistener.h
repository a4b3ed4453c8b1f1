#pragma once

#include "base/expected.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QTcpServer;
class QTcpSocket;

namespace Ostrakon::Platform {

// A one-shot HTTP listener on 127.0.0.1 for an authorization redirect: the first request is
// answered with a short page and its full URL is delivered once; then the listener closes.
class LoopbackListener : public QObject
{
    Q_OBJECT
public:
    using RedirectHandler = std::function<void(const QString &url)>;

    explicit LoopbackListener(QObject *parent = nullptr);
    ~LoopbackListener() override;

    // Listens on `preferredPort` when it is free, else on a free port, and returns the port.
    // `onRedirect` runs once, while `context` lives.
    Expected<quint16, QString> start(
        QObject *context, RedirectHandler onRedirect, quint16 preferredPort = 0);

    // Stops the listener on `port`; nothing is delivered afterwards. Unknown ports are ignored.
    void cancel(quint16 port);

    bool isListening(quint16 port) const { return m_listeners.contains(port); }
    bool isIdle() const { return m_listeners.empty(); }

    static QString pageText();

private:
    struct Listener {
        QTcpServer *server = nullptr;
        QPointer<QObject> context;
        RedirectHandler onRedirect;
    };

    void onConnection(quint16 port, QTcpSocket *socket);
    void onRequestData(quint16 port, QTcpSocket *socket);

    std::map<quint16, Listener> m_listeners;
};

} // namespace Ostrakon::Platform
