#pragma once

#include "core/json.h"
#include "base/expected.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Ostrakon::Core {

// What went wrong, in the words the views show unchanged, with the protocol's optional
// details.
struct Error {
    QString message;
    std::optional<int> code;
    QString name; // e.g. "McpError", "McpRequestError"; empty for a plain error
    std::optional<Json> data;
    QString symbolicCode; // a code that is a word, e.g. "NO_CONNECTION"
    // For a local server that failed to connect: the last lines of its standard error, and how
    // its process ended when it has (e.g. "the server exited with status 1").
    QStringList serverOutput;
    QString serverEnd;

    Error() = default;
    Error(QString text) : message(std::move(text)) { }
    Error(QString text, std::optional<int> errorCode)
        : message(std::move(text)), code(errorCode) { }
};

// A failed local server's last stderr lines, then "(how it ended)" when it has; empty when
// there is neither.
inline QString serverOutputText(const Error &error)
{
    QStringList lines = error.serverOutput;
    if (!error.serverEnd.isEmpty())
        lines << QStringLiteral("(") + error.serverEnd + QStringLiteral(")");
    return lines.join(QLatin1Char('\n'));
}

template<class T = void> using Result = Expected<T, Error>;

} // namespace Ostrakon::Core
