/*
 * Converts saved connections to and from JSON, with their credentials either inline or apart. For
 * the separate form, configToJson without credentials leaves a record that still names the
 * environment variables and headers, and credentialsOf collects the values from the same config.
 * On the way back configFromJson reads the record first and mergeCredentials then fills the values
 * in; withPlainCredentials does the same join on the JSON itself. Reading is lenient: apart from a
 * missing id or a malformed "stdio" or "http", bad fields fall back to defaults or count as
 * absent.
 */
#include "connectionconfigjson.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// Without values the names stay, each with an empty string, which mergeCredentials later fills.
// Object keys are unique, so of a repeated name the last entry wins: A=1, A=2 becomes {"A": "2"}.
Json keyValues(const KeyValueList &list, bool withValues)
{
    Json object = Json::object();
    for (const auto &[key, value] : list)
        object[toStdString(key)] = withValues ? toStdString(value) : std::string();
    return object;
}

// Anything but an object gives an empty list. The entries follow the object's iteration order.
KeyValueList keyValuesFrom(const Json &object)
{
    KeyValueList list;
    if (!object.is_object())
        return list;
    for (const auto &[key, value] : object.items())
        list.append({QString::fromStdString(key), jsonToQString(value)});
    return list;
}

// A member of another type counts as absent, so a number or null under `name` never reaches the
// config as text.
std::optional<QString> optionalString(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return jsonToQString(*it);
}

Json authorizationToJson(const StoredAuthorization &oauth)
{
    Json json = Json::object();
    if (oauth.clientInformation)
        json["clientInformation"] = *oauth.clientInformation;
    if (oauth.tokens)
        json["tokens"] = *oauth.tokens;
    return json;
}

// A null member reads as absent, matching authorizationToJson, which leaves absent ones out.
StoredAuthorization authorizationFrom(const Json &json)
{
    StoredAuthorization oauth;
    if (const auto it = json.find("clientInformation"); it != json.end() && !it->is_null())
        oauth.clientInformation = *it;
    if (const auto it = json.find("tokens"); it != json.end() && !it->is_null())
        oauth.tokens = *it;
    return oauth;
}

} // namespace

// `withCredentials` governs four things: the bearer token and the OAuth state are left out without
// it, while environment and header values are blanked. They are the same four that credentialsOf
// collects, so a new secret field has to be handled in both, and in mergeCredentials and
// withPlainCredentials too.
Json configToJson(const ConnectionConfig &config, bool withCredentials)
{
    Json stdio
        = {{"command", toStdString(config.stdio.command)}, {"args", toStdString(config.stdio.args)},
            {"env", keyValues(config.stdio.env, withCredentials)}};
    if (config.stdio.cwd)
        stdio["cwd"] = toStdString(*config.stdio.cwd);

    // Header values often carry API keys: like environment values they are credentials.
    Json http = {{"url", toStdString(config.http.url)},
        {"headers", keyValues(config.http.headers, withCredentials)}};
    if (config.http.authMode)
        http["authMode"] = toStdString(authModeName(*config.http.authMode));
    if (withCredentials && config.http.bearerToken)
        http["bearerToken"] = toStdString(*config.http.bearerToken);
    if (config.http.scope)
        http["scope"] = toStdString(*config.http.scope);
    if (config.http.forceConsent)
        http["forceConsent"] = *config.http.forceConsent;
    if (withCredentials && config.http.oauth)
        http["oauth"] = authorizationToJson(*config.http.oauth);

    // Both settings parts are written whichever transport is chosen, so those of the unused one
    // survive a save and load.
    Json json = {{"id", toStdString(config.id)}, {"name", toStdString(config.name)},
        {"transport", toStdString(transportName(config.transport))}, {"stdio", std::move(stdio)},
        {"http", std::move(http)}};
    if (config.protocol)
        json["protocol"] = toStdString(*config.protocol);
    if (config.requestTimeout)
        json["requestTimeout"] = *config.requestTimeout;
    // Within "info" an unknown server, capabilities or instructions are written as null, whereas a
    // missing protocol version gets no key. A config without info gets no "info" at all, which
    // keeps "never recorded" apart from "recorded but empty".
    if (config.info) {
        const ConnectionInfo &info = *config.info;
        json["info"] = {{"serverInfo", info.serverInfo ? info.serverInfo->toJson() : Json()},
            {"capabilities", info.capabilities},
            {"instructions", info.instructions ? Json(toStdString(*info.instructions)) : Json()},
            {"testedAt", info.testedAt}};
        if (info.protocolVersion)
            json["info"]["protocolVersion"] = toStdString(*info.protocolVersion);
    }
    return json;
}

