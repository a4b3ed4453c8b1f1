#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Ostrakon::Platform {

struct AllowedProgram {
    QString name; // what a caller passes to spawn
    QString cmd; // what is executed, resolved through PATH
    bool anyArgs = true;
};

// The fixed scopes of the host services: which programs may be spawned, which URLs may be
// fetched and which may be opened. Built once at start-up and never widened at run time.
class PermissionTables
{
public:
    static PermissionTables standard();

    // The entry whose name equals `name` exactly (case-sensitive), if any.
    std::optional<AllowedProgram> allowedProgram(const QString &name) const;
    bool mayFetch(const QString &url) const;
    bool mayOpen(const QString &url) const;

    const QList<AllowedProgram> &allowedPrograms() const { return m_programs; }

    static QString spawnRefusal(const QString &program);
    static QString fetchRefusal(const QString &url);
    static QString openRefusal(const QString &url);

private:
    static bool matchesScope(const QString &url, const QStringList &patterns);

    QList<AllowedProgram> m_programs;
    QStringList m_fetchScope;
    QStringList m_openScope;
};

} // namespace Ostrakon::Platform
