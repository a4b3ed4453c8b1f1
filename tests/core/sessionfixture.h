/*
 * Bundles the process runner, HTTP client, URL opener and loopback listener with a session
 * registry that works through them. Static helpers build stdio configs for Node servers, and
 * open() and send() wait for the registry's asynchronous answers so that a test can read as
 * straight-line code.
 */
#pragma once

// A session registry over real child processes, for the session and client suites.

#include "core/session/sessionregistry.h"
#include "platform/httpclient.h"
#include "platform/loopbacklistener.h"
#include "platform/processrunner.h"
#include "platform/urlopener.h"
#include "tests/testsupport.h"

using namespace Ostrakon;
using namespace Ostrakon::Core;

// Failed comparisons of the connection enums print their stored names.
namespace QTest {
template<> inline char *toString(const RuntimeStatus &status)
{
    // Qt Test frees the returned text with delete[], and the temporary string dies with this
    // statement, so a heap copy is needed.
    return qstrdup(qPrintable(statusName(status)));
}
template<> inline char *toString(const Transport &transport)
{
    return qstrdup(qPrintable(transportName(transport)));
}
} // namespace QTest

struct SessionFixture {
    // The registry receives pointers to these four members. They are declared before it so that
    // they are built first and destroyed last.
    Platform::ProcessRunner runner {Platform::PermissionTables::standard()};
    Platform::HttpClient http {Platform::PermissionTables::standard()};
    // For OAuth sign-ins; the browser is whatever BROWSER names.
    Platform::LoopbackListener listener;
    Platform::UrlOpener opener {Platform::PermissionTables::standard()};
    SessionRegistry registry;

    explicit SessionFixture(int timeoutMs = 60000)
        : registry({&runner, &http, &opener, &listener}, nullptr, timeoutMs)
    { }

    static ConnectionConfig stdio(const QString &command, const QString &args)
    {
        ConnectionConfig config;
        // Configs built here share one id; a test that needs distinct ids has to set them.
        config.id = QStringLiteral("test");
        config.transport = Transport::Stdio;
        config.stdio.command = command;
        config.stdio.args = args;
        return config;
    }

    // The scripted server with the given flags.
    static ConnectionConfig fixture(const QString &flags = {})
    {
        // Arguments travel as one string, so the script path is quoted to keep a path with spaces
        // whole.
        return stdio(QStringLiteral("node"),
            u'"' + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")) + QStringLiteral("\" ")
                + flags);
    }

    static ConnectionConfig everything()
    {
        return stdio(QStringLiteral("node"),
            QStringLiteral(
                "\"" OSTRAKON_PEERS_DIR
                "/node_modules/@modelcontextprotocol/server-everything/dist/index.js\""));
    }

    Result<ConnectionSession *> open(const ConnectionConfig &config)
    {
        return TestSupport::await(registry.openSession(config));
    }

    Result<Json> send(
        const QString &id, const QString &method, std::optional<Json> params = std::nullopt)
    {
        return TestSupport::await(registry.sendRequest(id, method, std::move(params)));
    }

    static QStringList methods(const ConnectionSession *session)
    {
        QStringList list;
        for (const SharedEventEntry &shared : session->notifications()) {
            const EventEntry &entry = *shared;
            // Gives "direction/method" strings in the order of the session's list, which makes
            // order and direction comparable in one check.
            list << directionName(entry.direction) + u'/' + entry.method;
        }
        return list;
    }
};
