#include "hoststdiotransport.h"

#include "core/jsonparser.h"
#include "core/mcp/jsonrpcmessage.h"
#include "core/utf8.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

struct Envelope {
    std::optional<Json> id; // the top-level "id", when it could be read
    bool hasMethod = false; // a request or notification, not an answer
};

// Reads the top-level members of the start of a JSON object without parsing the rest: enough
// to tell what a line too long to keep was, and which request it answered.
Envelope readEnvelope(QByteArrayView text)
{
    Envelope envelope;
    qsizetype i = 0;
    const qsizetype size = text.size();
    const auto skipSpace = [&] {
        while (
            i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    // Past a string starting at i (on its quote); false when the text ends first.
    const auto skipString = [&] {
        for (++i; i < size; ++i) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                return ++i, true;
        }
        return false;
    };
    skipSpace();
    if (i >= size || text[i] != '{')
        return envelope;
    ++i;
    for (;;) {
        skipSpace();
        if (i >= size || text[i] != '"')
            return envelope;
        const qsizetype keyStart = i + 1;
        if (!skipString())
            return envelope;
        const QByteArrayView key = text.sliced(keyStart, i - 1 - keyStart);
        skipSpace();
        if (i >= size || text[i] != ':')
            return envelope;
        ++i;
        skipSpace();
        const qsizetype valueStart = i;
        // Skip the value: a string, a nested object or array, or a literal.
        if (i < size && text[i] == '"') {
            if (!skipString())
                return envelope;
        } else if (i < size && (text[i] == '{' || text[i] == '[')) {
            int depth = 0;
            for (; i < size; ++i) {
                if (text[i] == '"') {
                    if (!skipString())
                        return envelope;
                    --i;
                } else if (text[i] == '{' || text[i] == '[') {
                    ++depth;
                } else if ((text[i] == '}' || text[i] == ']') && --depth == 0) {
                    ++i;
                    break;
                }
            }
            if (depth != 0)
                return envelope;
        } else {
            while (i < size && text[i] != ',' && text[i] != '}')
                ++i;
            if (i >= size)
                return envelope;
        }
        if (key == "method") {
            envelope.hasMethod = true;
        } else if (key == "id") {
            const QByteArrayView value = text.sliced(valueStart, i - valueStart).trimmed();
            auto parsed = JsonParser::parse(std::string_view(value.data(), size_t(value.size())));
            if (parsed && (parsed->is_string() || parsed->is_number()))
                envelope.id = std::move(*parsed);
        }
        skipSpace();
        if (i >= size || text[i] != ',')
            return envelope;
        ++i;
    }
}

QString sizeText(qsizetype bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + u" MiB"_s;
    return QString::number(bytes) + u" bytes"_s;
}

} // namespace

HostStdioTransport::HostStdioTransport(
    Platform::ProcessRunner *runner, Options options, QObject *parent, qsizetype maxLineBytes)
    : McpTransport(parent)
    , m_runner(runner)
    , m_options(std::move(options))
    , m_maxLineBytes(maxLineBytes)
{ }

HostStdioTransport::~HostStdioTransport()
{
    // A transport dropped without close() must not leave its server running.
    if (m_child && m_runner)
        m_runner->kill(*m_child);
}

QString HostStdioTransport::alreadyStartedText()
{
    return u"HostStdioTransport already started. Each connection needs its own transport."_s;
}

QString HostStdioTransport::notStartedText()
{
    return u"HostStdioTransport not started — call start() first."_s;
}

QCoro::Task<Result<>> HostStdioTransport::start()
{
    if (m_started)
        co_return unexpected(Error(alreadyStartedText()));
    m_started = true;
    if (!m_runner)
        co_return unexpected(Error(u"The process runner is no longer available."_s));

    QPointer<HostStdioTransport> self(this);
    QPointer<Platform::ProcessRunner> runner = m_runner;
    // Bound to a name first: g++ 12 destroys a lambda that is a temporary inside a co_await
    // expression twice.
    Platform::ProcessEventHandler handler
        = [this](const Platform::ProcessEvent &event) { handleEvent(event); };
    const Platform::SpawnOptions options {m_options.cwd, m_options.env};
    auto pid = co_await m_runner->spawn(
        m_options.command, m_options.args, options, this, std::move(handler));
    if (!pid)
        co_return unexpected(Error(pid.error()));
    if (!self) {
        if (runner)
            runner->kill(*pid);
        co_return unexpected(Error(u"The connection was closed while its server was starting."_s));
    }
    m_child = *pid;
    co_return {};
}

