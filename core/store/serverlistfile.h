#pragma once

#include "core/error.h"
#include "core/json.h"
#include "core/store/connectionconfig.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace Ostrakon::Core {

// The server lists other MCP hosts keep: {"mcpServers": {NAME: {...}}} (command, args, env,
// cwd; or url, type/transport and headers) and the editor-style {"servers": {NAME: {"type":
// "stdio" | "http" | "sse", ...}}}, read with comments and trailing commas (JSONC).
class ServerListFile
{
public:
    struct Skipped {
        QString name;
        QString reason;
    };
    struct Import {
        QList<ConnectionConfig> configs; // named, without ids
        QList<Skipped> skipped;
    };
    struct Export {
        Json document; // {"mcpServers": …}
        // What was left out: "NAME: KEY" for each secret replaced by a ${…} placeholder.
        QStringList placeholders;
    };

    // One config per entry that can be mapped, named by its key (a name in `taken`, or met
    // before, gets " (2)", " (3)", …); the others are listed with the reason. Fails when the
    // text is not such a list at all.
    static Result<Import> read(QByteArrayView text, const QStringList &taken = {});
    // The configs as an {"mcpServers": …} document. Environment values and secret headers
    // (Authorization, and names holding TOKEN, SECRET, KEY or PASSWORD) are written as ${NAME}
    // placeholders, and the bearer token of a config as an Authorization header of one.
    static Export write(const QList<ConnectionConfig> &configs);

    // The text without comments and trailing commas, strings untouched.
    static QByteArray stripJsonc(QByteArrayView text);
    static bool isSecretHeader(const QString &name);
};

} // namespace Ostrakon::Core
