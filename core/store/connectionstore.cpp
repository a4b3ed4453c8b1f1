/*
 * Keeps the saved connections as immutable shared snapshots in a list, and their live state in a
 * map under the same config id. A change swaps in a new snapshot, emits a signal and starts a
 * short timer, whose timeout writes the document without its secrets and hands changed secrets to
 * the credential store. Loading runs the other way: it parses the document, merges the credentials
 * back in and only then lets changes be saved. Connecting goes through the session registry, whose
 * signals name a connection id that is mapped back to a config id. After a suspension the
 * coroutines check that the store still exists before they touch it.
 */
#include "connectionstore.h"

#include "core/jsonparser.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionconfigjson.h"
#include "core/store/credentialstore.h"
#include "core/store/localstorage.h"
#include "base/detachedtask.h"

#include <QDateTime>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

QString newConfigId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Mirrors what configToJson() leaves in a record without credentials. The mere presence of a
// bearer token or an OAuth record counts, while environment entries and headers keep their names
// there and count only with a non-empty value: an env of {"KEY": ""} gives false, {"KEY": "x"}
// gives true.
bool hasPlainCredentials(const Json &configJson)
{
    const Json &http = jsonObjectMember(configJson, "http");
    if (http.contains("bearerToken") || http.contains("oauth"))
        return true;
    const auto anyValue = [](const Json &values) {
        for (const auto &[key, value] : values.items()) {
            if (value.is_string() && !value.get_ref<const std::string &>().empty())
                return true;
        }
        return false;
    };
    return anyValue(jsonObjectMember(jsonObjectMember(configJson, "stdio"), "env"))
        || anyValue(jsonObjectMember(http, "headers"));
}

} // namespace

