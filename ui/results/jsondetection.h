#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

namespace Ostrakon::Gui {

// Whether a text item of a result is JSON, perhaps after a short lead-in ("Here it is: [...]").
// The text is parsed at most twice: whole, then from its first "{" or "[" to its end.
struct JsonDetection {
    std::optional<Core::Json> value; // none: show the text as Markdown
    QString leadIn; // the text before the JSON, without its trailing colons and spaces

    static JsonDetection detect(const QString &text);
};

} // namespace Ostrakon::Gui
