/*
 * Turns the bytes of an event stream into callbacks, keeping whatever is unfinished between chunks
 * in the parser's members. consume() reads chunks from a body and passes them to feed(), which
 * cuts them into lines; processLine() gathers the fields of an event until a blank line makes
 * dispatch() hand it to onEvent. The callbacks run inside feed(), so they may destroy the guarded
 * object before it returns. An event whose closing blank line has not arrived when the stream ends
 * is not delivered.
 */
#include "sseparser.h"

#include "core/utf8.h"
#include "platform/httpbody.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

QCoro::Task<SseParser::StreamEnd> SseParser::consume(
    std::shared_ptr<Platform::HttpBody> body, QPointer<QObject> guard)
{
    for (;;) {
        auto chunk = co_await body->read();
        // The guarded object may die while the read is pending, or in a callback run by feed(), so
        // it is looked at after both.
        if (!guard)
            co_return StreamEnd {true, std::nullopt};
        if (!chunk)
            co_return StreamEnd {false, chunk.error()};
        if (!chunk->has_value())
            co_return StreamEnd {};
        feed(**chunk);
        if (!guard)
            co_return StreamEnd {true, std::nullopt};
        if (overflowed()) {
            body->cancel();
            co_return StreamEnd {false, overflowText()};
        }
    }
}

bool SseParser::overflowed() const
{
    // Counting both buffers catches one endless line as well as endless short "data" lines.
    // Exactly the limit still passes.
    return m_line.size() + m_data.size() > m_maxEventBytes;
}

QString SseParser::overflowText() const
{
    return u"the server sent an event of more than "_s + QString::number(m_maxEventBytes >> 20)
        + u" MiB, so the stream was closed"_s;
}

void SseParser::feed(QByteArrayView chunk)
{
    qsizetype i = 0;
    // Until the BOM is settled m_line only collects bytes: EF BB waits for more, while a first "d"
    // rules a BOM out at once.
    if (!m_started) {
        // The BOM may itself arrive in pieces.
        m_line.append(chunk);
        static const QByteArray bom("\xEF\xBB\xBF");
        if (m_line.size() < 3 && bom.startsWith(m_line))
            return;
        m_started = true;
        QByteArray pending = m_line.startsWith(bom) ? m_line.mid(3) : m_line;
        m_line.clear();
        feed(pending);
        return;
    }
    const char *data = chunk.data();
    const qsizetype size = chunk.size();
    while (i < size) {
        // The CR already ended the line. Taking its LF for another line end would add a blank line
        // and dispatch the event too early.
        if (m_sawCr) {
            m_sawCr = false;
            if (data[i] == '\n') {
                ++i;
                continue;
            }
        }
        qsizetype end = i;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        if (end == size) {
            m_line.append(data + i, end - i);
            return;
        }
        if (overflowed())
            return; // nothing more is read of this stream
        // A line that lies whole in the chunk is parsed in place; only one begun in an earlier
        // chunk goes through m_line.
        if (m_line.isEmpty()) {
            processLine(QByteArrayView(data + i, end - i));
        } else {
            m_line.append(data + i, end - i);
            processLine(m_line);
            m_line.clear();
        }
        m_sawCr = data[end] == '\r';
        i = end + 1;
    }
}

void SseParser::processLine(QByteArrayView line)
{
    if (line.isEmpty()) {
        dispatch();
        return;
    }
    if (line.front() == ':')
        return; // comment
    // A line without a colon is a field with an empty value. Just one blank after the colon is
    // dropped, so "data:  x" yields " x".
    const qsizetype colon = line.indexOf(':');
    const QByteArrayView field = colon < 0 ? line : line.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
    if (!value.isEmpty() && value.front() == ' ')
        value = value.sliced(1);

    if (field == "event") {
        m_eventType = QString::fromUtf8(value);
    } else if (field == "data") {
        m_data.append(value);
        m_data.append('\n');
        m_hasData = true;
    } else if (field == "id") {
        if (!value.contains('\0'))
            m_idBuffer = QString::fromUtf8(value);
    } else if (field == "retry") {
        bool digits = !value.isEmpty();
        for (char c : value)
            digits = digits && c >= '0' && c <= '9';
        if (digits && onRetry) {
            // A value too large for a timer is the longest wait there is, not no wait at all.
            constexpr int kLongest = std::numeric_limits<int>::max();
            qint64 milliseconds = 0;
            for (char c : value) {
                milliseconds = milliseconds * 10 + (c - '0');
                if (milliseconds > kLongest) {
                    milliseconds = kLongest;
                    break;
                }
            }
            onRetry(int(milliseconds));
        }
    }
}

// Type and data are reset on every path but m_idBuffer is not, so events after one with id 7 also
// carry 7 until another id comes.
void SseParser::dispatch()
{
    // The id becomes the stream's last event id only now that its event is complete.
    m_lastEventId = m_idBuffer;
    if (!m_hasData) {
        m_eventType.clear();
        m_data.clear();
        return;
    }
    m_data.chop(1); // the last line feed
    if (m_data.isEmpty()) {
        // "data:" with nothing after it, as servers send to give a stream its first event id:
        // there is no message in it.
        m_hasData = false;
        m_eventType.clear();
        return;
    }
    SseEvent event;
    // Invalid sequences become U+FFFD, so receivers can rely on valid UTF-8.
    event.data = isValidUtf8(m_data) ? m_data : QString::fromUtf8(m_data).toUtf8();
    event.type = m_eventType.isEmpty() ? u"message"_s : m_eventType;
    event.lastEventId = m_lastEventId;
    m_data.clear();
    m_hasData = false;
    m_eventType.clear();
    if (onEvent)
        onEvent(event);
}

} // namespace Ostrakon::Core
