/*
 * Converts between JSON server lists and ConnectionConfig values, in both directions. Reading
 * strips the text to plain JSON, finds the server object and maps its entries one by one, so that
 * a bad entry is skipped with its reason while the others still load. Writing builds the same
 * shape back, with placeholders where secrets stood. Both directions keep names distinct by adding
 * a number, and both depend on splitCommandArgs() for turning the single argument line into a
 * list. The functions share no state beyond constant patterns.
 */
#include "serverlistfile.h"

#include "core/jsonparser.h"
#include "core/transports/splitcommandargs.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// An argument as the argument line carries it (see splitCommandArgs: a token that starts with
// a quote runs to the same quote, without escapes): plain when it can be, else in the quotes
// it does not hold; nothing when it holds blanks and both kinds of quote.
std::optional<QString> quoted(const QString &argument)
{
    static const QRegularExpression blank(u"\\s"_s);
    const bool startsQuoted = argument.startsWith(u'"') || argument.startsWith(u'\'');
    // An empty argument needs quotes or it would vanish from the line. A quote inside a token is
    // harmless, so a"b stays plain, while a b becomes "a b" and say "hi" becomes 'say "hi"'.
    if (!argument.isEmpty() && !startsQuoted && !argument.contains(blank))
        return argument;
    if (!argument.contains(u'"'))
        return u'"' + argument + u'"';
    if (!argument.contains(u'\''))
        return u'\'' + argument + u'\'';
    return std::nullopt;
}

// A missing or null member counts as an empty list. One value that is not a string fails the whole
// map, and with it the entry, rather than dropping that value silently.
Result<KeyValueList> stringMap(const Json &entry, const char *name)
{
    KeyValueList list;
    const Json *map = jsonMember(entry, name);
    if (!map || map->is_null())
        return list;
    if (!map->is_object())
        return unexpected(Error(u"\""_s + QLatin1StringView(name) + u"\" is not an object"_s));
    for (const auto &[key, value] : map->items()) {
        if (!value.is_string())
            return unexpected(Error(u"the value of "_s + QLatin1StringView(name) + u" \""_s
                + QString::fromStdString(key) + u"\" is not a string"_s));
        list.append({QString::fromStdString(key), jsonToQString(value)});
    }
    return list;
}

// The config of one entry, or why there is none.
Result<ConnectionConfig> configOf(const Json &entry)
{
    if (!entry.is_object())
        return unexpected(Error(u"the entry is not an object"_s));
    ConnectionConfig config;
    QString type = jsonStringMember(entry, "type");
    if (type.isEmpty())
        type = jsonStringMember(entry, "transport");
    const QString command = jsonStringMember(entry, "command");
    const QString url = jsonStringMember(entry, "url");
    // Without a stated type the members decide, and command is tested first: an entry with both a
    // command and a url becomes stdio.
    if (type.isEmpty())
        type = !command.isEmpty() ? u"stdio"_s : !url.isEmpty() ? u"http"_s : QString();
    if (type == u"stdio") {
        if (command.isEmpty())
            return unexpected(Error(u"it has no command"_s));
        config.transport = Transport::Stdio;
        config.stdio.command = command;
        if (const Json *args = jsonMember(entry, "args"); args && !args->is_null()) {
            if (!args->is_array())
                return unexpected(Error(u"\"args\" is not a list"_s));
            QStringList original;
            QStringList typed;
            for (const Json &argument : *args) {
                if (!argument.is_string() && !argument.is_number())
                    return unexpected(Error(u"an argument is neither text nor a number"_s));
                // Numbers are accepted and take their JSON spelling, so 8080 becomes the text
                // "8080". The unquoted form is kept in original for the comparison after the loop.
                original << (argument.is_string() ? jsonToQString(argument)
                                                  : QString::fromStdString(argument.dump()));
                const auto typedArgument = quoted(original.last());
                if (!typedArgument)
                    return unexpected(Error(
                        u"an argument holds blanks and both kinds of quote, which an argument line cannot carry"_s));
                typed << *typedArgument;
            }
            config.stdio.args = typed.join(u' ');
            // Nothing is imported that would start with other arguments than the file names.
            if (splitCommandArgs(config.stdio.args) != original)
                return unexpected(Error(
                    u"its arguments cannot be written as one argument line without changing them"_s));
        }
        auto env = stringMap(entry, "env");
        if (!env)
            return unexpected(std::move(env).error());
        config.stdio.env = std::move(*env);
        if (const QString cwd = jsonStringMember(entry, "cwd"); !cwd.isEmpty())
            config.stdio.cwd = cwd;
        // The half of the config that this transport does not use gets the defaults, so it is
        // filled in if the transport is changed later.
        config.http = defaultHttpSettings();
        return config;
    }
    if (type == u"http" || type == u"streamable-http" || type == u"streamableHttp"
        || type == u"sse") {
        if (url.isEmpty())
            return unexpected(Error(u"it has no url"_s));
        config.transport = type == u"sse" ? Transport::Sse : Transport::StreamableHttp;
        config.http.url = url;
        // A token in the file arrives as an ordinary header and stays one; it is not turned into a
        // bearer setting.
        config.http.authMode = AuthMode::None;
        auto headers = stringMap(entry, "headers");
        if (!headers)
            return unexpected(std::move(headers).error());
        config.http.headers = std::move(*headers);
        config.stdio = defaultStdioSettings();
        return config;
    }
    if (type.isEmpty())
        return unexpected(Error(u"it has neither a command nor a url"_s));
    return unexpected(
        Error(u"its type \""_s + type + u"\" is not stdio, http, streamable-http or sse"_s));
}

