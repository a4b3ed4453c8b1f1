#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Ostrakon::Core {

// A regular expression of a JSON Schema ("pattern", "patternProperties", the "regex" format),
// read as ECMA-262 asks as far as PCRE2 allows: UTF-8, \uXXXX escapes, "$" only at the very
// end, ASCII \d and \w. PCRE2 keeps its backtracking on the heap, not on the stack, and every
// match runs within fixed limits: a server's strings can make a match give up, never crash.
class EcmaRegex
{
public:
    enum class Match { Yes, No, LimitExceeded };

    // The compiled expression, or the reason it cannot be compiled.
    static std::variant<std::shared_ptr<const EcmaRegex>, QString> compile(
        std::string_view pattern);

    ~EcmaRegex();
    EcmaRegex(const EcmaRegex &) = delete;
    EcmaRegex &operator=(const EcmaRegex &) = delete;

    // Whether the expression matches anywhere in `text` (which must be valid UTF-8).
    Match search(std::string_view text) const;
    const std::string &pattern() const { return m_pattern; }

private:
    // The pattern as PCRE2 reads it with ECMA-262's meaning, or why it is not ECMA-262.
    static std::variant<std::string, QString> translate(std::string_view pattern);

    EcmaRegex() = default;
    struct Code;
    std::unique_ptr<Code> m_code;
    std::string m_pattern;
};

} // namespace Ostrakon::Core
