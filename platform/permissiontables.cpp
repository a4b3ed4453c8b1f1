/*
 * Holds fixed lists and answers questions against them: program names by exact equality, URLs by
 * prefix. standard() fills the lists, the query methods only read them, and the refusal functions
 * build the error text for a caller whose request was turned down.
 */
#include "permissiontables.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Platform {

PermissionTables PermissionTables::standard()
{
    static const char *const names[] = {
        "npx",
        "npx.cmd",
        "npm",
        "npm.cmd",
        "pnpm",
        "yarn",
        "node",
        "node.exe",
        "bun",
        "bunx",
        "deno",
        "uv",
        "uvx",
        "uv.exe",
        "uvx.exe",
        "pipx",
        "python",
        "python3",
        "python.exe",
        "docker",
        "sh",
        "bash",
        "env",
        "cmd",
    };
    PermissionTables tables;
    for (const char *name : names) {
        const QString n = QString::fromLatin1(name);
        // Name and command are the same for these entries, so the name a caller passes is also the
        // one looked up on PATH.
        tables.m_programs.append({n, n, true});
    }
    tables.m_fetchScope = {u"http://**"_s, u"https://**"_s};
    tables.m_openScope = {u"mailto:*"_s, u"tel:*"_s, u"http://*"_s, u"https://*"_s};
    return tables;
}

std::optional<AllowedProgram> PermissionTables::allowedProgram(const QString &name) const
{
    // A full path or another case, such as "NPX", finds nothing.
    for (const AllowedProgram &program : m_programs) {
        if (program.name == name)
            return program;
    }
    return std::nullopt;
}

bool PermissionTables::mayFetch(const QString &url) const
{
    return matchesScope(url, m_fetchScope);
}

bool PermissionTables::mayOpen(const QString &url) const
{
    return matchesScope(url, m_openScope);
}

// A pattern is a literal prefix (scheme included, compared exactly) followed by "*" or "**",
// both of which stand for any remainder of the URL.
bool PermissionTables::matchesScope(const QString &url, const QStringList &patterns)
{
    for (const QString &pattern : patterns) {
        QString prefix = pattern;
        // "mailto:*" is cut to "mailto:", and one or two stars make no difference. A pattern of
        // stars alone would leave an empty prefix, which every URL starts with, so such an entry
        // would open the scope to everything.
        while (prefix.endsWith(u'*'))
            prefix.chop(1);
        if (url.startsWith(prefix, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QString PermissionTables::spawnRefusal(const QString &program)
{
    return u"program not allowed on the configured shell scope: "_s + program;
}

QString PermissionTables::fetchRefusal(const QString &url)
{
    return u"url not allowed on the configured scope: "_s + url;
}

QString PermissionTables::openRefusal(const QString &url)
{
    return u"Not allowed to open url "_s + url;
}

} // namespace Ostrakon::Platform
