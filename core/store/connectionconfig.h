#pragma once

#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace Ostrakon::Core {

using KeyValueList = QList<QPair<QString, QString>>;

struct ServerIdentity {
    QString name;
    QString version;
    std::optional<QString> title;

    static ServerIdentity fromJson(const Json &implementation);
    Json toJson() const;
    bool operator==(const ServerIdentity &) const = default;
};

struct StdioSettings {
    QString command;
    QString args; // the argument line as typed; split when a connection opens
    KeyValueList env;
    std::optional<QString> cwd;
};

struct StoredAuthorization {
    std::optional<Json> clientInformation;
    std::optional<Json> tokens;
};

struct HttpSettings {
    QString url;
    KeyValueList headers;
    std::optional<QString> authMode; // "none", "bearer" or "oauth"; absent reads as "none"
    std::optional<QString> bearerToken;
    std::optional<QString> scope;
    std::optional<bool> forceConsent;
    std::optional<StoredAuthorization> oauth;
};

struct ConnectionInfo {
    std::optional<ServerIdentity> serverInfo;
    Json capabilities; // null when unknown
    std::optional<QString> instructions;
    qint64 testedAt = 0;
};

// One saved connection.
struct ConnectionConfig {
    QString id;
    QString name;
    QString transport; // "stdio", "sse" or "streamable-http"
    StdioSettings stdio;
    HttpSettings http;
    std::optional<ConnectionInfo> info;
};

} // namespace Ostrakon::Core
