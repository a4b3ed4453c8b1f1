#pragma once

// A session registry over real child processes, for the session and client suites.

#include "core/session/sessionregistry.h"
#include "platform/httpclient.h"
#include "platform/processrunner.h"
#include "tests/testsupport.h"

using namespace Ostrakon;
using namespace Ostrakon::Core;

struct SessionFixture {
    Platform::ProcessRunner runner{Platform::PermissionTables::standard()};
    Platform::HttpClient http{Platform::PermissionTables::standard()};
    SessionRegistry registry;

    explicit SessionFixture(int timeoutMs = 60000) : registry({&runner, &http}, nullptr, timeoutMs) {}

    static ConnectionConfig stdio(const QString &command, const QString &args)
    {
        ConnectionConfig config;
        config.id = QStringLiteral("test");
        config.transport = QStringLiteral("stdio");
        config.stdio.command = command;
        config.stdio.args = args;
        return config;
    }

    // The scripted server with the given flags.
    static ConnectionConfig fixture(const QString &flags = {})
    {
        return stdio(QStringLiteral("node"),
                     u'"' + TestSupport::fixture(QStringLiteral("mcp-fixture.mjs")) + QStringLiteral("\" ") + flags);
    }

    static ConnectionConfig everything()
    {
        return stdio(QStringLiteral("node"),
                     QStringLiteral("\"" OSTRAKON_PEERS_DIR "/node_modules/@modelcontextprotocol/server-everything/dist/index.js\""));
    }

    Result<ConnectionSession *> open(const ConnectionConfig &config)
    {
        return TestSupport::await(registry.openSession(config));
    }

    Result<Json> send(const QString &id, const QString &method, std::optional<Json> params = std::nullopt)
    {
        return TestSupport::await(registry.sendRequest(id, method, std::move(params)));
    }

    static QStringList methods(const ConnectionSession *session)
    {
        QStringList list;
        for (const EventEntry &entry : session->notifications())
            list << entry.direction + u'/' + entry.method;
        return list;
    }
};
