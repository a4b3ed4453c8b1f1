/*
 * Turns the words of a command line into a CliArguments value, or into the message that tells the
 * user what is wrong with it, and then turns that value into connection settings. Parsing is one
 * pass from left to right: a word is an option, a method or the parameters of the method just
 * before it, and options with a value use up the next word as well. Rules that involve several
 * options are checked after the pass, because options may come in any order. config() repeats none
 * of these checks, so it relies on a value that parse() has accepted. Nothing here connects or
 * opens a file; the environment is read only for --bearer-env.
 */
#include "cliarguments.h"

#include "core/jsonparser.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Ostrakon::Cli {

namespace {

// The words parse() accepts as a METHOD, compared exactly and with case, so a misspelt method is
// reported before any server is started. helpText() repeats this list by hand, and a method added
// here has to be added there too.
const QStringList &dispatchMethods()
{
    static const QStringList methods = {
        u"tools/list"_s,
        u"tools/call"_s,
        u"resources/list"_s,
        u"resources/templates/list"_s,
        u"resources/read"_s,
        u"resources/subscribe"_s,
        u"resources/unsubscribe"_s,
        u"prompts/list"_s,
        u"prompts/get"_s,
        u"completion/complete"_s,
        u"logging/setLevel"_s,
        u"ping"_s,
        u"server/discover"_s,
    };
    return methods;
}

// Gives no value for text that is not wholly a number ("5s", "1.5", ""), for a negative number and
// for one that does not fit an int, such as 3000000000. Zero passes, because --wait 0 is valid;
// parse() refuses it for the two time-outs.
std::optional<int> milliseconds(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString CliArguments::helpText()
{
    // The raw string ends at the first closing parenthesis followed directly by a double quote, so
    // the text itself must not contain that pair. The defaults it quotes are plain text and must
    // be kept in step with the code, for example 300000 with authTimeoutMs.
    return uR"(Usage: ostrakon-cli [options] METHOD [PARAMS_JSON] [METHOD [PARAMS_JSON] ...]

Connects to one MCP server, sends the requests in order over that one connection (each after
the previous one has ended), prints each result as one line of JSON, and disconnects.

Connection:
  --stdio "COMMAND LINE"  Start a local server. The first word is the program; it must be one
                          of: npx npm pnpm yarn node bun bunx deno uv uvx pipx python python3
                          docker sh bash env (found on PATH). The rest are its arguments;
                          "double" or 'single' quotes keep spaces together.
  --env KEY=VALUE         Add an environment variable for the server (repeatable).
  --cwd DIR               Working directory of the server.
  --url URL               Connect to a remote server over HTTP.
  --transport KIND        streamable-http (the default) or sse (the older HTTP+SSE transport).
  --header "Name: value"  Send a header with every HTTP request (repeatable).
  --bearer-env NAME       Send "Authorization: Bearer <token>", the token read from the
                          environment variable NAME (a token on the command line would be
                          visible to every user of the machine).
  --protocol REVISION     auto (the default), 2026-07-28 (the stateless revision) or
                          2025-11-25 (initialize first).
  --oauth                 Sign in with OAuth (with --url): the sign-in address is printed
                          on standard error and opened in the browser (BROWSER, if set,
                          names the browser program). Tokens live for this run only.
  --scope "S1 S2"         The scopes to ask for when signing in with --oauth.
  --auth-timeout MS       How long to wait for the browser to come back (default 300000);
                          then the run ends with exit status 3.
  --connection NAME|ID    Use a connection saved in the Ostrakon window, with its stored
                          credentials. Nothing saved is changed, except that an OAuth
                          connection's new or refreshed tokens are written back to its
                          entry in the credential store.
  --list-connections      Print the saved connections as JSON (without credentials) and exit.
  --import FILE           Print what FILE, a server list of another MCP host ("mcpServers" or
                          "servers", comments allowed), would add as JSON, with the entries
                          that cannot be used and why; with --write, add them to the saved
                          connections (their credentials go to the credential store).
  --export                Print the saved connections as an "mcpServers" list; secrets are
                          written as ${NAME} placeholders, named on standard error.

Requests:
  METHOD                  One of: tools/list tools/call resources/list resources/templates/list
                          resources/read resources/subscribe resources/unsubscribe prompts/list
                          prompts/get completion/complete logging/setLevel ping
                          server/discover
  PARAMS_JSON             A JSON object following its METHOD, e.g.
                          tools/call '{"name":"echo","arguments":{"message":"hi"}}'

Output:
  --pretty                Indent the printed JSON.
  --events FILE           Append every event of the connection (traffic, server logs,
                          notifications, errors) to FILE as one JSON object per line.
  --timeout MS            Time allowed for each request (default 60000).
  --wait MS               Stay connected MS milliseconds after the last request, to collect
                          notifications, then disconnect.
  -h, --help              Show this help.
  -v, --version           Show the version.

Exit status:
  0  every request succeeded        1  a request failed (later ones are not sent)
  2  the command line is wrong      3  the connection could not be made
  4  a tools/call result had "isError": true (the result is still printed)
  5  input required: the server asked for input (a form, a model reply) before it would
     finish a request; its result is printed and later requests are not sent

Example:
  ostrakon-cli --stdio "npx -y @modelcontextprotocol/server-everything" tools/list
)"_s;
}

// Expects the arguments without the program name. The first problem met ends the pass and is
// returned as the QString alternative. An option with a single value may be repeated and the last
// one holds, while --env, --header and the requests add up in the order given.
std::variant<CliArguments, QString> CliArguments::parse(const QStringList &arguments)
{
    CliArguments result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Refers to the list's element, not to position i, so messages still name the right option
        // or method after i has moved on to its value.
        const QString &argument = arguments.at(i);
        // Takes the next word as it stands, whatever it starts with, and moves i onto it so that
        // the loop does not read it a second time. At the end of the list it returns no value and
        // leaves i alone.
        const auto value = [&](const QString &option) -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            Q_UNUSED(option);
            return arguments.at(++i);
        };
        // Returning at once means that no server or METHOD is required and the words after this
        // one are not looked at. Words before it have been checked already: "--bogus --version"
        // still reports --bogus.
        if (argument == u"-v" || argument == u"--version") {
            result.version = true;
            return result;
        }
        if (argument == u"-h" || argument == u"--help") {
            result.help = true;
            return result;
        }
        if (argument == u"--pretty") {
            result.pretty = true;
        } else if (argument == u"--oauth") {
            result.oauth = true;
        } else if (argument == u"--protocol") {
            const auto text = value(argument);
            if (!text || (*text != u"auto" && *text != u"2026-07-28" && *text != u"2025-11-25"))
                return u"--protocol takes auto, 2026-07-28 or 2025-11-25."_s;
            // "auto" is stored as no value, the same as leaving the option out.
            result.protocol = *text == u"auto" ? std::nullopt : std::optional<QString>(*text);
        } else if (argument == u"--scope") {
            const auto text = value(argument);
            if (!text)
                return argument + u" needs a value."_s;
            result.scope = text->trimmed();
        } else if (argument == u"--list-connections") {
            result.listConnections = true;
        } else if (argument == u"--import") {
            const auto text = value(argument);
            // An empty importFile is how the later checks and CliRunner tell that --import was not
            // given, so an empty path has to be refused here.
            if (!text || text->isEmpty())
                return u"--import needs the path of a server list file."_s;
            result.importFile = *text;

        } else if (argument == u"--write") {
            result.write = true;
        } else if (argument == u"--export") {
            result.exportServers = true;
        } else if (argument == u"--connection") {
            const auto text = value(argument);
            // Blank text is refused for the same reason: an empty connection means that the option
            // is absent.
            if (!text || text->trimmed().isEmpty())
                return u"--connection needs the name or id of a saved connection."_s;
            result.connection = text->trimmed();
        } else if (argument == u"--url" || argument == u"--transport" || argument == u"--header"
            || argument == u"--bearer-env") {
            const auto text = value(argument);
            if (!text)
                return argument + u" needs a value."_s;
            if (argument == u"--url") {
                result.url = text->trimmed();
            } else if (argument == u"--transport") {
                const auto transport = Core::transportFromString(*text);
                // An unknown name gives an empty optional, which equals neither value, so this one
                // test refuses both unknown names and transports that do not go over HTTP.
                if (transport != Core::Transport::StreamableHttp
                    && transport != Core::Transport::Sse)
                    return u"--transport takes streamable-http or sse, got \""_s + *text + u"\"."_s;
                result.transport = *transport;
            } else if (argument == u"--header") {
                const qsizetype colon = text->indexOf(u':');
                if (colon <= 0)
                    return u"--header takes \"Name: value\", got \""_s + *text + u"\"."_s;
                result.headers.append(
                    {text->left(colon).trimmed(), text->mid(colon + 1).trimmed()});
            } else {
                // Only the variable's name is kept; config() reads the token from it later.
                // Checking now makes an unset variable a usage error instead of a failed
                // connection. A variable that is set but empty passes.
                if (!qEnvironmentVariableIsSet(text->toLocal8Bit().constData()))
                    return u"--bearer-env names the variable "_s + *text + u", which is not set."_s;
                result.bearerEnv = *text;
            }
        } else if (argument == u"--stdio" || argument == u"--env" || argument == u"--cwd"
            || argument == u"--events" || argument == u"--timeout" || argument == u"--wait"
            || argument == u"--auth-timeout") {
            const auto text = value(argument);
            if (!text)
                return argument + u" needs a value."_s;
            if (argument == u"--stdio") {
                result.stdioLine = text->trimmed();
            } else if (argument == u"--env") {
                const qsizetype equals = text->indexOf(u'=');
                // Split at the first equals sign: "A=b=c" gives "A" and "b=c", and "A=" gives an
                // empty value. Unlike a header, neither part is trimmed, as spaces can belong to
                // the value.
                if (equals <= 0)
                    return u"--env takes KEY=VALUE, got \""_s + *text + u"\"."_s;
                result.env.append({text->left(equals), text->mid(equals + 1)});
            } else if (argument == u"--cwd") {
                result.cwd = *text;
            } else if (argument == u"--events") {
                result.eventsFile = *text;
            } else {
                const auto ms = milliseconds(*text);
                if (!ms)
                    return argument + u" takes a number of milliseconds, got \""_s + *text
                        + u"\"."_s;
                // milliseconds() has already refused negative numbers, so this catches zero:
                // --wait 0 means not waiting, while a time-out of 0 would leave no time at all.
                if (argument != u"--wait" && *ms <= 0)
                    return argument + u" takes a number of milliseconds greater than 0, got \""_s
                        + *text + u"\"."_s;
                if (argument == u"--timeout")
                    result.timeoutMs = *ms;
                else if (argument == u"--auth-timeout")
                    result.authTimeoutMs = *ms;
                else
                    result.waitMs = *ms;
            }
        } else if (argument.startsWith(u"--")) {
            return u"Unknown option "_s + argument + u"."_s;
        } else if (argument.startsWith(u'{')) {
            // Parameters that directly follow a method are used up by the branch below, so a word
            // reaching this point has no method before it. "ping --pretty {}" ends here, since an
            // option stands in between.
            return u"Parameters "_s + argument + u" must follow a METHOD."_s;
        } else {
            if (!dispatchMethods().contains(argument))
                return u"Unknown method \""_s + argument + u"\"."_s;
            CliRequest request {argument, std::nullopt};
            // The opening brace alone marks the next word as parameters. Anything else, such as
            // "[1]", is left for the next turn of the loop, which treats it as an option or a
            // method.
            if (i + 1 < arguments.size() && arguments.at(i + 1).startsWith(u'{')) {
                // The bytes need a named variable because the string_view passed to the parser
                // only points into them.
                const QByteArray text = arguments.at(++i).toUtf8();
                auto params = Core::JsonParser::parse(
                    std::string_view(text.constData(), size_t(text.size())));
                if (!params)
                    return u"Parameters of "_s + argument + u" are not valid JSON: "_s
                        + params.error().message;
                if (!params->is_object())
                    return u"Parameters of "_s + argument + u" must be a JSON object."_s;
                request.params = std::move(*params);
            }
            result.requests.append(std::move(request));
        }
    }
    // Has to come before the early return below, which would otherwise let "--list-connections
    // --write" through.
    if (result.write && result.importFile.isEmpty())
        return u"--write saves what --import reads: use it with --import."_s;
    // These modes work on saved connections or a file, so they need neither a server nor a METHOD.
    // If several are given, CliRunner does only one: export first, then import, then the listing.
    if (result.listConnections || !result.importFile.isEmpty() || result.exportServers)
        return result;
    // An empty string stands for an option that was not given, so the sum is the number of ways a
    // server was named. Exactly one may remain after the two checks below.
    const int servers = int(!result.stdioLine.isEmpty()) + int(!result.connection.isEmpty())
        + int(!result.url.isEmpty());
    if (servers > 1)
        return u"Use only one of --stdio, --url and --connection."_s;
    if (servers == 0)
        return u"Say which server to connect to, e.g. --stdio \"npx -y @modelcontextprotocol/server-everything\", --url https://host/mcp or --connection NAME."_s;
    // config() looks at oauth only when there is a URL, and a saved connection brings its own way
    // of signing in.
    if (result.oauth && result.url.isEmpty())
        return u"--oauth signs in to a remote server: use it with --url."_s;
    // config() sets the OAuth mode after the bearer mode, so with both the token would be dropped
    // without a word.
    if (result.oauth && !result.bearerEnv.isEmpty())
        return u"Use either --oauth or --bearer-env, not both."_s;
    if (!result.scope.isEmpty() && !result.oauth)
        return u"--scope is for signing in with --oauth."_s;
    if (result.requests.isEmpty())
        return u"Name at least one METHOD to send, e.g. tools/list."_s;
    return result;
}