QString placeholderName(const QString &name)
{
    // The text is uppercased first, so lower-case letters survive the pattern. A whole run of
    // other characters becomes one underscore: "x-api--key" gives X_API_KEY.
    static const QRegularExpression other(u"[^A-Z0-9]+"_s);
    return name.toUpper().replace(other, u"_"_s);
}

} // namespace

QByteArray ServerListFile::stripJsonc(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    // Holds the index of the last comma while only blanks and comments have followed it, and -1
    // otherwise. Comments leave it alone, so a comma before a comment can still prove to be
    // trailing.
    qsizetype lastValue = -1; // where in `out` a comma might be trailing
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A string, copied whole with its escapes.
            out += c;
            for (++i; i < text.size(); ++i) {
                out += text[i];
                // A backslash is copied together with the character after it, so an escaped quote
                // does not end the string and // inside a string is not taken for a comment.
                if (text[i] == '\\' && i + 1 < text.size())
                    out += text[++i];
                else if (text[i] == '"')
                    break;
            }
            lastValue = -1;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            // The skip stopped on the line feed, which the outer loop then steps over, so it is
            // put back here.
            out += '\n';
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i += 2;
            while (i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'))
                ++i;
            ++i;
            out += ' ';
            continue;
        }
        if (c == ',') {
            lastValue = out.size();
            out += c;
            continue;
        }
        if ((c == '}' || c == ']') && lastValue >= 0) {
            out[lastValue] = ' '; // a trailing comma
            lastValue = -1;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            lastValue = -1;
        }
        out += c;
    }
    return out;
}

bool ServerListFile::isSecretHeader(const QString &name)
{
    // Apart from AUTHORIZATION, which must match whole, the words are looked for anywhere in the
    // name, in any letter case: X-Api-Key matches through KEY.
    const QString upper = name.toUpper();
    return upper == u"AUTHORIZATION" || upper.contains(u"TOKEN") || upper.contains(u"SECRET")
        || upper.contains(u"KEY") || upper.contains(u"PASSWORD");
}