QCoro::Task<Result<>> HostStdioTransport::send(Json message)
{
    if (!m_child || !m_runner)
        co_return unexpected(Error(notStartedText()));
    std::string line = toJsonText(message);
    line.push_back('\n');
    clearJson(message);
    if (auto written
        = m_runner->write(*m_child, QByteArrayView(line.data(), qsizetype(line.size())));
        !written)
        co_return unexpected(Error(written.error()));
    co_return {};
}

QCoro::Task<> HostStdioTransport::close()
{
    const auto child = std::exchange(m_child, std::nullopt);
    if (child && m_runner)
        m_runner->kill(*child);
    emitClose();
    co_return;
}

void HostStdioTransport::handleEvent(const Platform::ProcessEvent &event)
{
    using Kind = Platform::ProcessEvent::Kind;
    switch (event.kind) {
    case Kind::Stdout:
        handleStdout(event.data);
        break;
    case Kind::Stderr: {
        const QString text = m_stderrDecoder(event.data);
        if (!text.isEmpty())
            emit stderrReceived(text);
        break;
    }
    case Kind::Error:
        emitError(Error(event.error));
        break;
    case Kind::Terminated:
        m_buffer.clear();
        m_scanned = 0;
        if (event.signal)
            m_endReason = u"the server was ended by signal "_s + QString::number(*event.signal);
        else if (event.code)
            m_endReason = u"the server exited with status "_s + QString::number(*event.code);
        emitClose();
        break;
    }
}

void HostStdioTransport::handleStdout(const QByteArray &chunk)
{
    QPointer<HostStdioTransport> self(this);
    m_buffer.append(chunk);
    qsizetype lineStart = 0;
    for (;;) {
        const qsizetype newline = m_buffer.indexOf('\n', std::max(lineStart, m_scanned));
        if (newline < 0)
            break;
        const QByteArrayView line(m_buffer.constData() + lineStart, newline - lineStart);
        lineStart = newline + 1;
        if (m_discardingLine) {
            m_discardingLine = false; // the tail of an over-long line ends here
            continue;
        }
        if (line.size() > m_maxLineBytes) {
            reportOverlongLine(line); // arrived whole, in one read
            if (!self)
                return;
            continue;
        }
        std::optional<Json> message = parseLine(line);
        if (!self)
            return;
        if (!message)
            continue;
        // A large line is not kept while its message is handled (a result may be printed or
        // shown from within that handling): what follows it moves to a small buffer.
        if (line.size() >= kCompactLineBytes) {
            m_buffer = m_buffer.sliced(lineStart);
            lineStart = 0;
            m_scanned = 0;
        }
        deliver(std::move(*message));
        if (!self)
            return; // a callback closed and dropped the transport
    }
    if (lineStart == m_buffer.size())
        m_buffer.clear(); // the usual case: whole lines only; nothing to move
    else
        m_buffer.remove(0, lineStart);
    m_scanned = m_buffer.size();
    if (m_buffer.size() > m_maxLineBytes) {
        const bool first = !m_discardingLine;
        const QByteArray start
            = first ? m_buffer.first(std::min<qsizetype>(m_buffer.size(), 1 << 20)) : QByteArray();
        m_buffer.clear();
        m_scanned = 0;
        m_discardingLine = true;
        if (first)
            reportOverlongLine(start);
    }
}

void HostStdioTransport::reportOverlongLine(QByteArrayView start)
{
    const Envelope envelope = readEnvelope(start.first(std::min<qsizetype>(start.size(), 1 << 20)));
    const Error error(u"The server wrote a line of more than "_s + sizeText(m_maxLineBytes)
        + u" to standard output without a line feed; the line was discarded."_s);
    // Most likely the answer to a request, which then fails at once with this cause.
    if (envelope.hasMethod)
        emitError(error);
    else
        emitMessageLost(envelope.id, error);
}

std::optional<Json> HostStdioTransport::parseLine(QByteArrayView raw)
{
    const QByteArrayView line = trimmedUtf8(raw);
    if (line.isEmpty())
        return std::nullopt;
    auto message = parseJsonRpcMessage(std::string_view(line.data(), size_t(line.size())));
    // The reader checks UTF-8 as it goes; only a line it refused for that is repaired (each
    // invalid sequence becomes U+FFFD) and read again.
    if (!message && message.error().message.contains(u"invalid UTF-8") && !isValidUtf8(line)) {
        const QByteArray repaired = QString::fromUtf8(line).toUtf8();
        message
            = parseJsonRpcMessage(std::string_view(repaired.constData(), size_t(repaired.size())));
    }
    if (!message) {
        emitError(message.error());
        return std::nullopt;
    }
    return std::move(*message);
}

void HostStdioTransport::deliver(Json message)
{
    try {
        emitMessage(std::move(message));
    } catch (const std::exception &error) {
        emitError(Error(QString::fromUtf8(error.what())));
    }
}

} // namespace Ostrakon::Core