// Expects the checks of parse() to have passed. For --connection both url and stdioLine are empty,
// and the result is a stdio configuration without a command, which CliRunner::run() replaces as a
// whole with the saved one.
Core::ConnectionConfig CliArguments::config() const
{
    Core::ConnectionConfig config;
    config.id = u"cli"_s;
    config.name = u"ostrakon-cli"_s;
    config.protocol = protocol;
    if (!url.isEmpty()) {
        config.transport = transport;
        config.http.url = url;
        config.http.headers = headers;
        config.http.authMode = Core::AuthMode::None;
        if (!bearerEnv.isEmpty()) {
            config.http.authMode = Core::AuthMode::Bearer;
            config.http.bearerToken = qEnvironmentVariable(bearerEnv.toLocal8Bit().constData());
        }
        if (oauth) {
            config.http.authMode = Core::AuthMode::OAuth;
            if (!scope.isEmpty())
                config.http.scope = scope;
        }
        return config;
    }
    config.transport = Core::Transport::Stdio;
    // parse() has trimmed the line, so the first whitespace ends a word that is not empty. The
    // rest stays one string with its quotes: "npx -y pkg" becomes the command "npx" and the
    // arguments "-y pkg".
    const qsizetype space = stdioLine.indexOf(QRegularExpression(u"\\s"_s));
    config.stdio.command = space < 0 ? stdioLine : stdioLine.left(space);
    config.stdio.args = space < 0 ? QString() : stdioLine.mid(space + 1);
    config.stdio.env = env;
    if (!cwd.isEmpty())
        config.stdio.cwd = cwd;
    return config;
}

} // namespace Ostrakon::Cli
