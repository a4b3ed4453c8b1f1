#include "loopbacklistener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace Ostrakon::Platform {

namespace {
constexpr qsizetype kMaxRequestHeadBytes = 64 * 1024;
}

LoopbackListener::LoopbackListener(QObject *parent) : QObject(parent)
{ }

LoopbackListener::~LoopbackListener()
{
    for (auto &[port, listener] : m_listeners)
        delete listener.server;
}

QString LoopbackListener::pageText()
{
    return u"Please return to the app."_s;
}

Expected<quint16, QString> LoopbackListener::start(
    QObject *context, RedirectHandler onRedirect, quint16 preferredPort)
{
    auto *server = new QTcpServer(this);
    // A port another listener of ours holds is not free, though the system may say so.
    const bool preferred = preferredPort != 0 && !m_listeners.contains(preferredPort)
        && server->listen(QHostAddress::LocalHost, preferredPort);
    // The same server tries again with port 0, which lets the system choose a free one.
    if (!preferred && !server->listen(QHostAddress::LocalHost, 0)) {
        const QString text = u"Could not listen on 127.0.0.1 for the authorization redirect: "_s
            + server->errorString();
        delete server;
        return unexpected(text);
    }
    const quint16 port = server->serverPort();
    m_listeners[port] = Listener {server, context, std::move(onRedirect)};
    QObject::connect(server, &QTcpServer::newConnection, this, [this, port, server] {
        // One signal may stand for several waiting connections, so all are taken.
        while (QTcpSocket *socket = server->nextPendingConnection())
            onConnection(port, socket);
    });
    return port;
}

void LoopbackListener::cancel(quint16 port)
{
    auto it = m_listeners.find(port);
    if (it == m_listeners.end())
        return;
    QTcpServer *server = it->second.server;
    m_listeners.erase(it);
    server->close();
    server->deleteLater();
}

void LoopbackListener::onConnection(quint16 port, QTcpSocket *socket)
{
    // Sockets are children of the server, so cancelling drops connections that never spoke.
    QObject::connect(socket, &QTcpSocket::readyRead, this,
        [this, port, socket] { onRequestData(port, socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void LoopbackListener::onRequestData(quint16 port, QTcpSocket *socket)
{
    auto it = m_listeners.find(port);
    if (it == m_listeners.end()) {
        socket->abort();
        return;
    }
    // Browsers open speculative connections; only a complete request head counts.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    // The limit counts everything received so far, complete or not: 65536 bytes still pass, one
    // more drops the connection.
    if (head.size() > kMaxRequestHeadBytes) {
        socket->abort();
        return;
    }
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;

    // "GET /cb?code=1 HTTP/1.1" splits into three parts and the target is "/cb?code=1"; a line
    // without a space gives "/".
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    const QByteArray target = parts.size() >= 2 ? parts.at(1) : QByteArray("/");

    const QByteArray body = pageText().toUtf8();
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();

    // Moved out before the entry goes, because the server and handler are still needed below. By
    // the time the handler runs, isListening(port) is already false.
    Listener listener = std::move(it->second);
    m_listeners.erase(it);
    // The answered socket must outlive the server long enough to flush the page.
    socket->setParent(this);
    listener.server->close();
    listener.server->deleteLater();

    const QString url = u"http://localhost:"_s + QString::number(port)
        + QString::fromUtf8(target.startsWith('/') ? target : "/" + target);
    // A context destroyed in the meantime leaves a null pointer here: the browser still gets the
    // page, but nothing is delivered.
    if (listener.context && listener.onRedirect)
        listener.onRedirect(url);
}

} // namespace Ostrakon::Platform
