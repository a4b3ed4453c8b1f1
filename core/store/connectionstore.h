#pragma once

#include "core/session/activeconnectiongateway.h"
#include "base/abortsignal.h"
#include "core/store/connectionconfig.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace Ostrakon::Core {

class CredentialStore;
class LocalStorage;
class SessionRegistry;

// The saved connections, which one is active, and the live state of each. Records are
// replaced on every change, never changed in place, so a view can tell what changed by
// comparing pointers; the signals say which record changed.
class ConnectionStore : public QObject, public ActiveConnectionSource
{
    Q_OBJECT
public:
    static constexpr char kStorageKey[] = "ostrakon-connections";
    using ConfigPtr = std::shared_ptr<const ConnectionConfig>;
    using RuntimePtr = std::shared_ptr<const ConnectionRuntime>;

    // Without storage the store keeps everything in memory; `readOnly` reads but never writes
    // (the document or the credentials), as the command-line client does.
    ConnectionStore(SessionRegistry *registry, LocalStorage *storage, CredentialStore *credentials,
        bool readOnly = false, QObject *parent = nullptr);
    ~ConnectionStore() override;

    // Reads the saved connections and merges their credentials back, before anything connects;
    // then applies the first-run rule.
    QCoro::Task<> load();

    const QList<ConfigPtr> &configs() const { return m_configs; }
    ConfigPtr config(const QString &id) const;
    std::optional<QString> activeConfigId() const { return m_activeConfigId; }
    RuntimePtr runtime(const QString &id) const;
    QStringList warnings() const { return m_warnings; }

    QString addConfig(const std::optional<QString> &name = std::nullopt);
    // The connection a fresh profile was given, while nobody has changed it.
    std::optional<QString> untouchedFirstRunConfig() const;
    // Saves an imported config as a new connection (its credentials to the credential store,
    // as always) and returns its id.
    QString addImported(const ConnectionConfig &config);
    void duplicateConfig(const QString &id);
    void updateConfig(const QString &id, const ConfigPatch &patch);
    void removeConfig(const QString &id);
    void setActiveConfig(const QString &id);
    QCoro::Task<> connect(QString id);
    QCoro::Task<> disconnect();
    // Ends a connect that waits for the browser; the record goes back to disconnected.
    void cancelConnect(const QString &id);
    void markDisconnected(const std::optional<QString> &message) override;

    std::optional<QString> activeConnectionId() const override;

    // Serialised document, as written to storage (without credentials).
    QByteArray document() const;

    // Changes are written once a burst of them has settled (kWriteDelayMs without another),
    // each write atomic. Writes what is still waiting at once; called before the program ends
    // (the destructor does too).
    static constexpr int kWriteDelayMs = 250;
    void flush();
    bool writePending() const;

signals:
    void configsChanged(); // a config was added or removed
    void configChanged(const QString &id); // a config's record was replaced
    void activeConfigChanged();
    void runtimeChanged(const QString &id);
    void warningsChanged();

private:
    // Adds a new connection and makes it the active one.
    QString append(ConfigPtr config);
    void setRuntime(const QString &id, ConnectionRuntime runtime);
    void connectionLost(const QString &connectionId, const QString &message);
    std::optional<QString> configOfConnection(const QString &connectionId) const;
    void ensureOneConfig();
    void persist(); // schedules a write
    void write();
    void addWarning(const QString &warning);

    QPointer<SessionRegistry> m_registry;
    LocalStorage *m_storage;
    QPointer<CredentialStore> m_credentials;
    bool m_readOnly;
    bool m_loading = false;
    QList<ConfigPtr> m_configs;
    std::optional<QString> m_activeConfigId;
    std::optional<QString> m_firstRunConfigId;
    std::map<QString, RuntimePtr> m_runtimes;
    std::map<QString, AbortSignal> m_connectCancels; // of the connects under way, per config
    std::map<QString, Json> m_savedCredentials; // what the credential store holds, per config
    // Credentials an older document held in plain that no credential store has taken yet: they
    // stay in the document until one does, so that they are never lost.
    std::map<QString, Json> m_plainKept;
    bool m_documentBlocked = false; // the stored file exists but could not be read
    QTimer *m_writeTimer;
    QStringList m_warnings;
};

} // namespace Ostrakon::Core
