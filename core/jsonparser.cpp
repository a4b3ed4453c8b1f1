/*
 * Reads JSON text by recursive descent, with one cursor, m_pos, that the parse methods share and
 * move forward. parse skips blanks, has parseValue choose a method by the first character, and
 * then insists that nothing but blanks is left. parseObject and parseArray call parseValue again
 * for what they hold, passing the depth along. Errors leave through fail, which throws a
 * ParseFailure from whatever depth was reached; parse catches it and returns it as an Error, so
 * that exception stays inside this code.
 */
#include "jsonparser.h"

#include <cmath>
#include <cstdlib>

#include "core/utf8.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

struct ParseFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Gives 0 to 15, or -1 for a character that is not a hex digit; the caller has to test for -1
// before it uses the result as a number.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The caller passes no surrogates and nothing above 0x10FFFF, so four bytes are enough. For 0xE9
// the second branch writes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

Result<Json> JsonParser::parse(std::string_view text)
{
    JsonParser parser(text);
    try {
        parser.skipBlanks();
        Json value = parser.parseValue(0);
        parser.skipBlanks();
        if (parser.m_pos != text.size())
            parser.fail("unexpected text after the JSON value");
        return value;
    } catch (const ParseFailure &failure) {
        return unexpected(Error(QString::fromUtf8(failure.what())));
    }
}

void JsonParser::fail(const char *what) const
{
    size_t line = 1, column = 1;
    for (size_t i = 0; i < m_pos && i < m_text.size(); ++i) {
        if (m_text[i] == '\n')
            ++line, column = 1;
        else
            ++column;
    }
    throw ParseFailure(std::string(what) + " at line " + std::to_string(line) + ", column "
        + std::to_string(column));
}

void JsonParser::skipBlanks()
{
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++m_pos;
    }
}

// `depth` is the number of containers around this value. Only objects and arrays add one, so the
// limit is tested in their methods and a scalar inside the deepest allowed container still parses.
Json JsonParser::parseValue(int depth)
{
    if (m_pos >= m_text.size())
        fail("unexpected end of input");
    switch (m_text[m_pos]) {
    case '{':
        return parseObject(depth + 1);
    case '[':
        return parseArray(depth + 1);
    case '"':
        return Json(parseString());
    case 't':
        expectWord("true");
        return Json(true);
    case 'f':
        expectWord("false");
        return Json(false);
    case 'n':
        expectWord("null");
        return Json(nullptr);
    default:
        // Whatever starts no other kind of value ends up here too; parseNumber refuses it with
        // "invalid value" unless it begins with a minus sign or a digit.
        return parseNumber();
    }
}

void JsonParser::expectWord(std::string_view word)
{
    // substr stops at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the word is not looked at: in "truex" the "x" is left for the caller, which refuses
    // it.
    if (m_text.substr(m_pos, word.size()) != word)
        fail("invalid literal");
    m_pos += word.size();
}

Json JsonParser::parseObject(int depth)
{
    if (depth > kMaxDepth)
        fail("nesting too deep");
    ++m_pos; // {
    Json object = Json::object();
    skipBlanks();
    if (m_pos < m_text.size() && m_text[m_pos] == '}') {
        ++m_pos;
        return object;
    }
    for (;;) {
        skipBlanks();
        // A comma leads back here, where only a quote is accepted, so {"a":1,} fails at the
        // closing brace.
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            fail("expected a member name");
        std::string key = parseString();
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != ':')
            fail("expected ':' after a member name");
        ++m_pos;
        skipBlanks();
        // The right side of an assignment is evaluated first, so the member is parsed in full
        // before its key is moved into the object. Assigning through the key is also what lets a
        // repeated key replace the earlier value.
        object[std::move(key)] = parseValue(depth);
        skipBlanks();
        if (m_pos >= m_text.size())
            fail("unexpected end of input in an object");
        if (m_text[m_pos] == ',') {
            ++m_pos;
            continue;
        }
        if (m_text[m_pos] == '}') {
            ++m_pos;
            return object;
        }
        fail("expected ',' or '}' in an object");
    }
}

Json JsonParser::parseArray(int depth)
{
    if (depth > kMaxDepth)
        fail("nesting too deep");
    ++m_pos; // [
    Json array = Json::array();
    skipBlanks();
    if (m_pos < m_text.size() && m_text[m_pos] == ']') {
        ++m_pos;
        return array;
    }
    for (;;) {
        skipBlanks();
        // After a comma a value has to follow: in [1,] parseValue meets the bracket and fails with
        // "invalid value".
        array.push_back(parseValue(depth));
        skipBlanks();
        if (m_pos >= m_text.size())
            fail("unexpected end of input in an array");
        if (m_text[m_pos] == ',') {
            ++m_pos;
            continue;
        }
        if (m_text[m_pos] == ']') {
            ++m_pos;
            return array;
        }
        fail("expected ',' or ']' in an array");
    }
}

