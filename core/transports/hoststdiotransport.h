#pragma once

#include "core/mcp/mcptransport.h"
#include "platform/processrunner.h"

#include <QByteArray>
#include <QPointer>
#include <QStringDecoder>

#include <functional>
#include <optional>

namespace Ostrakon::Core {

// MCP over a child process's standard input and output: one JSON-RPC message per line.
class HostStdioTransport : public McpTransport
{
    Q_OBJECT
public:
    // A server that never ends its line would otherwise make the buffer grow without bound.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024 * 1024;

    struct Options {
        QString command;
        QStringList args;
        QList<QPair<QString, QString>> env;
        QString cwd;
    };

    HostStdioTransport(Platform::ProcessRunner *runner, Options options, QObject *parent = nullptr,
        qsizetype maxLineBytes = kMaxLineBytes);
    ~HostStdioTransport() override;

    QCoro::Task<Result<>> start() override;
    QCoro::Task<Result<>> send(Json message) override;
    QCoro::Task<> close() override;
    // Takes a chunk of the server's standard output, cut anywhere, as the process delivers it.
    void handleStdout(const QByteArray &chunk);
    QString endReason() const override { return m_endReason; }

    std::optional<qint64> pid() const { return m_child; }

    static QString alreadyStartedText();
    static QString notStartedText();

private:
    void handleEvent(const Platform::ProcessEvent &event);
    void reportOverlongLine(QByteArrayView start);
    // The message of one line, or nothing (a blank line, or an error that was reported).
    std::optional<Json> parseLine(QByteArrayView line);
    void deliver(Json message);
    static constexpr qsizetype kCompactLineBytes = 1024 * 1024;

    QPointer<Platform::ProcessRunner> m_runner;
    Options m_options;
    qsizetype m_maxLineBytes;
    std::optional<qint64> m_child;
    bool m_started = false;
    QByteArray m_buffer; // standard output not yet ended by a line feed
    qsizetype m_scanned = 0; // bytes of m_buffer already known to hold no line feed
    bool m_discardingLine = false;
    QString m_endReason;
    QStringDecoder m_stderrDecoder {QStringDecoder::Utf8};
};

} // namespace Ostrakon::Core
