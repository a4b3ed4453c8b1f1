#include "clirunner.h"

#include "core/session/sessionregistry.h"
#include "core/store/connectionconfigjson.h"
#include "core/store/connectionstore.h"
#include "core/store/credentialstore.h"
#include "core/store/localstorage.h"
#include "host/services/detachedtask.h"

#include <QFile>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace Ostrakon::Cli {

namespace {

void printLine(FILE *stream, const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

CliRunner::CliRunner(CliArguments arguments)
    : m_arguments(std::move(arguments)), m_registry(&m_processRunner, &m_httpClient, nullptr, m_arguments.timeoutMs)
{
}

void CliRunner::closeEverything()
{
    for (const QString &id : m_registry.connectionIds())
        Host::runDetached(m_registry.closeConnection(id), u"closing a connection"_s);
    m_processRunner.killAll(); // also a server whose handshake has not finished
}

QCoro::Task<int> CliRunner::run()
{
    Core::SessionRegistry &registry = m_registry;

    QFile events;
    if (!m_arguments.eventsFile.isEmpty()) {
        events.setFileName(m_arguments.eventsFile);
        if (!events.open(QIODevice::WriteOnly | QIODevice::Append)) {
            printLine(stderr, (u"ostrakon-cli: cannot write the events file "_s + m_arguments.eventsFile
                               + u": "_s + events.errorString())
                                  .toUtf8());
            co_return BadUsage;
        }
    }

    Core::ConnectionConfig config = m_arguments.config();
    if (m_arguments.listConnections || !m_arguments.connection.isEmpty()) {
        // The saved connections, read only: the CLI never rewrites them.
        Core::LocalStorage storage(Core::LocalStorage::defaultDirectory());
        Core::CredentialStore credentials;
        Core::ConnectionStore store(&registry, &storage, &credentials, true);
        co_await store.load();
        if (m_arguments.listConnections) {
            Core::Json list = Core::Json::array();
            for (const auto &saved : store.configs())
                list.push_back(Core::configToJson(*saved, false));
            printLine(stdout, QByteArray::fromStdString(m_arguments.pretty ? list.dump(2) : Core::toJsonText(list)));
            co_return Ok;
        }
        QList<Core::ConnectionStore::ConfigPtr> matches;
        for (const auto &saved : store.configs()) {
            if (saved->id == m_arguments.connection)
                matches = {saved};
        }
        if (matches.isEmpty()) {
            for (const auto &saved : store.configs()) {
                if (saved->name == m_arguments.connection)
                    matches.append(saved);
            }
        }
        if (matches.size() != 1) {
            printLine(stderr, (u"ostrakon-cli: "_s
                               + (matches.isEmpty() ? u"no saved connection has the name or id \u201C"_s + m_arguments.connection
                                                          + u"\u201D. Run 'ostrakon-cli --list-connections' to see them."_s
                                                    : u"several saved connections are named \u201C"_s + m_arguments.connection
                                                          + u"\u201D; give its id instead (see --list-connections)."_s))
                                  .toUtf8());
            co_return BadUsage;
        }
        config = *matches.first();
    }

    auto connected = co_await registry.openConnection(config);
    if (!connected) {
        printLine(stderr, connected.error().message.toUtf8());
        co_return ConnectFailed;
    }
    const QString connectionId = connected->connectionId;
    if (events.isOpen()) {
        registry.subscribeSessionEvents(connectionId, [&events](const Core::EventEntry &entry) {
            events.write(Core::toJsonBytes(entry.toJson()) + '\n');
            events.flush();
        });
    }

    int status = Ok;
    for (const CliRequest &request : std::as_const(m_arguments.requests)) {
        auto result = co_await registry.sendRequest(connectionId, request.method, request.params);
        if (!result) {
            printLine(stderr, result.error().message.toUtf8());
            status = RequestFailed;
            break;
        }
        const std::string text = m_arguments.pretty
            ? result->dump(2, ' ', false, Core::Json::error_handler_t::replace)
            : Core::toJsonText(*result);
        printLine(stdout, QByteArray::fromStdString(text));
        if (request.method == u"tools/call" && result->value("isError", false))
            status = ToolError;
    }

    if (m_arguments.waitMs > 0 && status != RequestFailed) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(m_arguments.waitMs);
        co_await qCoro(timer).waitForTimeout();
    }
    co_await registry.closeConnection(connectionId);
    co_return status;
}

} // namespace Ostrakon::Cli
