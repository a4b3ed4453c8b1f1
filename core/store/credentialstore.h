#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <map>

namespace Ostrakon::Core {

// The secrets of saved connections in the operating system's credential store (Keychain,
// Secret Service, Credential Manager), one entry per config id. When that store cannot be
// reached, the secrets are kept in memory for this run only and warning() says so; they are
// never written anywhere in plain.
class CredentialStore : public QObject
{
    Q_OBJECT
public:
    explicit CredentialStore(
        QString service = QStringLiteral("Ostrakon"), QObject *parent = nullptr);

    // The entry of a config; null when there is none.
    QCoro::Task<Json> read(QString configId);
    // True when the system store took the entry; false when it is kept in memory only.
    QCoro::Task<bool> write(QString configId, Json credentials);
    QCoro::Task<> remove(QString configId);

    bool available() const { return m_available; }
    // Writes and removals still on their way to the system store.
    int pending() const { return m_pending; }
    QString warning() const { return m_warning; }

signals:
    void warningChanged(const QString &warning);
    void settled(); // the last pending write or removal finished

private:
    void becomeUnavailable(const QString &reason);

    void finishOne();

    QString m_service;
    int m_pending = 0;
    bool m_available = true;
    QString m_warning;
    std::map<QString, Json> m_memory; // used once the system store is unavailable
};

} // namespace Ostrakon::Core
