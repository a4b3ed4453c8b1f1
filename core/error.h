#pragma once

#include "core/json.h"
#include "base/expected.h"

#include <QString>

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

    Error() = default;
    Error(QString text) : message(std::move(text)) { }
    Error(QString text, std::optional<int> errorCode)
        : message(std::move(text)), code(errorCode) { }
};

template<class T = void> using Result = Expected<T, Error>;

} // namespace Ostrakon::Core