// The registry, the storage and the credential store may each be null; the code that uses them
// checks first and does without.
ConnectionStore::ConnectionStore(SessionRegistry *registry, LocalStorage *storage,
    CredentialStore *credentials, bool readOnly, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_storage(storage)
    , m_credentials(credentials)
    , m_readOnly(readOnly)
    , m_writeTimer(new QTimer(this))
{
    // Starting a running single-shot timer begins its interval again, so a burst of changes ends
    // in one write, kWriteDelayMs after the last of them.
    m_writeTimer->setSingleShot(true);
    m_writeTimer->setInterval(kWriteDelayMs);
    QObject::connect(m_writeTimer, &QTimer::timeout, this, &ConnectionStore::write);
    if (m_credentials) {
        QObject::connect(m_credentials, &CredentialStore::warningChanged, this,
            [this](const QString &warning) { addWarning(warning); });
    }
    if (m_registry) {
        QObject::connect(m_registry, &SessionRegistry::connectionLost, this,
            [this](const QString &connectionId, const QString &message) {
                connectionLost(connectionId, message);
            });
        // Tokens refreshed on a live connection replace the saved ones: a rotated refresh
        // token is the only one that still works.
        QObject::connect(m_registry, &SessionRegistry::authorizationSaved, this,
            [this](const QString &connectionId, const StoredAuthorization &oauth) {
                const auto id = configOfConnection(connectionId);
                if (!id || m_readOnly)
                    return;
                // A patch replaces the whole HTTP block, so it starts from the current one;
                // otherwise the address and the headers would be lost with the old tokens. The
                // config can be dereferenced because configOfConnection() returns only ids that
                // have one.
                HttpSettings http = config(*id)->http;
                http.oauth = oauth;
                ConfigPatch patch;
                patch.http = http;
                updateConfig(*id, patch);
            });
        // The slots below capture this lambda by value, since the local is gone once the
        // constructor returns. Only the flag changes: the rest of the runtime, with its status and
        // connection id, is carried over.
        const auto signingIn = [this](const QString &connectionId, bool waiting) {
            const auto id = configOfConnection(connectionId);
            if (!id)
                return;
            ConnectionRuntime changed = *runtime(*id);
            changed.signingIn = waiting;
            setRuntime(*id, changed);
        };
        QObject::connect(m_registry, &SessionRegistry::authorizationStarted, this,
            [signingIn](const QString &connectionId) { signingIn(connectionId, true); });
        QObject::connect(m_registry, &SessionRegistry::authorizationEnded, this,
            [signingIn](const QString &connectionId) { signingIn(connectionId, false); });
    }
}

// Also requires that the config still exists, which lets callers dereference config() for the id
// they get. A runtime without a connection holds no id and so matches no string.
std::optional<QString> ConnectionStore::configOfConnection(const QString &connectionId) const
{
    for (const auto &[id, runtime] : m_runtimes)
        if (runtime->connectionId == connectionId && config(id))
            return id;
    return std::nullopt;
}

void ConnectionStore::connectionLost(const QString &requestedConnectionId, const QString &message)
{
    // A copy, because setRuntime() below replaces the runtime that may own the string the caller
    // passed.
    const QString connectionId = requestedConnectionId;
    // Walks a copy of the map: setRuntime() writes to m_runtimes and its signal may lead to
    // further changes there. The copied pointers also keep the old runtimes alive during the loop.
    for (const auto &[id, runtime] : std::map<QString, RuntimePtr>(m_runtimes)) {
        if (runtime->connectionId != connectionId)
            continue;
        // Starting from an empty runtime drops the connection id too, so a later disconnect or
        // removal does not close the same connection again.
        ConnectionRuntime failed;
        failed.status = RuntimeStatus::Error;
        failed.error = message;
        setRuntime(id, failed);
        // Nothing refers to the dead session any more.
        if (m_registry)
            runDetached(m_registry->closeConnection(connectionId), u"closing a lost connection"_s);
    }
}

ConnectionStore::~ConnectionStore()
{
    // A change still waiting for the timer would be lost with it.
    flush();
}

// Writes only if a change is waiting. A read-only store never starts the timer, so this does
// nothing there.
void ConnectionStore::flush()
{
    if (m_writeTimer->isActive()) {
        m_writeTimer->stop();
        write();
    }
}

bool ConnectionStore::writePending() const
{
    return m_writeTimer->isActive();
}

// Hands out a snapshot: a later updateConfig() swaps the list's pointer and leaves the one held by
// the caller as it was. Null when the id is unknown.
ConnectionStore::ConfigPtr ConnectionStore::config(const QString &id) const
{
    for (const ConfigPtr &config : m_configs) {
        if (config->id == id)
            return config;
    }
    return nullptr;
}

// Never null: an id without an entry gets one shared, empty, disconnected runtime, so callers
// dereference the result without a check.
ConnectionStore::RuntimePtr ConnectionStore::runtime(const QString &id) const
{
    static const RuntimePtr empty = std::make_shared<const ConnectionRuntime>(EMPTY_RUNTIME);
    const auto it = m_runtimes.find(id);
    return it == m_runtimes.end() ? empty : it->second;
}

// The same text is reported once per run, so a write that keeps failing in the same way does not
// pile up warnings.
void ConnectionStore::addWarning(const QString &warning)
{
    if (m_warnings.contains(warning))
        return;
    m_warnings.append(warning);
    qWarning("%s", qPrintable(warning));
    emit warningsChanged();
}

QCoro::Task<> ConnectionStore::load()
{
    // While this is set, persist() and ensureOneConfig() do nothing; a half-loaded list must not
    // overwrite the stored document.
    m_loading = true;
    QPointer<ConnectionStore> self(this);
    bool plainCredentials = false;
    const QString key = QString::fromLatin1(kStorageKey);
    const std::optional<QByteArray> text = m_storage ? m_storage->read(key) : std::nullopt;

    // Keeps a copy of the document before the first save of the new list replaces it. `reason`
    // goes to the back-up, `why` to the user. A read-only store never overwrites the document, so
    // it only warns.
    const auto setAside = [&](const QString &reason, const QString &why) {
        if (m_readOnly) {
            addWarning(u"The saved connections in "_s + m_storage->pathOf(key)
                + u" could not be used: "_s + why);
            return;
        }
        auto copy = m_storage->backUp(key, reason);
        addWarning(u"The saved connections in "_s + m_storage->pathOf(key)
            + u" could not be used: "_s + why
            + (copy ? u" The file was kept as "_s + *copy
                        + u"; Ostrakon starts with a fresh list."_s
                    : u" "_s + copy.error().message + u"."_s));
    };

    if (!text && m_storage && m_storage->exists(key)) {
        // Only a missing file means that nothing is stored: this one must survive the run.
        m_documentBlocked = !m_readOnly;
        addWarning(u"The saved connections in "_s + m_storage->pathOf(key)
            + u" could not be read. Changes made now will not be saved; make the file readable and restart Ostrakon."_s);
    }
    std::map<QString, Json> plainFound; // config id -> credentials the document held in plain
    if (text) {
        auto parsed = JsonParser::parse(std::string_view(text->constData(), size_t(text->size())));
        if (!parsed) {
            setAside(
                u"unreadable"_s, u"it is not valid JSON ("_s + parsed.error().message + u")."_s);
        } else if (!parsed->is_null()) {
            // A document that is just `null` counts as nothing stored, with neither a warning nor
            // a back-up.
            const Json &document = *parsed;
            const Json *version = jsonMember(document, "version");
            const Json *state = jsonMember(document, "state");
            const Json *configs = state ? jsonMember(*state, "configs") : nullptr;
            // Comes before the check of the form, so that a document in another format is reported
            // by its version and not as malformed. Version 1 is set aside under the reason
            // "version-1"; a missing or non-numeric version is read as the current format.
            if (version && version->is_number() && version->get<double>() != 0) {
                qCritical(
                    "State loaded from storage couldn't be migrated since no migrate function was provided");
                setAside(u"version-"_s + QString::fromStdString(version->dump()),
                    u"it was written in format version "_s + QString::fromStdString(version->dump())
                        + u", which this version of Ostrakon does not know."_s);
            } else if (!document.is_object() || (state && !state->is_object())
                || (configs && !configs->is_array())) {
                setAside(u"unreadable"_s,
                    u"it does not hold saved connections in the form Ostrakon writes."_s);
            } else {
                // A bad record costs only itself. With three records of which one fails to parse,
                // two are loaded, and after the loop the document is backed up once with all
                // three.
                bool damaged = false;
                for (const Json &record : configs ? *configs : Json::array()) {
                    auto config = configFromJson(record);
                    if (!config) {
                        damaged = true;
                        continue;
                    }
                    if (hasPlainCredentials(record)) {
                        plainCredentials = true;
                        // Taken before the config is moved into the list below, and kept apart
                        // from it so that the document can go on holding these values if no
                        // credential store accepts them.
                        plainFound[config->id] = credentialsOf(*config);
                    }
                    m_configs.append(std::make_shared<const ConnectionConfig>(std::move(*config)));
                }
                if (damaged)
                    setAside(u"damaged"_s,
                        u"some saved connections were incomplete and were left out."_s);
                if (const Json *active = state ? jsonMember(*state, "activeConfigId") : nullptr;
                    active && active->is_string())
                    m_activeConfigId = jsonToQString(*active);
            }
        }
    }

    // Credentials come back before anything can connect.
    if (m_credentials) {
        for (qsizetype i = 0; i < m_configs.size(); ++i) {
            const QString id = m_configs.at(i)->id;
            const Json credentials = co_await m_credentials->read(id);
            // The store may be destroyed while this read is pending, in which case no member may
            // be touched again.
            if (!self)
                co_return;
            if (credentials.is_null())
                continue;
            // Entries are const and may be shared with readers, so the credentials go into a copy
            // that then takes the entry's place.
            auto merged = std::make_shared<ConnectionConfig>(*m_configs.at(i));
            mergeCredentials(*merged, credentials);
            m_configs[i] = merged;
            // Remembers what the credential store already holds; write() compares with it and
            // skips configs whose secrets are the same.
            m_savedCredentials[id] = credentials;
        }
    }
    // Plain credentials leave the document only once a credential store has taken them.
    if (plainCredentials && !m_readOnly) {
        for (const auto &[id, plain] : plainFound) {
            const ConfigPtr loaded = config(id);
            // Read from the loaded config, after the merge above, so it is the same value that
            // write() will compute and compare later.
            const Json credentials = loaded ? credentialsOf(*loaded) : Json();
            bool stored = false;
            if (m_credentials)
                stored = co_await m_credentials->write(id, credentials);
            if (!self)
                co_return;
            if (stored)
                m_savedCredentials[id] = credentials;
            else
                m_plainKept[id] = plain;
        }
        if (!m_plainKept.empty()) {
            addWarning(u"The credentials saved in plain text in "_s
                + (m_storage ? m_storage->pathOf(key) : key)
                + u" stay there until a system credential store can take them; start Ostrakon again when one is available."_s);
        }
    }
    // Cleared before the signals and the calls below: persist() and ensureOneConfig() return early
    // while it is set, and so would a change made by a listener.
    m_loading = false;
    emit configsChanged();
    emit activeConfigChanged();
    if (plainCredentials)
        persist(); // move them out of the document at once
    ensureOneConfig();
}

void ConnectionStore::ensureOneConfig()
{
    // A reader that never writes shows only what is stored.
    if (m_configs.isEmpty() && !m_loading && !m_readOnly)
        m_firstRunConfigId = addConfig();
}

// The id is forgotten on the first updateConfig() for it, which a successful connect also triggers
// as it saves the server's info. A removed config is caught by the lookup.
std::optional<QString> ConnectionStore::untouchedFirstRunConfig() const
{
    if (!m_firstRunConfigId || !config(*m_firstRunConfigId))
        return std::nullopt;
    return m_firstRunConfigId;
}

// Builds {"state": {"configs": [...], "activeConfigId": ...}, "version": 0}, the form load()
// accepts, with null for no active config. Secrets are left out except those in m_plainKept, which
// have no other home yet.
QByteArray ConnectionStore::document() const
{
    Json configs = Json::array();
    for (const ConfigPtr &config : m_configs) {
        const auto kept = m_plainKept.find(config->id);
        configs.push_back(kept == m_plainKept.end()
                ? configToJson(*config, false)
                : withPlainCredentials(configToJson(*config, false), kept->second));
    }
    Json document
        = {{"state",
               {{"configs", std::move(configs)},
                   {"activeConfigId",
                       m_activeConfigId ? Json(toStdString(*m_activeConfigId)) : Json()}}},
            {"version", 0}};
    return toJsonBytes(document);
}

void ConnectionStore::persist()
{
    if (m_loading || m_readOnly)
        return;
    m_writeTimer->start(); // restarted by every change of a burst
}

// Saves in two parts: the document at once, then the secrets through detached tasks. A failure to
// write the document does not hold back the secrets.
void ConnectionStore::write()
{
    const QString key = QString::fromLatin1(kStorageKey);
    if (m_documentBlocked) {
        // The stored file could not be read; writing would destroy it.
    } else if (!m_storage) {
        qWarning(
            "Unable to save the key \"%s\": the storage is currently unavailable.", kStorageKey);
    } else if (auto written = m_storage->write(key, document()); !written) {
        addWarning(written.error().message);
    }
    if (!m_credentials)
        return;
    // Only entries whose secrets changed are written.
    for (const ConfigPtr &config : std::as_const(m_configs)) {
        const Json credentials = credentialsOf(*config);
        const auto saved = m_savedCredentials.find(config->id);
        // Null stands for no secrets on both sides. A config that never had any is skipped, while
        // one whose last secret was cleared compares null with the old record and is written.
        const Json previous = saved == m_savedCredentials.end() ? Json() : saved->second;
        if (credentials == previous)
            continue;
        // Noted before the detached write ends, so another save in the meantime does not send the
        // same record again.
        m_savedCredentials[config->id] = credentials;
        runDetached(m_credentials->write(config->id, credentials), u"saving credentials"_s);
    }
    // Secrets of removed configs go here, with the next save, and not in removeConfig() itself.
    // The key is used before erase(), which invalidates the iterator and returns the next one.
    for (auto it = m_savedCredentials.begin(); it != m_savedCredentials.end();) {
        if (!config(it->first)) {
            runDetached(m_credentials->remove(it->first), u"removing credentials"_s);
            it = m_savedCredentials.erase(it);
        } else {
            ++it;
        }
    }
}

QString ConnectionStore::addConfig(const std::optional<QString> &name)
{
    auto config = std::make_shared<ConnectionConfig>();
    config->id = newConfigId();
    // A name of "  Dev " becomes "Dev"; an absent or blank one gets the default.
    config->name = name && !name->trimmed().isEmpty() ? name->trimmed() : u"New connection"_s;
    config->transport = Transport::Stdio;
    config->stdio = defaultStdioSettings();
    config->http = defaultHttpSettings();
    return append(std::move(config));
}

// The new entry becomes the active one. Both members are set before either signal, so a listener
// never sees the list and the active id disagree. The parameter keeps the record alive for the
// returned id even if a listener removes it.
QString ConnectionStore::append(ConfigPtr config)
{
    m_configs.append(config);
    m_activeConfigId = config->id;
    emit configsChanged();
    emit activeConfigChanged();
    persist();
    return config->id;
}

void ConnectionStore::duplicateConfig(const QString &requestedId)
{
    // A copy: callers often pass the id of the very record this replaces or removes.
    const QString id = requestedId;
    const ConfigPtr source = config(id);
    if (!source)
        return;
    auto copy = std::make_shared<ConnectionConfig>(*source);
    copy->id = newConfigId();
    copy->name = source->name + u" (copy)"_s;
    // The copy has to sign in and connect for itself, so it takes over neither the tokens nor what
    // was learned about the server. The other settings, including a bearer token, are copied, and
    // write() saves their secrets under the new id.
    copy->http.oauth.reset();
    copy->info.reset();
    append(std::move(copy));
}

QString ConnectionStore::addImported(const ConnectionConfig &config)
{
    // Whole from the start: whoever is told of the new connection sees it as imported.
    auto imported = std::make_shared<ConnectionConfig>(config);
    // A fresh id keeps an import from clashing with an existing connection, or with the runtime
    // and credentials filed under that id.
    imported->id = newConfigId();
    if (imported->name.trimmed().isEmpty())
        imported->name = u"New connection"_s;
    imported->http.oauth.reset();
    imported->info.reset();
    return append(std::move(imported));
}

// Replaces the entry with a patched copy and leaves the fields the patch does not name. An unknown
// id changes nothing and emits nothing.
void ConnectionStore::updateConfig(const QString &requestedId, const ConfigPatch &patch)
{
    // A copy: callers often pass the id of the very record this replaces or removes.
    const QString id = requestedId;
    if (m_firstRunConfigId == id)
        m_firstRunConfigId.reset();
    for (ConfigPtr &entry : m_configs) {
        if (entry->id != id)
            continue;
        auto updated = std::make_shared<ConnectionConfig>(*entry);
        if (patch.name)
            updated->name = *patch.name;
        if (patch.transport)
            updated->transport = *patch.transport;
        if (patch.stdio)
            updated->stdio = *patch.stdio;
        if (patch.http)
            updated->http = *patch.http;
        if (patch.protocol)
            updated->protocol = *patch.protocol;
        // The outer optional says whether to replace, the inner one is the new value. For a config
        // at 120 seconds, an absent patch field keeps 120, while a present field holding nullopt
        // clears it and the default applies. `protocol` and `info` work the same way.
        if (patch.requestTimeout)
            updated->requestTimeout = *patch.requestTimeout;
        if (patch.info)
            updated->info = *patch.info;
        entry = updated;
        // `entry` refers into the list, which a listener may change, so it is not used after this
        // signal and the loop ends here.
        emit configChanged(id);
        persist();
        return;
    }
}

void ConnectionStore::removeConfig(const QString &requestedId)
{
    // A copy: callers often pass the id of the very record this replaces or removes.
    const QString id = requestedId;
    const qsizetype index = [&] {
        for (qsizetype i = 0; i < m_configs.size(); ++i) {
            if (m_configs.at(i)->id == id)
                return i;
        }
        return qsizetype(-1);
    }();
    if (index < 0)
        return;
    // Has to come before the runtime is erased, as that is the only place here that knows the
    // connection id. A connect still under way has none yet; it finds its config gone when it
    // resumes and closes what it opened.
    if (const auto connectionId = runtime(id)->connectionId; connectionId && m_registry)
        runDetached(
            m_registry->closeConnection(*connectionId), u"closing a connection"_s); // not awaited
    m_configs.removeAt(index);
    m_runtimes.erase(id);
    const bool wasActive = m_activeConfigId == id;
    // The first remaining config takes over: removing the active B from A, B, C activates A. With
    // none left the id is empty until ensureOneConfig() adds a connection.
    if (wasActive)
        m_activeConfigId
            = m_configs.isEmpty() ? std::nullopt : std::optional<QString>(m_configs.first()->id);
    emit configsChanged();
    // The entry is already erased, so listeners that ask for the runtime get the empty one.
    emit runtimeChanged(id);
    if (wasActive)
        emit activeConfigChanged();
    persist();
    ensureOneConfig();
}

void ConnectionStore::setActiveConfig(const QString &requestedId)
{
    // A copy: callers often pass the id of the very record this replaces or removes.
    const QString id = requestedId;
    m_activeConfigId = id;
    emit activeConfigChanged();
    persist();
}

// Replaces the whole runtime, so callers that want to keep fields start from a copy of the current
// one. Nothing is scheduled for saving, since live state is held in memory only.
void ConnectionStore::setRuntime(const QString &id, ConnectionRuntime runtime)
{
    m_runtimes[id] = std::make_shared<const ConnectionRuntime>(std::move(runtime));
    emit runtimeChanged(id);
}

// Takes the id by value because the coroutine outlives the caller's string once it suspends. The
// runtime goes from connecting, perhaps through authorizing, to connected, error or empty.
QCoro::Task<> ConnectionStore::connect(QString id)
{
    const ConfigPtr config = this->config(id);
    if (!config || !m_registry)
        co_return;
    m_activeConfigId = id;
    ConnectionRuntime connecting;
    connecting.status = RuntimeStatus::Connecting;
    setRuntime(id, connecting);
    emit activeConfigChanged();
    persist();

    QPointer<ConnectionStore> self(this);
    // Held apart from the store: if the store goes away during the connect, the registry may still
    // be there and has to close the new connection.
    QPointer<SessionRegistry> registry = m_registry;
    // Bound to a name first: g++ 12 destroys a capturing lambda that is a temporary inside a
    // co_await expression twice.
    std::function<void(const QString &)> onAuthorizing = [self, id](const QString &) {
        if (!self)
            return;
        ConnectionRuntime authorizing = *self->runtime(id);
        authorizing.status = RuntimeStatus::Authorizing;
        self->setRuntime(id, authorizing);
    };
    const AbortSignal cancel;
    // This copy and the local one act on the same signal: cancelConnect() aborts through the map,
    // and the local one is asked further down whether that happened.
    m_connectCancels[id] = cancel;
    auto result = co_await m_registry->openConnection(*config, std::move(onAuthorizing), cancel);
    if (self) {
        // A second connect() for the same id replaces the entry. Without the comparison, the first
        // attempt to finish would remove the second one's signal and leave it impossible to
        // cancel.
        if (const auto it = m_connectCancels.find(id);
            it != m_connectCancels.end() && it->second == cancel)
            m_connectCancels.erase(it);
    }
    if (!self || !this->config(id)) {
        // Removed while connecting: nothing may stay open or be recorded under its id.
        if (result && registry)
            co_await registry->closeConnection(result->connectionId);
        co_return;
    }
    // Both conditions matter: an error with this code that cancelConnect() did not cause is shown
    // as a failure below.
    if (!result && result.error().symbolicCode == u"CANCELLED" && cancel.aborted()) {
        setRuntime(id, EMPTY_RUNTIME); // the user gave the sign-in up: nothing went wrong
        co_return;
    }
    if (!result) {
        ConnectionRuntime failed;
        failed.status = RuntimeStatus::Error;
        failed.error = result.error().message;
        failed.serverOutput = result.error().serverOutput;
        failed.serverEnd = result.error().serverEnd;
        setRuntime(id, failed);
        co_return;
    }
    if (result->oauth) {
        // Read again: the user may have edited the config while it was connecting.
        HttpSettings http = this->config(id)->http;
        http.oauth = result->oauth;
        ConfigPatch patch;
        patch.http = http;
        updateConfig(id, patch);
    }
    ConfigPatch info;
    // Filled by position, so the values must stay in the order of ConnectionInfo's fields:
    // identity, capabilities, instructions, time of the test, protocol version.
    info.info = ConnectionInfo {result->serverInfo, result->capabilities, result->instructions,
        QDateTime::currentMSecsSinceEpoch(), result->protocolVersion};
    // Saved before the runtime turns to connected, so whoever reacts to that change already finds
    // the new info in the config.
    updateConfig(id, info);

    ConnectionRuntime connected;
    connected.connectionId = result->connectionId;
    connected.status = RuntimeStatus::Connected;
    connected.serverInfo = result->serverInfo;
    connected.capabilities = result->capabilities;
    connected.instructions = result->instructions;
    connected.protocolVersion = result->protocolVersion;
    connected.supportedVersions = result->supportedVersions;
    setRuntime(id, connected);
}

// Only raises the signal; the entry is removed by connect() once openConnection() returns. Without
// an attempt under way this does nothing.
void ConnectionStore::cancelConnect(const QString &id)
{
    if (const auto it = m_connectCancels.find(id); it != m_connectCancels.end())
        it->second.abort();
}

QCoro::Task<> ConnectionStore::disconnect()
{
    if (!m_activeConfigId)
        co_return;
    // Copied before the suspension: the user may activate another connection while this one
    // closes, and the runtime to reset is still the old one's.
    const QString id = *m_activeConfigId;
    QPointer<ConnectionStore> self(this);
    if (const auto connectionId = runtime(id)->connectionId; connectionId && m_registry)
        co_await m_registry->closeConnection(*connectionId);
    if (self)
        setRuntime(id, EMPTY_RUNTIME);
}

// Changes only the shown state of the active connection and closes nothing in the registry. With a
// message the state is an error, without one it is plainly disconnected.
void ConnectionStore::markDisconnected(const std::optional<QString> &message)
{
    if (!m_activeConfigId)
        return;
    ConnectionRuntime runtime;
    if (message) {
        runtime.status = RuntimeStatus::Error;
        runtime.error = *message;
    }
    setRuntime(*m_activeConfigId, runtime);
}

std::optional<QString> ConnectionStore::activeConnectionId() const
{
    if (!m_activeConfigId)
        return std::nullopt;
    // Also empty while the active connection is connecting or has failed, because connect() fills
    // in the id only on success.
    return runtime(*m_activeConfigId)->connectionId;
}

} // namespace Ostrakon::Core
