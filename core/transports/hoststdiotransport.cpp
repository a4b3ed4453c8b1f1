#include "hoststdiotransport.h"

#include "core/mcp/jsonrpcmessage.h"
#include "core/utf8.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

HostStdioTransport::HostStdioTransport(Host::ProcessRunner *runner, Options options,
                                       QObject *parent, qsizetype maxLineBytes)
    : McpTransport(parent), m_runner(runner), m_options(std::move(options)),
      m_maxLineBytes(maxLineBytes)
{
}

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
    QPointer<Host::ProcessRunner> runner = m_runner;
    // Bound to a name first: g++ 12 destroys a lambda that is a temporary inside a co_await
    // expression twice.
    Host::ProcessEventHandler handler = [this](const Host::ProcessEvent &event) { handleEvent(event); };
    const Host::SpawnOptions options{m_options.cwd, m_options.env};
    auto pid = co_await m_runner->spawn(m_options.command, m_options.args, options, this, std::move(handler));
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
    QByteArray line = toJsonBytes(message);
    line.append('\n');
    if (auto written = m_runner->write(*m_child, line); !written)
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

void HostStdioTransport::handleEvent(const Host::ProcessEvent &event)
{
    using Kind = Host::ProcessEvent::Kind;
    switch (event.kind) {
    case Kind::Stdout:
        handleStdout(event.data);
        break;
    case Kind::Stderr: {
        const QString text = m_stderrDecoder(event.data);
        if (m_options.onStderr && !text.isEmpty())
            m_options.onStderr(text);
        break;
    }
    case Kind::Error:
        emitError(Error(event.error));
        break;
    case Kind::Terminated:
        m_buffer.clear();
        m_scanned = 0;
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
        handleLine(line);
        if (!self)
            return; // a callback closed and dropped the transport
    }
    m_buffer.remove(0, lineStart);
    m_scanned = m_buffer.size();
    if (m_buffer.size() > m_maxLineBytes) {
        const bool first = !m_discardingLine;
        m_buffer.clear();
        m_scanned = 0;
        m_discardingLine = true;
        if (first) {
            emitError(Error(u"The server wrote a line of more than "_s
                            + QString::number(m_maxLineBytes / (1024 * 1024))
                            + u" MiB to standard output without a line feed; the line was discarded."_s));
        }
    }
}

void HostStdioTransport::handleLine(QByteArrayView raw)
{
    QByteArrayView line = trimmedUtf8(raw);
    if (line.isEmpty())
        return;
    QByteArray repaired;
    if (!isValidUtf8(line)) {
        repaired = QString::fromUtf8(line).toUtf8();
        line = repaired;
    }
    auto message = parseJsonRpcMessage(std::string_view(line.data(), size_t(line.size())));
    if (!message) {
        emitError(message.error());
        return;
    }
    try {
        emitMessage(std::move(*message));
    } catch (const std::exception &error) {
        emitError(Error(QString::fromUtf8(error.what())));
    }
}

} // namespace Ostrakon::Core