Result<ServerListFile::Import> ServerListFile::read(QByteArrayView text, const QStringList &taken)
{
    const QByteArray plain = stripJsonc(text);
    auto document = JsonParser::parse(std::string_view(plain.constData(), size_t(plain.size())));
    if (!document)
        return unexpected(
            Error(u"The file is not JSON (with comments): "_s + document.error().message));
    const Json *servers = jsonMember(*document, "mcpServers");
    // "servers" is tried only when "mcpServers" is absent; an "mcpServers" that is not an object
    // fails the read.
    if (!servers)
        servers = jsonMember(*document, "servers");
    if (!servers || !servers->is_object())
        return unexpected(Error(
            u"The file holds no server list: it needs an \"mcpServers\" or \"servers\" object."_s));
    Import result;
    QSet<QString> names(taken.begin(), taken.end());
    for (const auto &[key, entry] : servers->items()) {
        const QString name = QString::fromStdString(key);
        auto config = configOf(entry);
        if (!config) {
            result.skipped.append({name, config.error().message});
            continue;
        }
        QString unique = name.trimmed().isEmpty() ? u"Imported server"_s : name;
        // With "git" taken, the key "git" becomes "git (2)", or "git (3)" if that is taken too.
        // Inserting the result makes later entries of the same file avoid it as well.
        for (int n = 2; names.contains(unique); ++n)
            unique = name + u" ("_s + QString::number(n) + u")"_s;
        names.insert(unique);
        config->name = unique;
        result.configs.append(std::move(*config));
    }
    return result;
}

ServerListFile::Export ServerListFile::write(const QList<ConnectionConfig> &configs)
{
    Export result;
    Json servers = Json::object();
    for (const ConnectionConfig &config : configs) {
        Json entry = Json::object();
        if (config.transport == Transport::Stdio) {
            entry["command"] = toStdString(config.stdio.command);
            Json args = Json::array();
            // The line is split into separate array elements, the form configOf() reads, so quotes
            // that only grouped words are not exported.
            for (const QString &argument : splitCommandArgs(config.stdio.args))
                args.push_back(toStdString(argument));
            entry["args"] = std::move(args);
            if (!config.stdio.env.isEmpty()) {
                Json env = Json::object();
                for (const auto &[key, value] : config.stdio.env) {
                    // Every environment value is replaced, whatever its key, because no test here
                    // tells secret ones from others. The key itself stays readable.
                    env[toStdString(key)] = toStdString(u"${"_s + placeholderName(key) + u"}"_s);
                    result.placeholders << config.name + u": "_s + key;
                }
                entry["env"] = std::move(env);
            }
            if (config.stdio.cwd)
                entry["cwd"] = toStdString(*config.stdio.cwd);
        } else {
            // Only HTTP entries state a type; a stdio entry is recognized by its command when read
            // back.
            entry["type"] = config.transport == Transport::Sse ? "sse" : "http";
            entry["url"] = toStdString(config.http.url);
            Json headers = Json::object();
            for (const auto &[key, value] : config.http.headers) {
                if (isSecretHeader(key)) {
                    headers[toStdString(key)]
                        = toStdString(u"${"_s + placeholderName(key) + u"}"_s);
                    result.placeholders << config.name + u": "_s + key;
                } else {
                    headers[toStdString(key)] = toStdString(value);
                }
            }
            if (config.http.authMode == AuthMode::Bearer) {
                // Set after the configured headers, so it replaces one spelled exactly
                // "Authorization". The scheme stays outside the placeholder, which stands for the
                // token alone.
                headers["Authorization"] = "Bearer ${AUTHORIZATION}";
                result.placeholders << config.name + u": Authorization"_s;
            }
            if (!headers.empty())
                entry["headers"] = std::move(headers);
        }
        std::string key = toStdString(config.name.isEmpty() ? config.id : config.name);
        // JSON keys must be unique, and assigning to a used one would overwrite the earlier
        // server: two configs named "git" are written as "git" and "git (2)".
        for (int n = 2; servers.contains(key); ++n)
            key = toStdString(config.name) + " (" + std::to_string(n) + ")";
        servers[key] = std::move(entry);
    }
    result.document = {{"mcpServers", std::move(servers)}};
    return result;
}

} // namespace Ostrakon::Core