// Fails only when the id is missing or not a string, or when "stdio" or "http" has the wrong type.
// Other unusable values are dropped one by one: a requestTimeout of 0, 2.5 or 86401 leaves the
// field empty, so the default of 60 seconds holds.
Result<ConnectionConfig> configFromJson(const Json &json)
{
    const Json *id = jsonMember(json, "id");
    if (!id || !id->is_string())
        return unexpected(Error(u"a saved connection without an id"_s));
    // Checked before any settings are read, so a malformed part rejects the record instead of
    // passing as a connection with blank settings.
    for (const char *part : {"stdio", "http"}) {
        const Json *member = jsonMember(json, part);
        if (member && !member->is_object())
            return unexpected(Error(u"a saved connection whose \""_s + QLatin1StringView(part)
                + u"\" is not an object"_s));
    }
    ConnectionConfig config;
    config.id = jsonToQString(*id);
    config.name = optionalString(json, "name").value_or(QString());
    // A transport this version does not know reads as the default, like a missing one.
    config.transport = transportFromString(optionalString(json, "transport").value_or(QString()))
                           .value_or(Transport::Stdio);

    // A revision this version does not know reads as automatic, like a missing one.
    if (const auto protocol = optionalString(json, "protocol");
        protocol && (*protocol == u"2026-07-28" || *protocol == u"2025-11-25"))
        config.protocol = protocol;
    // A time-out that is not a whole number of seconds within bounds reads as the default.
    if (const Json *timeout = jsonMember(json, "requestTimeout"); timeout
        && timeout->is_number_integer() && timeout->get<qint64>() >= 1
        && timeout->get<qint64>() <= ConnectionConfig::kMaxRequestTimeout)
        config.requestTimeout = int(timeout->get<qint64>());

    const Json &stdio = jsonObjectMember(json, "stdio");
    config.stdio.command = optionalString(stdio, "command").value_or(QString());
    config.stdio.args = optionalString(stdio, "args").value_or(QString());
    config.stdio.env = keyValuesFrom(jsonObjectMember(stdio, "env"));
    config.stdio.cwd = optionalString(stdio, "cwd");

    const Json &http = jsonObjectMember(json, "http");
    config.http.url = optionalString(http, "url").value_or(QString());
    config.http.headers = keyValuesFrom(jsonObjectMember(http, "headers"));
    // An unknown mode gives an empty optional here, which reads as none; the rest of the HTTP
    // settings still load.
    if (const auto mode = optionalString(http, "authMode"))
        config.http.authMode = authModeFromString(*mode);
    config.http.bearerToken = optionalString(http, "bearerToken");
    config.http.scope = optionalString(http, "scope");
    if (const auto it = http.find("forceConsent"); it != http.end() && it->is_boolean())
        config.http.forceConsent = it->get<bool>();
    if (const auto it = http.find("oauth"); it != http.end() && it->is_object())
        config.http.oauth = authorizationFrom(*it);

    // Info that is not an object is ignored, and the connection loads without it.
    if (const auto it = json.find("info"); it != json.end() && it->is_object()) {
        ConnectionInfo info;
        if (const auto server = it->find("serverInfo"); server != it->end() && server->is_object())
            info.serverInfo = ServerIdentity::fromJson(*server);
        // Taken over unchanged whatever its type; without the member the value stays null, meaning
        // unknown.
        if (const Json *capabilities = jsonMember(*it, "capabilities"))
            info.capabilities = *capabilities;
        info.instructions = optionalString(*it, "instructions");
        // A time that cannot be read as an integer becomes 0, the field's default.
        if (const Json *tested = jsonMember(*it, "testedAt"))
            info.testedAt = jsonInt64(*tested).value_or(0);
        info.protocolVersion = optionalString(*it, "protocolVersion");
        config.info = std::move(info);
    }
    return config;
}

