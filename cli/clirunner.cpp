#include "clirunner.h"

#include "core/jsonwriter.h"
#include "core/mcp/mcpclient.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionconfigjson.h"
#include "core/store/serverlistfile.h"
#include "core/store/connectionstore.h"
#include "core/store/credentialstore.h"
#include "core/store/localstorage.h"
#include "base/detachedtask.h"

#include <algorithm>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace Ostrakon::Cli {

namespace {

// Lets what is on its way to the credential store arrive before the CLI ends (10 s at most).
void waitForCredentials(Core::CredentialStore *credentials)
{
    // The pointer is null when the run had no use for a credential store.
    if (!credentials || credentials->pending() == 0)
        return;
    // A nested event loop, so this blocks its caller while Qt goes on delivering events. Both ways
    // out are tied to the loop object and disappear with it.
    QEventLoop settled;
    QObject::connect(credentials, &Core::CredentialStore::settled, &settled, &QEventLoop::quit);
    QTimer::singleShot(10000, &settled, &QEventLoop::quit);
    // Asked again just before waiting: a quit() that comes before exec() has no effect, and the
    // wait would then last the full 10 seconds.
    if (credentials->pending() > 0)
        settled.exec();
}

// What a server wrote reaches the terminal as text: control characters other than line feed
// and tab (escape sequences, carriage returns, the C1 controls) are shown as \xNN or \uNNNN,
// so that no server can move the cursor, retitle the window or hide a line.
QByteArray terminalSafe(const QByteArray &text)
{
    const auto unsafe = [](char32_t c) {
        return (c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028
            || c == 0x2029;
    };
    const QString decoded = QString::fromUtf8(text);
    const QList<uint> points = decoded.toUcs4();
    if (std::none_of(points.cbegin(), points.cend(), unsafe))
        return text;
    QString out;
    out.reserve(decoded.size() + 16);
    for (const uint c : points) {
        if (!unsafe(c))
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
        else if (c < 0x100)
            out += u"\\x"_s + QString::number(c, 16).toUpper().rightJustified(2, u'0');
        else
            out += u"\\u"_s + QString::number(c, 16).toUpper().rightJustified(4, u'0');
    }
    return out.toUtf8();
}

void printLine(FILE *stream, const QByteArray &raw)
{
    const QByteArray text = stream == stderr ? terminalSafe(raw) : raw;
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

// The registry receives pointers to the platform members, so it has to stay the last member of the
// class: it is then built after them and destroyed before them. The time-out is read from
// m_arguments because the parameter has been moved from by then. --timeout is in milliseconds
// already, while the default is in seconds.
CliRunner::CliRunner(CliArguments arguments)
    : m_arguments(std::move(arguments))
    , m_registry({&m_processRunner, &m_httpClient, &m_urlOpener, &m_loopbackListener}, nullptr,
          m_arguments.timeoutMs.value_or(Core::ConnectionConfig::kDefaultRequestTimeout * 1000))
{ }

// The closings are started but not awaited, as the caller ends the process right afterwards.
// killAll() therefore does not depend on how far they get.
void CliRunner::closeEverything()
{
    for (const QString &id : m_registry.connectionIds())
        runDetached(m_registry.closeConnection(id), u"closing a connection"_s);
    m_processRunner.killAll(); // also a server whose handshake has not finished
}

// The runner must outlive the returned task, which uses its members after every suspension. The
// events file is opened before anything else, so a path that cannot be written is reported before
// a server is started.
QCoro::Task<int> CliRunner::run()
{
    Core::SessionRegistry &registry = m_registry;

    QFile events;
    if (!m_arguments.eventsFile.isEmpty()) {
        events.setFileName(m_arguments.eventsFile);
        if (!events.open(QIODevice::WriteOnly | QIODevice::Append)) {
            printLine(stderr,
                (u"ostrakon-cli: cannot write the events file "_s + m_arguments.eventsFile + u": "_s
                    + events.errorString())
                    .toUtf8());
            co_return BadUsage;
        }
    }

    if (!m_arguments.importFile.isEmpty() || m_arguments.exportServers)
        co_return co_await serverList();

    Core::ConnectionConfig config = m_arguments.config();
    // Where an OAuth connection saved by the window keeps its tokens: the one thing the CLI
    // writes, so that a refresh token the server rotates is not lost.
    std::unique_ptr<Core::CredentialStore> credentials;
    if (m_arguments.listConnections || !m_arguments.connection.isEmpty()) {
        // The saved connections, read only: the CLI never rewrites them.
        Core::LocalStorage storage(Core::LocalStorage::defaultDirectory());
        // Made only for saved connections; with --stdio and --url the pointer stays null, which
        // turns saveAuthorization off. It is declared outside this block because tokens can arrive
        // long after the store and its storage are gone.
        credentials = std::make_unique<Core::CredentialStore>();
        Core::ConnectionStore store(&registry, &storage, credentials.get(), true);
        co_await store.load();
        if (m_arguments.listConnections) {
            Core::Json list = Core::Json::array();
            for (const auto &saved : store.configs())
                list.push_back(Core::configToJson(*saved, false));
            printLine(stdout,
                QByteArray::fromStdString(
                    m_arguments.pretty ? list.dump(2) : Core::toJsonText(list)));
            co_return Ok;
        }
        QList<Core::ConnectionStore::ConfigPtr> matches;
        // An id takes precedence over a name: names are compared only if no id matches. A
        // connection whose name happens to equal another one's id is reached by its own id.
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
        // Names need not be unique. With two connections called "dev" the run stops here instead
        // of picking one of them.
        if (matches.size() != 1) {
            printLine(stderr,
                (u"ostrakon-cli: "_s
                    + (matches.isEmpty() ? u"no saved connection has the name or id \u201C"_s
                                + m_arguments.connection
                                + u"\u201D. Run 'ostrakon-cli --list-connections' to see them."_s
                                         : u"several saved connections are named \u201C"_s
                                + m_arguments.connection
                                + u"\u201D; give its id instead (see --list-connections)."_s))
                    .toUtf8());
            co_return BadUsage;
        }
        // A copy, so the changes below hold for this run and leave the store's entry as it is.
        config = *matches.first();
        if (m_arguments.protocol)
            config.protocol = m_arguments.protocol;
        // With no time-out of its own the connection falls back on the registry's, which the
        // constructor took from --timeout.
        if (m_arguments.timeoutMs)
            config.requestTimeout.reset(); // what the command line says holds
    }

    // Worked out after the saved configuration has replaced the first one. For --url with --oauth
    // it is false, as there is no credential store, so those tokens last for this run only.
    const bool savesAuthorization = credentials && config.transport != Core::Transport::Stdio
        && config.http.authMode == Core::AuthMode::OAuth;
    const auto saveAuthorization = [&](const Core::StoredAuthorization &oauth) {
        if (!savesAuthorization)
            return;
        // The write below takes its data from config, so the new tokens have to be put there
        // first. It runs detached; waitForCredentials() at the end gives it time to finish.
        config.http.oauth = oauth;
        runDetached(
            credentials->write(config.id, Core::credentialsOf(config)), u"saving the sign-in"_s);
    };
    const auto announceSignIn = [](const QString &url) {
        printLine(stderr, (u"Sign in to the server in your browser: "_s + url).toUtf8());
    };
    // Receiver for the two connections below. The registry outlives this coroutine, so they must
    // end with it: this object is declared after config and credentials and is therefore destroyed
    // before them, on every way out.
    QObject signInContext;
    QObject::connect(&registry, &Core::SessionRegistry::authorizationStarted, &signInContext,
        [announceSignIn](const QString &, const QString &url) { announceSignIn(url); });
    QObject::connect(&registry, &Core::SessionRegistry::authorizationSaved, &signInContext,
        [saveAuthorization](
            const QString &, const Core::StoredAuthorization &oauth) { saveAuthorization(oauth); });

    // The browser gets --auth-timeout to come back; the attempt is then given up.
    const AbortSignal giveUp;
    QTimer signInTimer;
    signInTimer.setSingleShot(true);
    // The lambda holds a copy of the signal; the aborted() test further down relies on copies
    // sharing one state.
    QObject::connect(&signInTimer, &QTimer::timeout, &signInTimer, [giveUp] { giveUp.abort(); });
    // The clock starts when the sign-in address is known, not when connecting begins, so a server
    // that needs no sign-in is not limited by --auth-timeout.
    std::function<void(const QString &)> onAuthorizing = [&](const QString &url) {
        announceSignIn(url);
        signInTimer.start(m_arguments.authTimeoutMs);
    };
    auto connected = co_await registry.openConnection(config, onAuthorizing, giveUp);
    // Stopped as soon as the attempt is over, so that the time-out cannot fire while requests are
    // running.
    signInTimer.stop();
    if (connected && connected->oauth)
        saveAuthorization(*connected->oauth);
    // Comes before the general failure below, so that a sign-in that ran out of time gets its own
    // advice.
    if (!connected && giveUp.aborted()) {
        printLine(stderr,
            (u"ostrakon-cli: the sign-in did not come back from the browser within "_s
                + QString::number(m_arguments.authTimeoutMs)
                + u" ms. Run again and finish signing in in the browser, or allow more time with --auth-timeout."_s)
                .toUtf8());
        co_return ConnectFailed;
    }
    if (!connected) {
        printLine(stderr, connected.error().message.toUtf8());
        // What the server said about it.
        if (const QString output = Core::serverOutputText(connected.error()); !output.isEmpty())
            printLine(stderr, output.toUtf8());
        co_return ConnectFailed;
    }
    const QString connectionId = connected->connectionId;
    // Events are written in batches: one write for everything that arrived in one turn of the
    // event loop (or every 256 KiB), not one per event.
    std::string pendingEvents;
    QTimer eventsFlush;
    eventsFlush.setSingleShot(true);
    eventsFlush.setInterval(0);
    // Without an events file nothing is ever added to the buffer, so the early return also keeps
    // the last call from writing to a file that is not open.
    const auto flushEvents = [&] {
        if (pendingEvents.empty())
            return;
        events.write(pendingEvents.data(), qint64(pendingEvents.size()));
        events.flush();
        pendingEvents.clear();
    };
    QObject::connect(&eventsFlush, &QTimer::timeout, &eventsFlush, flushEvents);
    const QPointer<Core::ConnectionSession> session = registry.session(connectionId);
    QMetaObject::Connection subscription;
    if (events.isOpen()) {
        subscription = registry.subscribeSessionEvents(
            connectionId, &eventsFlush, [&](const Core::SharedEventEntry &entry) {
                entry->appendJsonText(pendingEvents);
                pendingEvents.push_back('\n');
                // After a flush by size the timer may still be running; it then finds an empty
                // buffer and does nothing.
                if (pendingEvents.size() >= 256 * 1024)
                    flushEvents();
                else if (!eventsFlush.isActive())
                    eventsFlush.start();
            });
    }

    // A tool error does not end the loop, and a later success does not clear it: a tools/call with
    // isError followed by a good ping ends with 4. A later failed request replaces it with 1.
    int status = Ok;
    for (const CliRequest &request : std::as_const(m_arguments.requests)) {
        // The result is shared with the connection's log, and written out without a copy.
        auto result
            = co_await registry.sendRequestShared(connectionId, request.method, request.params);
        if (!result) {
            printLine(stderr, result.error().message.toUtf8());
            status = RequestFailed;
            break;
        }
        const Core::Json &value = **result;
        // By default dump() throws on text that is not valid UTF-8; with "replace" such bytes
        // become replacement characters and the result is still printed.
        if (m_arguments.pretty)
            std::fputs(
                value.dump(2, ' ', false, Core::Json::error_handler_t::replace).c_str(), stdout);
        else
            Core::JsonWriter::write(value, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        const Core::Json *isError = Core::jsonMember(value, "isError");
        // Only a real boolean true in the result of tools/call counts; the string "true", or the
        // same member in another method's result, does not.
        if (request.method == u"tools/call" && isError && isError->is_boolean()
            && isError->get<bool>())
            status = ToolError;
        // A server of the stateless revision that asks for input the command line cannot
        // give: the request did not finish, and the ones after it are not sent.
        if (Core::McpClient::isInputRequired(value)) {
            status = InputRequired;
            break;
        }
    }

    // Skipped when the requests were cut short, but not after a tool error. The timer is awaited,
    // not slept through, so events keep arriving and reach the events file.
    if (m_arguments.waitMs > 0 && status != RequestFailed && status != InputRequired) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(m_arguments.waitMs);
        co_await qCoro(timer).waitForTimeout();
    }
    co_await registry.closeConnection(connectionId);
    // Tokens on their way to the credential store are not cut off by the exit.
    waitForCredentials(credentials.get());
    // The session lingers until the event loop deletes it; nothing of this frame may be told.
    QObject::disconnect(subscription);
    // Picks up what came in after the last timer run, including while closing, since the timer
    // ends with this frame.
    flushEvents();
    co_return status;
}

QCoro::Task<int> CliRunner::serverList()
{
    const auto print = [this](const Core::Json &value) {
        printLine(stdout,
            QByteArray::fromStdString(
                m_arguments.pretty ? value.dump(2) : Core::toJsonText(value)));
    };
    Core::LocalStorage storage(Core::LocalStorage::defaultDirectory());
    if (m_arguments.exportServers) {
        Core::ConnectionStore store(nullptr, &storage, nullptr, true);
        co_await store.load();
        QList<Core::ConnectionConfig> configs;
        for (const auto &saved : store.configs())
            configs << *saved;
        const Core::ServerListFile::Export exported = Core::ServerListFile::write(configs);
        print(exported.document);
        if (!exported.placeholders.isEmpty())
            printLine(stderr,
                (u"ostrakon-cli: secrets left out, written as ${NAME} placeholders: "_s
                    + exported.placeholders.join(u", "_s))
                    .toUtf8());
        co_return Ok;
    }

    QFile file(m_arguments.importFile);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine(stderr,
            (u"ostrakon-cli: cannot read "_s + m_arguments.importFile + u": "_s
                + file.errorString())
                .toUtf8());
        co_return BadUsage;
    }
    const QByteArray text = file.readAll();
    std::unique_ptr<Core::CredentialStore> credentials;
    if (m_arguments.write)
        credentials = std::make_unique<Core::CredentialStore>();
    auto store = std::make_unique<Core::ConnectionStore>(
        nullptr, &storage, credentials.get(), !m_arguments.write);
    co_await store->load();
    QStringList taken;
    for (const auto &saved : store->configs())
        taken << saved->name;
    auto read = Core::ServerListFile::read(text, taken);
    if (!read) {
        printLine(stderr, (u"ostrakon-cli: "_s + read.error().message).toUtf8());
        co_return BadUsage;
    }
    Core::Json imported = Core::Json::array();
    for (Core::ConnectionConfig config : read->configs) {
        if (m_arguments.write)
            config.id = store->addImported(config);
        imported.push_back(Core::configToJson(config, false));
    }
    // A profile that held nothing gets what was imported, not the window's blank first entry.
    if (const auto blank = store->untouchedFirstRunConfig(); blank && !read->configs.isEmpty())
        store->removeConfig(*blank);
    store.reset(); // writes what changed
    waitForCredentials(credentials.get());
    Core::Json skipped = Core::Json::array();
    for (const auto &entry : read->skipped)
        skipped.push_back(
            {{"name", Core::toStdString(entry.name)}, {"reason", Core::toStdString(entry.reason)}});
    print(Core::Json {{"imported", std::move(imported)}, {"skipped", std::move(skipped)}});
    co_return Ok;
}

} // namespace Ostrakon::Cli
