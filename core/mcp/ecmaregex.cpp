/*
 * Runs ECMA-262 regular expressions on PCRE2. compile first has translate rewrite the pattern
 * where the two dialects differ, or refuse it with a message, and then gives the result to
 * pcre2_compile; the compiled code is kept in a shared, constant EcmaRegex. search runs that code
 * on a text under fixed limits and tells a match, no match and a search that was given up apart.
 * Compiling and matching take their settings from one shared Contexts.
 */
#include "ecmaregex.h"

// Has to stand before the include: pcre2.h uses it to map the plain function names to their 8-bit
// versions, which take UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace Ostrakon::Core {

namespace {

// Enough for any sensible pattern on any sensible string; a catastrophic one stops here.
constexpr uint32_t kMatchLimit = 5'000'000;
// Bounds how deeply backtracking may nest, where the limit above counts the total work.
constexpr uint32_t kDepthLimit = 50'000;
// PCRE2 takes this limit in kibibytes, so it comes to 64 MiB.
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
    // Built on first use, which C++ makes thread-safe, and only read afterwards, so searches and
    // compilations can share it.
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

// ECMA-262's white space and line terminators, which "\s" matches whatever the flags.
constexpr const char *kWhiteSpace = "\\t\\n\\x0B\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029"
                                    "\\u202F\\u205F\\u3000\\uFEFF";

// General categories by their long names, which PCRE2 knows only by the short ones.
const char *shortCategory(std::string_view name)
{
    // A name that is not listed gives null, and translate then hands it on unchanged for PCRE2 to
    // accept or refuse.
    static const std::pair<std::string_view, const char *> names[] = {{"Letter", "L"},
        {"Cased_Letter", "LC"}, {"Uppercase_Letter", "Lu"}, {"Lowercase_Letter", "Ll"},
        {"Titlecase_Letter", "Lt"}, {"Modifier_Letter", "Lm"}, {"Other_Letter", "Lo"},
        {"Mark", "M"}, {"Number", "N"}, {"Decimal_Number", "Nd"}, {"digit", "Nd"},
        {"Letter_Number", "Nl"}, {"Other_Number", "No"}, {"Punctuation", "P"}, {"Symbol", "S"},
        {"Separator", "Z"}, {"Space_Separator", "Zs"}, {"Other", "C"}, {"Control", "Cc"}};
    for (const auto &[longName, shortName] : names)
        if (name == longName)
            return shortName;
    return nullptr;
}

} // namespace

