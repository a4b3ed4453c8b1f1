#include "ecmaregex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// Enough for any sensible pattern on any sensible string; a catastrophic one stops here.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 50'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

struct Contexts {
    pcre2_compile_context *compile = nullptr;
    pcre2_match_context *match = nullptr;
    Contexts()
    {
        compile = pcre2_compile_context_create(nullptr);
        pcre2_set_compile_extra_options(compile, PCRE2_EXTRA_ALT_BSUX);
        match = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(match, kMatchLimit);
        pcre2_set_depth_limit(match, kDepthLimit);
        pcre2_set_heap_limit(match, kHeapLimitKiB);
    }
    ~Contexts()
    {
        pcre2_compile_context_free(compile);
        pcre2_match_context_free(match);
    }
};

const Contexts &contexts()
{
    static const Contexts shared;
    return shared;
}

QString errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    return length > 0 ? QString::fromUtf8(reinterpret_cast<const char *>(buffer), length)
                      : u"unknown error"_s;
}

} // namespace

struct EcmaRegex::Code {
    pcre2_code *code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

EcmaRegex::~EcmaRegex() = default;

std::variant<std::shared_ptr<const EcmaRegex>, QString> EcmaRegex::compile(std::string_view pattern)
{
    // ECMA-262 has no \Z, \A or \z anchors; PCRE2 would take them as anchors rather than fail.
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            const char next = pattern[i + 1];
            if (next == 'Z' || next == 'A' || next == 'z')
                return u"\\"_s + QLatin1Char(next) + u" is not an ECMA-262 escape"_s;
            ++i;
        }
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
        PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF, &error,
        &offset, contexts().compile);
    if (!code)
        return errorText(error) + u" at offset "_s + QString::number(offset);
    std::shared_ptr<EcmaRegex> regex(new EcmaRegex());
    regex->m_code = std::make_unique<Code>();
    regex->m_code->code = code;
    regex->m_pattern = std::string(pattern);
    return std::shared_ptr<const EcmaRegex>(std::move(regex));
}

EcmaRegex::Match EcmaRegex::search(std::string_view text) const
{
    pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
    const int result = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(text.data()),
        text.size(), 0, 0, data, contexts().match);
    pcre2_match_data_free(data);
    if (result >= 0)
        return Match::Yes;
    if (result == PCRE2_ERROR_NOMATCH)
        return Match::No;
    return Match::LimitExceeded; // the match, depth or heap limit (or an engine error)
}

} // namespace Ostrakon::Core
