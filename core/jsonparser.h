#pragma once

#include "core/error.h"
#include "core/json.h"

#include <string_view>

namespace Ostrakon::Core {

// Parses JSON text (RFC 8259, UTF-8) into a Json value. Long strings are copied in bulk
// rather than character by character, so a result holding tens of megabytes of text parses
// in a fraction of the time the JSON library's own parser needs. Members of an object keep
// their order; of repeated keys the last value wins. Nesting deeper than kMaxDepth is an error
// rather than a stack overflow.
class JsonParser
{
public:
    static constexpr int kMaxDepth = 2000;

    static Result<Json> parse(std::string_view text);

private:
    explicit JsonParser(std::string_view text) : m_text(text) { }

    Json parseValue(int depth);
    Json parseObject(int depth);
    Json parseArray(int depth);
    std::string parseString();
    Json parseNumber();
    void expectWord(std::string_view word);
    void skipBlanks();
    [[noreturn]] void fail(const char *what) const;

    std::string_view m_text;
    size_t m_pos = 0;
};

} // namespace Ostrakon::Core