// Returns null, not an empty object, when there is nothing to keep; mergeCredentials and
// withPlainCredentials then return early. A bearer token that is set but empty still counts as
// present.
Json credentialsOf(const ConnectionConfig &config)
{
    Json credentials = Json::object();
    if (config.http.bearerToken)
        credentials["bearerToken"] = toStdString(*config.http.bearerToken);
    if (config.http.oauth)
        credentials["oauth"] = authorizationToJson(*config.http.oauth);
    // One non-empty value is enough to store the whole list, blank entries included: A="" with
    // B="x" stores both, while A="" alone stores no "env".
    bool anyEnv = false;
    for (const auto &[key, value] : config.stdio.env)
        anyEnv = anyEnv || !value.isEmpty();
    if (anyEnv)
        credentials["env"] = keyValues(config.stdio.env, true);
    bool anyHeader = false;
    for (const auto &[name, value] : config.http.headers)
        anyHeader = anyHeader || !value.isEmpty();
    if (anyHeader)
        credentials["headers"] = keyValues(config.http.headers, true);
    return credentials.empty() ? Json() : credentials;
}

// Changes `config` in place, and what the credentials don't mention stays as it was. The OAuth
// state is replaced as a whole, so a stored one without tokens also clears tokens the config held.
void mergeCredentials(ConnectionConfig &config, const Json &credentials)
{
    if (!credentials.is_object())
        return;
    if (const auto token = optionalString(credentials, "bearerToken"))
        config.http.bearerToken = token;
    if (const auto it = credentials.find("oauth"); it != credentials.end() && it->is_object())
        config.http.oauth = authorizationFrom(*it);
    // Values fill the names the document kept; names only the credential store knows are added.
    const auto fill = [](KeyValueList &list, const Json &values) {
        // With A and B both blank, the values {"B": "x", "C": "y"} give A="", B="x", C="y". The
        // inner loop runs on after a match, so every entry with a repeated name gets the value.
        for (const auto &[key, value] : values.items()) {
            const QString name = QString::fromStdString(key);
            bool found = false;
            for (auto &entry : list) {
                if (entry.first == name) {
                    entry.second = jsonToQString(value);
                    found = true;
                }
            }
            if (!found)
                list.append({name, jsonToQString(value)});
        }
    };
    fill(config.stdio.env, jsonObjectMember(credentials, "env"));
    fill(config.http.headers, jsonObjectMember(credentials, "headers"));
}

// Takes the record by value, so the caller's copy is untouched. The members written into must be
// objects, null or absent, because indexing any other type by key throws.
Json withPlainCredentials(Json record, const Json &credentials)
{
    if (!record.is_object() || !credentials.is_object())
        return record;
    // Indexing adds a missing "http" as null, and the first assignment into it turns it into an
    // object.
    Json &http = record["http"];
    if (const Json *token = jsonMember(credentials, "bearerToken"))
        http["bearerToken"] = *token;
    if (const Json *oauth = jsonMember(credentials, "oauth"))
        http["oauth"] = *oauth;
    for (const auto &[key, value] : jsonObjectMember(credentials, "headers").items())
        http["headers"][key] = value;
    for (const auto &[key, value] : jsonObjectMember(credentials, "env").items())
        record["stdio"]["env"][key] = value;
    return record;
}

// Absent values are written as null, so a reader finds the same six keys in each state, unlike in
// configToJson, which omits many absent fields. The server's output and end, the protocol versions
// and the signing-in flag are not passed on.
Json runtimeToJson(const ConnectionRuntime &runtime)
{
    return {
        {"connectionId", runtime.connectionId ? Json(toStdString(*runtime.connectionId)) : Json()},
        {"status", toStdString(statusName(runtime.status))},
        {"error", runtime.error ? Json(toStdString(*runtime.error)) : Json()},
        {"serverInfo", runtime.serverInfo ? runtime.serverInfo->toJson() : Json()},
        {"capabilities", runtime.capabilities},
        {"instructions", runtime.instructions ? Json(toStdString(*runtime.instructions)) : Json()}};
}

} // namespace Ostrakon::Core