std::string JsonParser::parseString()
{
    ++m_pos; // opening quote
    std::string out;
    for (;;) {
        // Copy the run up to the next quote, backslash or control character in one go.
        const size_t start = m_pos;
        const char *data = m_text.data();
        size_t end = start;
        const size_t size = m_text.size();
        while (end < size) {
            const unsigned char c = static_cast<unsigned char>(data[end]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++end;
        }
        if (end > start) {
            const std::string_view run(data + start, end - start);
            // A run can be checked by itself because it is cut only at ASCII bytes, which never
            // occur inside a multi-byte UTF-8 character. On failure m_pos goes to the start of the
            // run, so the error names where the run begins and not the exact byte.
            if (!isValidUtf8(QByteArrayView(run.data(), qsizetype(run.size())))) {
                m_pos = start;
                fail("invalid UTF-8 in a string");
            }
            // A string without escapes ends with its first run and is returned at once, without
            // being gathered in `out`. An empty string has no run and returns the empty `out`
            // further down.
            if (out.empty() && end < size && data[end] == '"') {
                m_pos = end + 1;
                return std::string(run);
            }
            out.append(run);
        }
        m_pos = end;
        if (m_pos >= size)
            fail("unterminated string");
        const char c = data[m_pos];
        if (c == '"') {
            ++m_pos;
            return out;
        }
        if (c != '\\')
            fail("control character in a string");
        if (++m_pos >= size)
            fail("unterminated escape");
        switch (data[m_pos++]) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            const auto readHex = [&]() -> char32_t {
                // Tested before the digits are read, as they are taken from the text by index
                // without another bounds check.
                if (m_pos + 4 > size)
                    fail("incomplete \\u escape");
                char32_t value = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(data[m_pos + i]);
                    if (digit < 0)
                        fail("invalid \\u escape");
                    value = value * 16 + char32_t(digit);
                }
                m_pos += 4;
                return value;
            };
            char32_t cp = readHex();
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                // A high surrogate means something only with a low one right after it, and neither
                // has a UTF-8 form alone, so a lone half of either kind is an error and is not
                // replaced.
                if (m_text.substr(m_pos, 2) != "\\u")
                    fail("unpaired surrogate in a \\u escape");
                m_pos += 2;
                const char32_t low = readHex();
                if (low < 0xDC00 || low > 0xDFFF)
                    fail("unpaired surrogate in a \\u escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                fail("unpaired surrogate in a \\u escape");
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            // Back onto the letter that was already passed, so that the error points at it.
            --m_pos;
            fail("invalid escape in a string");
        }
    }
}

// First walks over the number by JSON's own grammar, which is stricter than the conversion
// functions, and only then converts the characters it covered. `integral` stays true when there is
// neither a fraction nor an exponent, and decides which conversion is tried first.
Json JsonParser::parseNumber()
{
    const size_t start = m_pos;
    const size_t size = m_text.size();
    const auto digit
        = [&](size_t at) { return at < size && m_text[at] >= '0' && m_text[at] <= '9'; };
    bool integral = true;
    if (m_pos < size && m_text[m_pos] == '-')
        ++m_pos;
    if (!digit(m_pos))
        fail("invalid value");
    // A leading zero stands alone: in "01" the number ends after the 0, and the caller then fails
    // on the 1.
    if (m_text[m_pos] == '0') {
        ++m_pos;
    } else {
        while (digit(m_pos))
            ++m_pos;
    }
    if (m_pos < size && m_text[m_pos] == '.') {
        integral = false;
        ++m_pos;
        if (!digit(m_pos))
            fail("invalid number");
        while (digit(m_pos))
            ++m_pos;
    }
    if (m_pos < size && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        integral = false;
        ++m_pos;
        if (m_pos < size && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        if (!digit(m_pos))
            fail("invalid number");
        while (digit(m_pos))
            ++m_pos;
    }
    const char *first = m_text.data() + start;
    const char *last = m_text.data() + m_pos;
    if (integral) {
        // An integer that does not fit 64 bits is not an error: it falls through to the double
        // below and loses precision. 18446744073709551615 is kept exactly, 18446744073709551616
        // becomes a double.
        if (*first == '-') {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc())
                return Json(value);
        } else {
            std::uint64_t value = 0;
            // Unsigned, as the JSON library itself reads non-negative integers.
            if (std::from_chars(first, last, value).ec == std::errc())
                return Json(value);
        }
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too small for a double is the nearest one (a subnormal or zero); too large is an error.
        const std::string text(first, last);
        // from_chars leaves `value` untouched when out of range and does not tell which end was
        // passed; strtod does, giving infinity for 1e400 and zero for 1e-400. It needs a
        // terminated string, hence the copy.
        value = std::strtod(text.c_str(), nullptr);
        if (std::isinf(value))
            fail("number out of range");
    }
    return Json(value);
}

} // namespace Ostrakon::Core
