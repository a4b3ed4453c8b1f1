#pragma once

#include <QByteArray>
#include <QString>

#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace Ostrakon::Platform {
class HttpBody;
}

namespace Ostrakon::Core {

struct SseEvent {
    QString type; // "message" when the stream named none
    QByteArray data; // UTF-8, lines joined with "\n"
    QString lastEventId;
};

// A Server-Sent Events parser after the WHATWG rules, fed with chunks of any size cut at any
// byte: a leading BOM is skipped, lines end with CR, LF or CRLF (also when a CR and its LF
// arrive in different chunks), "data" lines are joined, comments are ignored, an "id"
// containing NUL is ignored, and "retry" is taken only when it is all digits. An event whose
// data is empty (a priming event that only carries an id) is not dispatched; its id still
// becomes the last event id.
class SseParser
{
public:
    struct StreamEnd {
        bool abandoned = false; // `guard` went away while reading
        std::optional<QString> brokeWith; // the failure that broke the stream, if any
    };

    // Feeds the whole body through the parser, until it ends, breaks or `guard` goes away.
    QCoro::Task<StreamEnd> consume(
        std::shared_ptr<Platform::HttpBody> body, QPointer<QObject> guard);

    std::function<void(const SseEvent &event)> onEvent;
    std::function<void(int milliseconds)> onRetry;

    void feed(QByteArrayView chunk);
    // An event (its lines so far) larger than this ends the stream: a server that never ends a
    // line must not fill the memory.
    static constexpr qsizetype kMaxEventBytes = qsizetype(64) << 20;
    void setMaxEventBytes(qsizetype bytes) { m_maxEventBytes = bytes; }
    bool overflowed() const;
    QString overflowText() const;
    const QString &lastEventId() const { return m_lastEventId; }

private:
    void processLine(QByteArrayView line);
    void dispatch();

    qsizetype m_maxEventBytes = kMaxEventBytes;
    QByteArray m_line;
    bool m_sawCr = false;
    bool m_started = false; // past the optional BOM
    QByteArray m_data;
    bool m_hasData = false;
    QString m_eventType;
    QString m_idBuffer; // the id of the event being read
    QString m_lastEventId; // the id of the last event dispatched
};

} // namespace Ostrakon::Core
