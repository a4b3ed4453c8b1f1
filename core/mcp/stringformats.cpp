/*
 * Decides whether a string fits a named format: check(), at the end, picks a predicate by the
 * exact name and returns its answer. The internationalised formats share the code of the plain
 * ones and differ by a flag. Predicates build on each other: an email's domain goes to the host
 * name or IP address tests, a date-time is split into a date and a time, and a relative JSON
 * pointer ends in a plain one. Host names, URIs and templates are first turned into code points,
 * while the other scanners work on bytes. No state is kept between calls.
 */
#include "stringformats.h"

#include "core/mcp/idna.h"

#include "core/mcp/ecmaregex.h"

#include <QString>
#include <QStringList>

#include <arpa/inet.h>

#include <optional>
#include <string_view>
#include <variant>

namespace Ostrakon::Core::StringFormats {

namespace {

// Accepts ASCII letters only. A locale or Unicode test would let characters through that URI
// schemes and plain host names do not allow.
bool isAlpha(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}
bool isHex(char32_t c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The characters a URI may hold in its parts without escaping; validChars() adds the ones that a
// given part allows besides.
bool isUnreserved(char32_t c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char32_t c)
{
    return std::u32string_view(U"!$&'()*+,;=").find(c) != std::u32string_view::npos;
}

// RFC 3987 ucschar and iprivate ranges.
bool isUcsChar(char32_t c)
{
    // The mask leaves out the last two code points of each supplementary plane: U+1FFFD passes,
    // U+1FFFE does not.
    return (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFEF) || (c >= 0x10000 && c <= 0xEFFFD && (c & 0xFFFF) <= 0xFFFD)
        || (c >= 0xE000 && c <= 0xF8FF);
}

// Gives one element per code point, so that indexes and lengths count characters, not bytes.
// Malformed UTF-8 is not reported: QString puts U+FFFD in its place, and the caller's character
// tests then judge that.
std::u32string toUtf32(const std::string &value)
{
    const QString text = QString::fromUtf8(value.data(), qsizetype(value.size()));
    const QList<uint> codes = text.toUcs4();
    return std::u32string(codes.begin(), codes.end());
}

// Every character is allowed by `extra`, unreserved, a sub-delimiter, ':' '@', an
// international character when `iri`, or a valid %-escape.
template<class Extra> bool validChars(std::u32string_view text, bool iri, Extra extra)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == '%') {
            // Both hex digits must lie inside the text. For "%4" at i = 0 the test is 2 >= 2 and
            // fails the text; "%41" passes and its digits are stepped over.
            if (i + 2 >= text.size() + 0 || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        // ':' and '@' pass here for every part, so a part that must not hold them, such as the
        // host in isUri(), needs a test of its own.
        if (isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || extra(c))
            continue;
        if (iri && isUcsChar(c))
            continue;
        return false;
    }
    return true;
}

// Needs four decimal parts from 0 to 255 with single dots between them. Each turn of the loop
// reads one part and then either ends at the end of the text or steps over a dot.
bool isIpv4(std::string_view text)
{
    int parts = 0;
    size_t i = 0;
    while (true) {
        size_t start = i;
        int value = 0;
        while (i < text.size() && isDigit(char32_t(text[i]))) {
            value = value * 10 + (text[i] - '0');
            // Tested after each digit, so a long run such as "99999999999" stops at 999 and
            // `value` cannot overflow.
            if (value > 255)
                return false;
            ++i;
        }
        const size_t length = i - start;
        if (length == 0 || length > 3 || (length > 1 && text[start] == '0'))
            return false;
        ++parts;
        if (i == text.size())
            break;
        // With four parts read, even a dot is too much, so "1.2.3.4." and "1.2.3.4.5" both end
        // here.
        if (text[i] != '.' || parts == 4)
            return false;
        ++i;
    }
    return parts == 4;
}

bool isIpv6(const std::string &text)
{
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
        return false;
    in6_addr address;
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// Judges one label on its own; the length of the whole name and the decoding of "xn--" labels are
// left to isHostname(). An empty label fails, which is what refuses "a..b" and a name with a dot
// at its end.
bool isHostnameLabel(std::u32string_view label, bool idn)
{
    if (label.empty() || label.front() == '-' || label.back() == '-')
        return false;
    // The size test keeps the indexes in range. A label such as "ab--cd" is refused here, since
    // that hyphen pair is reserved for encoded labels.
    if (label.size() >= 4 && label[2] == '-' && label[3] == '-') {
        // Only punycode ("xn--") may use hyphens in the third and fourth place.
        if (!((label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N')))
            return false;
    }
    if (idn) {
        // A label never starts with a combining mark; the Hangul tone marks are disallowed.
        const QString first = QString::fromUcs4(&label.front(), 1);
        if (first.at(0).isMark())
            return false;
        if (label.find(char32_t(0x302E)) != std::u32string_view::npos
            || label.find(char32_t(0x302F)) != std::u32string_view::npos)
            return false;
    }
    size_t bytes = 0;
    for (char32_t c : label) {
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (isAlpha(c) || isDigit(c) || c == '-')
            continue;
        if (!idn || c < 0x80)
            return false;
        // Punctuation and symbols are not letters of any script.
        const QString ch = QString::fromUcs4(&c, 1);
        if (!ch.at(0).isLetterOrNumber() && !ch.at(0).isMark() && c != 0x00B7 && c != 0x0375
            && c != 0x05F3 && c != 0x05F4 && c != 0x30FB && c != 0x200C && c != 0x200D)
            return false;
    }
    return idn || bytes <= 63;
}

// Host names of letters, digits and hyphens; A-labels ("xn--") must decode, canonically, to
// valid U-labels; with `idn`, U-labels are allowed as they are. Every label must fit 63 octets
// and the whole name 253 in its ASCII form, and a name with right-to-left labels must follow
// the Bidi rule.
bool isHostname(const std::string &value, bool idn)
{
    // Works on code points, because the label rules and Punycode are defined on characters. The
    // text is split at dots, and each label takes one of three ways: non-ASCII, encoded with
    // "xn--", or plain ASCII.
    std::u32string text = toUtf32(value);
    if (idn) {
        // Ideographic and full-width full stops separate labels as '.' does.
        for (char32_t &c : text) {
            if (c == 0x3002 || c == 0xFF0E || c == 0xFF61)
                c = '.';
        }
    }
    // The byte count equals the ASCII length only for a name without U-labels, so with `idn` the
    // limit of 253 has to wait until the encoded lengths are summed up.
    if (text.empty() || (!idn && value.size() > 253))
        return false;
    std::vector<std::u32string> labels;
    size_t asciiLength = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::u32string label
            = text.substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
        // No label of more than 63 characters fits 63 octets in any form (and Punycode's cost
        // grows with the square of the length).
        if (label.size() > 63)
            return false;
        const bool ascii
            = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
        size_t length = label.size();
        // A non-ASCII label is measured by what it becomes in DNS, not by its own size.
        if (!ascii) {
            if (!idn || !Idna::isValidULabel(label))
                return false;
            const auto encoded = Idna::encodePunycode(label);
            if (!encoded)
                return false;
            // The 4 stands for the "xn--" prefix. "münchen" has 7 characters but encodes to
            // "mnchen-3ya", which is 10, so it counts as 14.
            length = 4 + encoded->size();
            labels.push_back(label);
        } else if (label.size() > 4 && (label[0] == 'x' || label[0] == 'X')
            && (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-') {
            std::u32string encoded = label.substr(4);
            // Case does not matter in an A-label, but the comparison with the encoder's output
            // below is exact, so upper-case letters are lowered first.
            for (char32_t &c : encoded)
                c = c >= 'A' && c <= 'Z' ? c + 32 : c;
            const auto decoded = Idna::decodePunycode(encoded);
            // Encoding the decoded text again must give the same letters back; otherwise two
            // spellings could stand for one name. A result of nothing but ASCII is refused too, as
            // such a label needs no encoding.
            if (!decoded
                || std::all_of(
                    decoded->begin(), decoded->end(), [](char32_t c) { return c < 0x80; })
                || Idna::encodePunycode(*decoded) != encoded || !Idna::isValidULabel(*decoded))
                return false;
            // The decoded form is kept, since the Bidi rule looks at the real characters and
            // "xn--" text would hide them.
            labels.push_back(*decoded);
        } else {
            if (!isHostnameLabel(label, false))
                return false;
            labels.push_back(label);
        }
        if (length > 63)
            return false;
        // The extra 1 is the dot after the label. The last label has none, so the return below
        // takes it off again: "a.example" gives 2 + 8 - 1 = 9.
        asciiLength += length + 1;
        if (dot == std::u32string::npos)
            break;
        start = dot + 1;
    }
    // The Bidi rule needs the complete list, because one right-to-left label puts conditions on
    // the others.
    return asciiLength - 1 <= 253 && Idna::satisfiesBidiRule(labels);
}

// Splits at the last '@' and judges the two sides apart. With `idn`, the local part may hold
// non-ASCII bytes and the domain may hold U-labels.
bool isEmail(const std::string &value, bool idn)
{
    // The last '@' is the separator because a quoted local part may hold one itself, as in
    // "\"a@b\"@example.com".
    const size_t at = value.rfind('@');
    // Both sides must be non-empty; the front() and back() calls below rely on it.
    if (at == std::string::npos || at == 0 || at + 1 == value.size())
        return false;
    const std::string local = value.substr(0, at);
    const std::string domain = value.substr(at + 1);

    if (local.size() >= 2 && local.front() == '"' && local.back() == '"') {
        for (size_t i = 1; i + 1 < local.size(); ++i) {
            const unsigned char c = local[i];
            if (c == '\\') {
                ++i;
                continue;
            }
            if (c == '"' || (c < 0x20 && c != '\t'))
                return false;
        }
    } else {
        // Unquoted, dots may only stand between other characters: "a.b" passes, while ".a", "a."
        // and "a..b" do not.
        if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
            return false;
        static const std::string_view atext = "!#$%&'*+-/=?^_`{|}~.";
        for (unsigned char c : local) {
            if (std::isalnum(c) || atext.find(char(c)) != std::string_view::npos)
                continue;
            // The bytes of a multi-byte UTF-8 character are let through one by one, without a look
            // at which character they form.
            if (idn && c >= 0x80)
                continue;
            return false;
        }
    }

    // An address in brackets replaces the host name. "[IPv6:::1]" loses its brackets and the 5
    // characters of the tag, leaving "::1"; without the tag the content must be IPv4. "[]" yields
    // an empty text, which isIpv4() refuses.
    if (domain.front() == '[' && domain.back() == ']') {
        const std::string literal = domain.substr(1, domain.size() - 2);
        if (literal.rfind("IPv6:", 0) == 0)
            return isIpv6(literal.substr(5));
        return isIpv4(literal);
    }
    return isHostname(domain, idn);
}

// RFC 3986 (and with `iri`, RFC 3987). `reference` allows relative references.
bool isUri(const std::string &value, bool reference, bool iri)
{
    const std::u32string text = toUtf32(value);
    if (!iri) {
        for (char32_t c : text) {
            if (c >= 0x80)
                return false;
        }
    }
    // `rest` shrinks as parts are cut off: scheme from the front, then fragment and query from the
    // back, then the authority. What remains at the end is the path.
    std::u32string_view rest(text);

    // scheme
    std::u32string_view scheme;
    const size_t colon = rest.find(':');
    const size_t delimiter = rest.find_first_of(U"/?#");
    // A colon ends a scheme only when it comes before the first '/', '?' or '#'. In "/a:b" the
    // colon belongs to the path, so the text can pass only as a reference.
    if (colon != std::u32string_view::npos
        && (delimiter == std::u32string_view::npos || colon < delimiter)) {
        scheme = rest.substr(0, colon);
        if (scheme.empty() || !isAlpha(scheme.front()))
            return false;
        for (char32_t c : scheme) {
            if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'))
                return false;
        }
        rest.remove_prefix(colon + 1);
    } else if (!reference) {
        // An empty text ends here too, so it is a valid reference but not a valid URI.
        return false;
    }

    // fragment and query
    std::u32string_view fragment, query;
    // The fragment goes first because it may hold a '?': in "a#b?c" the fragment is "b?c" and
    // there is no query.
    if (const size_t hash = rest.find('#'); hash != std::u32string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::u32string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    // RFC 3987 iprivate: private-use characters are allowed in a query.
    const auto queryChar = [iri](char32_t c) {
        return c == '/' || c == '?'
            || (iri
                && ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD)
                    || (c >= 0x100000 && c <= 0x10FFFD)));
    };
    if (!validChars(fragment, iri, [](char32_t c) { return c == '/' || c == '?'; })
        || !validChars(query, iri, queryChar))
        return false;

    // authority
    if (rest.substr(0, 2) == U"//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        std::u32string_view authority = rest.substr(0, slash);
        rest = slash == std::u32string_view::npos ? std::u32string_view() : rest.substr(slash);
        // The first "@" ends the user information, which never holds one.
        if (const size_t at = authority.find('@'); at != std::u32string_view::npos) {
            if (!validChars(authority.substr(0, at), iri, [](char32_t) { return false; }))
                return false;
            authority.remove_prefix(at + 1);
        }
        std::u32string_view host = authority;
        if (!authority.empty() && authority.front() == '[') {
            const size_t close = authority.find(']');
            if (close == std::u32string_view::npos)
                return false;
            const std::u32string literal(authority.substr(1, close - 1));
            std::string ascii(literal.begin(), literal.end());
            if (!(ascii.size() > 1 && (ascii[0] == 'v' || ascii[0] == 'V')) && !isIpv6(ascii))
                return false;
            // The literal has been checked, so the host is emptied; its null data pointer makes
            // the host name test below skip it.
            host = {};
            authority.remove_prefix(close + 1);
            // After the bracket only a port may follow: "[::1]:80" passes, "[::1]80" does not.
            if (!authority.empty() && authority.front() != ':')
                return false;
            if (!authority.empty())
                authority.remove_prefix(1);
        } else if (const size_t portColon = authority.rfind(':');
                   portColon != std::u32string_view::npos) {
            // From here on `authority` holds the port alone. The last colon is used, so in
            // "a:b:80" the host is "a:b", which the colon test below refuses.
            host = authority.substr(0, portColon);
            authority.remove_prefix(portColon + 1);
        } else {
            authority = {};
        }
        if (host.data() != nullptr && host.data() != authority.data()) {
            if (!validChars(host, iri, [](char32_t c) { return c != ':' && false; }))
                return false;
            for (char32_t c : host) {
                if (c == ':' || c == '@')
                    return false;
            }
        }
        if (host.data() != authority.data()) {
            for (char32_t c : authority) {
                if (!isDigit(c))
                    return false;
            }
        }
    } else if (scheme.empty() && !rest.empty()) {
        // A relative path's first segment has no colon (it would read as a scheme).
        const size_t slash = rest.find('/');
        if (rest.substr(0, slash).find(':') != std::u32string_view::npos)
            return false;
    }

    // path
    return validChars(rest, iri, [](char32_t c) { return c == '/'; });
}

bool isJsonPointer(std::string_view text)
{
    // An empty pointer is valid and names the whole document.
    if (text.empty())
        return true;
    if (text.front() != '/')
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // '~' is the escape character and must be followed by 0 or 1: "/a~1b" passes, "/a~" and
        // "/a~2" do not. The bounds test comes first so that nothing is read past the end.
        if (text[i] == '~' && (i + 1 >= text.size() || (text[i + 1] != '0' && text[i + 1] != '1')))
            return false;
    }
    return true;
}

// A count of levels to go up, followed by '#' or a plain pointer. "0", "2#" and "1/a" pass; "01"
// fails for its leading zero and "/a" for lacking a number.
bool isRelativeJsonPointer(std::string_view text)
{
    size_t digits = 0;
    while (digits < text.size() && isDigit(char32_t(text[digits])))
        ++digits;
    if (digits == 0 || (digits > 1 && text[0] == '0'))
        return false;
    const std::string_view rest = text.substr(digits);
    return rest == "#" || isJsonPointer(rest);
}

bool isRegex(const std::string &text)
{
    // The pattern is valid when compile() yields an EcmaRegex; the result is then dropped, as just
    // the answer is wanted.
    return std::holds_alternative<std::shared_ptr<const EcmaRegex>>(EcmaRegex::compile(text));
}

bool isUriTemplate(const std::string &value)
{
    const std::u32string text = toUtf32(value);
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // The brace that closes an expression is stepped over with `i = close`, so one seen here
        // has no opening partner.
        if (c == '}')
            return false;
        if (c != '{') {
            if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^'
                || c == '`' || c == '|')
                return false;
            continue;
        }
        const size_t close = text.find('}', i + 1);
        if (close == std::u32string::npos)
            return false;
        std::u32string_view expression(text.data() + i + 1, close - i - 1);
        // One operator character may lead the expression. It is removed before the test for
        // emptiness, so "{+}" fails just as "{}" does.
        if (!expression.empty()
            && std::u32string_view(U"+#./;?&=,!@|").find(expression.front())
                != std::u32string_view::npos)
            expression.remove_prefix(1);
        if (expression.empty())
            return false;
        size_t start = 0;
        // One turn for each variable between commas. A doubled or trailing comma gives an empty
        // name, which is refused below.
        while (true) {
            const size_t comma = expression.find(',', start);
            std::u32string_view spec = expression.substr(start,
                comma == std::u32string_view::npos ? std::u32string_view::npos : comma - start);
            // A variable has either '*' or a ":length", not both. In "a:3*" the star is removed
            // and the colon stays, so the name test refuses it.
            if (!spec.empty() && spec.back() == '*')
                spec.remove_suffix(1);
            else if (const size_t prefix = spec.find(':'); prefix != std::u32string_view::npos) {
                const std::u32string_view length = spec.substr(prefix + 1);
                // The length runs from 1 to 9999: at most four digits, and the first may not be 0.
                if (length.empty() || length.size() > 4 || length.front() == '0')
                    return false;
                for (char32_t d : length) {
                    if (!isDigit(d))
                        return false;
                }
                spec = spec.substr(0, prefix);
            }
            if (spec.empty())
                return false;
            // A name is made of ASCII letters, digits, '_' and %-escapes. A dot may neither come
            // first nor follow another dot.
            for (size_t k = 0; k < spec.size(); ++k) {
                const char32_t v = spec[k];
                if (v == '%') {
                    if (k + 2 >= spec.size() || !isHex(spec[k + 1]) || !isHex(spec[k + 2]))
                        return false;
                    k += 2;
                } else if (!(isAlpha(v) || isDigit(v) || v == '_'
                               || (v == '.' && k > 0 && spec[k - 1] != '.'))) {
                    return false;
                }
            }
            if (comma == std::u32string_view::npos)
                break;
            start = comma + 1;
        }
        // Continues at the closing brace; the loop's own ++i then moves past it.
        i = close;
    }
    return true;
}

bool daysValid(int year, int month, int day)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be in range before it is used as an index into the table.
    if (month < 1 || month > 12 || day < 1)
        return false;
    // Centuries are leap years only when 400 divides them: 2000 has a 29 February, 1900 does not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Reads exactly `count` digits at `pos`; no backtracking, no regular expression.
std::optional<int> digitsAt(std::string_view text, size_t pos, size_t count)
{
    // The bounds are checked here, so isTime() may ask for an offset before it knows that the text
    // is long enough.
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isDate(std::string_view text)
{
    // The size is tested first, as the fixed positions are read straight after. It also makes
    // single-digit months such as "2024-1-05" fail.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2),
               day = digitsAt(text, 8, 2);
    return year && month && day && daysValid(*year, *month, *day);
}

bool isTime(std::string_view text)
{
    // Eight characters for "HH:MM:SS" and at least one for the zone, which is mandatory. This
    // makes position 8 readable below.
    if (text.size() < 9 || text[2] != ':' || text[5] != ':')
        return false;
    const auto hour = digitsAt(text, 0, 2), minute = digitsAt(text, 3, 2),
               second = digitsAt(text, 6, 2);
    if (!hour || !minute || !second)
        return false;
    size_t pos = 8;
    if (text[pos] == '.') {
        const size_t first = ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        // A point needs at least one digit after it; the number of digits is not limited.
        if (pos == first)
            return false;
    }
    if (pos >= text.size())
        return false;
    int offsetHours = 0, offsetMinutes = 0, sign = 1;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        if (pos + 1 != text.size())
            return false;
    } else if (text[pos] == '+' || text[pos] == '-') {
        sign = text[pos] == '-' ? -1 : 1;
        const auto h = digitsAt(text, pos + 1, 2), m = digitsAt(text, pos + 4, 2);
        // The length is compared before the colon is read, so a cut-off zone such as "+01" ends
        // here without reading past the end.
        if (pos + 6 != text.size() || text[pos + 3] != ':' || !h || !m)
            return false;
        offsetHours = *h;
        offsetMinutes = *m;
        if (offsetHours > 23 || offsetMinutes > 59)
            return false;
    } else {
        return false;
    }
    // A second of 60 is let through for now and is judged below, once the zone is known.
    if (*hour > 23 || *minute > 59 || *second > 60)
        return false;
    if (*second == 60) {
        // A leap second exists only at 23:59:60 UTC.
        int utc = (*hour * 60 + *minute) - sign * (offsetHours * 60 + offsetMinutes);
        // The local time minus its offset may fall into the day before or after. "01:29:60+01:30"
        // gives 89 - 90 = -1, which wraps to 1439, that is 23:59, and passes.
        utc = ((utc % 1440) + 1440) % 1440;
        return utc == 23 * 60 + 59;
    }
    return true;
}

bool isDateTime(std::string_view text)
{
    // isDate() needs exactly ten characters, so the separator can only be at position 10; a space
    // in its place is not accepted.
    const size_t t = text.find_first_of("Tt");
    return t != std::string_view::npos && isDate(text.substr(0, t)) && isTime(text.substr(t + 1));
}

// RFC 3339 appendix A: "P" and then a date part (years, months, days, each only after the
// larger ones), a time part after "T" (hours, minutes, seconds likewise), or weeks alone.
bool isDuration(std::string_view text)
{
    size_t pos = 0;
    // The units of one part in order, each taking digits first; returns the units found.
    const auto part = [&](std::string_view units) -> std::string {
        std::string found;
        size_t next = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            size_t digits = pos;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
                ++digits;
            if (digits == text.size())
                return "!"; // digits without a unit
            // The search starts after the last unit found, so a repeated or smaller-before-larger
            // unit fails: in "1D1Y" nothing is left to search once D was taken.
            const size_t unit = units.find(text[digits], next);
            if (unit == std::string_view::npos)
                return "!";
            found += text[digits];
            next = unit + 1;
            pos = digits + 1;
        }
        return found;
    };
    // Each unit found must follow the one before it without a gap ("1Y2D" lacks months).
    const auto contiguous = [](const std::string &found, std::string_view units) {
        if (found.empty())
            return true;
        const size_t first = units.find(found.front());
        // For "YD" the slice of "YMD" with the same length is "YM", so it differs; "MD" matches
        // its slice.
        return units.substr(first, found.size()) == found;
    };
    // The shortest durations, such as "P1D", have three characters; "PT" fails here.
    if (text.size() < 3 || text[0] != 'P')
        return false;
    pos = 1;
    const std::string date = part("YMWD");
    if (date == "!")
        return false;
    // Weeks stand alone, so nothing may follow them: "P2W" passes, "P2WT1H" does not.
    if (date == "W")
        return pos == text.size();
    // The search for W must come before contiguous(): "YMD" has no W, and a position of npos
    // passed to substr() would throw.
    if (date.find('W') != std::string::npos || !contiguous(date, "YMD"))
        return false;
    if (pos == text.size())
        return !date.empty();
    if (text[pos] != 'T')
        return false;
    ++pos;
    const std::string time = part("HMS");
    // A 'T' promises a time, so "P1DT" fails for its empty list of units. Fractions such as
    // "PT1.5S" fail too, as '.' is no unit.
    return time != "!" && !time.empty() && contiguous(time, "HMS") && pos == text.size();
}

bool isUuid(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The dashes split the text into groups of 8, 4, 4, 4 and 12 hex digits of either case.
        // The version and variant digits are not looked at.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !isHex(char32_t(static_cast<unsigned char>(text[i]))))
            return false;
    }
    return true;
}

} // namespace

