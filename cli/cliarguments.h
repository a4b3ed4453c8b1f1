#pragma once

#include "core/json.h"
#include "core/store/connectionconfig.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace Ostrakon::Cli {

struct CliRequest {
    QString method;
    std::optional<Core::Json> params;
};

// What the command line asked for.
struct CliArguments {
    bool help = false;
    bool listConnections = false;
    QString importFile; // a server list of another host, to print (or with `write`, save)
    bool write = false;
    bool exportServers = false; // print the saved connections as a server list
    QString connection; // a saved connection's name or id
    QString stdioLine;
    QString url;
    Core::Transport transport = Core::Transport::StreamableHttp;
    Core::KeyValueList headers;
    QString bearerEnv; // the name of the environment variable holding the bearer token
    std::optional<QString> protocol; // "2026-07-28" or "2025-11-25"; absent: automatic
    bool oauth = false;
    QString scope;
    int authTimeoutMs = 300000; // how long the browser may take to come back
    Core::KeyValueList env;
    QString cwd;
    QList<CliRequest> requests;
    bool pretty = false;
    bool version = false;
    QString eventsFile;
    // --timeout; without it a saved connection's own time-out, else 60 seconds.
    std::optional<int> timeoutMs;
    int waitMs = 0;

    // The arguments, or the usage problem to report.
    static std::variant<CliArguments, QString> parse(const QStringList &arguments);
    static QString helpText();

    // The saved-connection form of the --stdio line.
    Core::ConnectionConfig config() const;
};

} // namespace Ostrakon::Cli