std::variant<std::string, QString> EcmaRegex::translate(std::string_view pattern)
{
    // Rewrites what PCRE2 reads otherwise than ECMA-262 does (with the "u" flag), and refuses
    // what ECMA-262 does not have.
    std::string out;
    out.reserve(pattern.size() + 16);
    // True between "[" and its "]", where "[" and "(" are plain characters and \s must not bring
    // brackets of its own.
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            // No \A, \Z, \z anchors, no \a: PCRE2 would take them, ECMA-262 refuses them.
            if (next == 'Z' || next == 'A' || next == 'z' || next == 'a')
                return u"\\"_s + QLatin1Char(next) + u" is not an ECMA-262 escape"_s;
            if (next == 's' && !inClass) {
                out += "["s + kWhiteSpace + "]";
            } else if (next == 'S' && !inClass) {
                out += "[^"s + kWhiteSpace + "]";
            } else if (next == 's') {
                // Already inside brackets, so only the list goes in: [\s,] becomes one class
                // holding the white space and the comma.
                out += kWhiteSpace;
            } else if ((next == 'p' || next == 'P') && i + 2 < pattern.size()
                && pattern[i + 2] == '{') {
                // \p{Letter} becomes \p{L}. Setting `i` to the closing brace lets the loop's own
                // step move past it.
                const size_t close = pattern.find('}', i + 3);
                if (close == std::string_view::npos)
                    return u"an unfinished \\p{...} escape"_s;
                const std::string_view name = pattern.substr(i + 3, close - i - 3);
                const char *category = shortCategory(name);
                out += '\\';
                out += next;
                out += '{';
                out += category ? std::string_view(category) : name;
                out += '}';
                i = close;
                continue;
            } else {
                out += c;
                out += next;
            }
            ++i;
            continue;
        }
        if (inClass) {
            if (c == ']')
                inClass = false;
            out += c;
            continue;
        }
        if (c == '[') {
            // "[]" matches nothing and "[^]" anything; to PCRE2 a "]" there is a member.
            if (pattern.substr(i, 2) == "[]") {
                // An empty negative lookahead: nothing always matches, so its negation always
                // fails.
                out += "(?!)";
                ++i;
                continue;
            }
            if (pattern.substr(i, 3) == "[^]") {
                // White space or anything else, so line breaks too, which a plain dot would leave
                // out.
                out += "[\\s\\S]";
                i += 2;
                continue;
            }
            inClass = true;
            out += c;
            if (i + 1 < pattern.size() && pattern[i + 1] == '^')
                out += pattern[++i];
            continue;
        }
        if (c == '(' && pattern.substr(i, 2) == "(?") {
            const std::string_view rest = pattern.substr(i + 2);
            if (rest.starts_with('P') || rest.starts_with('#'))
                return u"(?"_s + QLatin1Char(rest.front()) + u" is not ECMA-262 syntax"_s;
            // Modifiers apply to a group, "(?i:...)"; flags for the rest of the pattern are not
            // ECMA-262.
            size_t flags = 0;
            // Counts the flag letters after "(?". In (?i) one is followed by ")", which is
            // refused; in (?i:a) a ":" follows and the group passes; (?:a) and (?=a) have none and
            // pass as well.
            while (flags < rest.size()
                && std::string_view("imsx-").find(rest[flags]) != std::string_view::npos)
                ++flags;
            if (flags > 0 && flags < rest.size() && rest[flags] == ')')
                return u"inline flags such as (?i) are not ECMA-262 syntax"_s;
        }
        out += c;
    }
    return out;
}

struct EcmaRegex::Code {
    pcre2_code *code = nullptr;
    // Frees the compiled pattern, so there must be one Code to a pattern: a copy would free it
    // twice.
    ~Code() { pcre2_code_free(code); }
};

// Defined here, after Code, because destroying m_code needs the complete type.
EcmaRegex::~EcmaRegex() = default;

std::variant<std::shared_ptr<const EcmaRegex>, QString> EcmaRegex::compile(std::string_view pattern)
{
    auto translated = translate(pattern);
    if (auto *problem = std::get_if<QString>(&translated))
        return *problem;
    const std::string &pcre = std::get<std::string>(translated);
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_DOLLAR_ENDONLY keeps "$" from matching before a final line break, so a$ does not match
    // "a\n". PCRE2_MATCH_INVALID_UTF lets search take text with broken UTF-8 instead of failing on
    // it. PCRE2_UCP is left out, so \d and \w stay ASCII, as in ECMA-262.
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre.data()), pcre.size(),
        PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF, &error,
        &offset, contexts().compile);
    // The offset counts bytes of the translated pattern, which can be longer than the one passed
    // in.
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
    // Made anew for each search, so concurrent searches on one object share only data they read.
    pcre2_match_data *data = pcre2_match_data_create(1, nullptr);
    const int result = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(text.data()),
        text.size(), 0, 0, data, contexts().match);
    pcre2_match_data_free(data);
    // Zero is a match too: it says that the single offset pair was too small for the pattern's
    // groups, as with (a) on "a". The offsets are not used, so one pair is enough.
    if (result >= 0)
        return Match::Yes;
    if (result == PCRE2_ERROR_NOMATCH)
        return Match::No;
    return Match::LimitExceeded; // the match, depth or heap limit (or an engine error)
}

} // namespace Ostrakon::Core