bool check(const std::string &format, const std::string &value)
{
    if (format == "email")
        return isEmail(value, false);
    if (format == "idn-email")
        return isEmail(value, true);
    if (format == "hostname")
        return isHostname(value, false);
    if (format == "idn-hostname")
        return isHostname(value, true);
    if (format == "ipv4")
        return isIpv4(value);
    if (format == "ipv6")
        return isIpv6(value);
    // The two flags are `reference` and `iri`, in that order, for this and the next three formats.
    if (format == "uri")
        return isUri(value, false, false);
    if (format == "uri-reference")
        return isUri(value, true, false);
    if (format == "iri")
        return isUri(value, false, true);
    if (format == "iri-reference")
        return isUri(value, true, true);
    if (format == "json-pointer")
        return isJsonPointer(value);
    if (format == "relative-json-pointer")
        return isRelativeJsonPointer(value);
    if (format == "regex")
        return isRegex(value);
    if (format == "uri-template")
        return isUriTemplate(value);
    if (format == "date")
        return isDate(value);
    if (format == "time")
        return isTime(value);
    if (format == "date-time")
        return isDateTime(value);
    if (format == "duration")
        return isDuration(value);
    if (format == "uuid")
        return isUuid(value);
    return true;
}

} // namespace Ostrakon::Core::StringFormats
