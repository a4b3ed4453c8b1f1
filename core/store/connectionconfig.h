#pragma once

#include "core/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace Ostrakon::Core {

using KeyValueList = QList<QPair<QString, QString>>;

// How a connection reaches its server. Stored as "stdio", "sse" or "streamable-http".
enum class Transport { Stdio, Sse, StreamableHttp };
// How an HTTP connection authenticates. Stored as "none", "bearer" or "oauth".
enum class AuthMode { None, Bearer, OAuth };
// Where a saved connection's live state stands. Shown as "disconnected", "connecting",
// "authorizing", "connected" or "error".
enum class RuntimeStatus { Disconnected, Connecting, Authorizing, Connected, Error };

QString transportName(Transport transport);
QString authModeName(AuthMode mode);
QString statusName(RuntimeStatus status);
std::optional<Transport> transportFromString(QStringView text);
std::optional<AuthMode> authModeFromString(QStringView text);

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
    bool operator==(const StoredAuthorization &) const = default;
};

struct HttpSettings {
    QString url;
    KeyValueList headers;
    std::optional<AuthMode> authMode; // absent reads as none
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
    // The protocol version the server last spoke, so that the next connect speaks it at once.
    std::optional<QString> protocolVersion;
};

bool operator==(const StdioSettings &a, const StdioSettings &b);
bool operator==(const HttpSettings &a, const HttpSettings &b);

// One saved connection.
struct ConnectionConfig {
    QString id;
    QString name;
    Transport transport = Transport::Stdio;
    StdioSettings stdio;
    HttpSettings http;
    // The protocol revision to speak: "2026-07-28", "2025-11-25", or absent for automatic.
    std::optional<QString> protocol;
    // Seconds each request may take (progress gives it that time again); absent means 60.
    std::optional<int> requestTimeout;
    std::optional<ConnectionInfo> info;

    static constexpr int kDefaultRequestTimeout = 60;
    static constexpr int kMaxRequestTimeout = 86400; // a day
};

// Top-level fields to replace in a config; absent ones stay. `info` holds the new value,
// which may itself be "no info".
struct ConfigPatch {
    std::optional<QString> name;
    std::optional<Transport> transport;
    std::optional<StdioSettings> stdio;
    std::optional<HttpSettings> http;
    std::optional<std::optional<QString>> protocol; // the new value, which may be "automatic"
    std::optional<std::optional<int>> requestTimeout; // the new value, which may be the default
    std::optional<std::optional<ConnectionInfo>> info;
};

// The live state of one saved connection, in memory only.
struct ConnectionRuntime {
    std::optional<QString> connectionId;
    RuntimeStatus status = RuntimeStatus::Disconnected;
    std::optional<QString> error;
    // Of a local server whose connect failed: its last stderr lines and how it ended.
    QStringList serverOutput;
    QString serverEnd;
    std::optional<ServerIdentity> serverInfo;
    Json capabilities; // null when unknown
    std::optional<QString> instructions;
    QString protocolVersion; // in use, once connected
    QStringList supportedVersions; // what a server of the stateless revision speaks
    // Connected, and waiting for the user to sign in again in the browser (a wider scope).
    bool signingIn = false;
};

inline const ConnectionRuntime EMPTY_RUNTIME {};

StdioSettings defaultStdioSettings();
HttpSettings defaultHttpSettings();

} // namespace Ostrakon::Core
