/*
 * Writes a Json value as text by walking it recursively and passing the pieces to an Out. The same
 * walk serves compact and indented text, and both targets: with no file, the pieces gather in the
 * caller's string; with one, the string is only a buffer that is emptied into the file as it
 * fills. Write errors do not stop the walk; they are remembered in the Out, and JsonWriter::write
 * reports them at the end.
 */
#include "jsonwriter.h"

#include "core/utf8.h"

#include <nlohmann/detail/conversions/to_chars.hpp>

#include <charconv>
#include <cmath>
#include <cstring>

namespace Ostrakon::Core {

namespace {

// Where the text goes: a string, or a file behind a bounded buffer.
struct Out {
    // Held by reference, so text is added after what the string already holds, and the string has
    // to outlive the Out.
    std::string &buffer;
    std::FILE *file = nullptr;
    // Once set it stays set, and the || then skips further fwrite calls. The buffer is still
    // cleared, so it does not grow after a failure.
    bool failed = false;

    static constexpr size_t kFlushAt = 1 << 20;

    void flush()
    {
        if (file && !buffer.empty()) {
            failed = failed || std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size();
            buffer.clear();
        }
    }
    void append(const char *data, size_t size)
    {
        // Pieces of 64 KiB or more (1 MiB / 16) go straight to the file without being copied. The
        // buffer has to be flushed first, or the earlier text would land after them.
        if (file && size >= kFlushAt / 16) {
            flush();
            failed = failed || std::fwrite(data, 1, size, file) != size;
            return;
        }
        buffer.append(data, size);
        if (file && buffer.size() >= kFlushAt)
            flush();
    }
    void operator+=(const char *text) { append(text, std::strlen(text)); }
    void operator+=(const std::string &text) { append(text.data(), text.size()); }
    void push_back(char c)
    {
        buffer.push_back(c);
        if (file && buffer.size() >= kFlushAt)
            flush();
    }
};

// Gathers the bits of all bytes and looks at the top one once, with no early exit, which keeps the
// loop simple and quick. It spares plain ASCII the UTF-8 check.
bool isAscii(std::string_view text)
{
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

void appendString(std::string_view text, Out &out)
{
    if (!isAscii(text) && !isValidUtf8(QByteArrayView(text.data(), qsizetype(text.size())))) {
        // Invalid UTF-8 takes the slow way through the library, whose `replace` handler puts in
        // U+FFFD; its default handler would throw.
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    const char *data = text.data();
    const size_t size = text.size();
    // Start of the bytes not yet written. For a"b the quote at index 1 writes "a", sets `run` to 2
    // and adds the escape; the "b" goes out after the loop.
    size_t run = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(data + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(data + run, size - run);
    out.push_back('"');
}

// Without `indent`, compact; with it, one member to a line, indented by `indent` a level.
void appendValue(const Json &value, Out &out, int indent = 0, int level = 0)
{
    const auto newline = [&](int depth) {
        if (indent == 0)
            return;
        static const std::string spaces(256, ' ');
        out.push_back('\n');
        // Indentation is copied in pieces of at most 256 spaces, so its width has no limit: 300
        // spaces go out as 256 and then 44.
        for (size_t left = size_t(depth * indent); left > 0;) {
            const size_t now = std::min(left, spaces.size());
            out.append(spaces.data(), now);
            left -= now;
        }
    };
    switch (value.type()) {
    case Json::value_t::object: {
        out.push_back('{');
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out.push_back(',');
            first = false;
            newline(level + 1);
            appendString(key, out);
            out += indent ? ": " : ":";
            appendValue(member, out, indent, level + 1);
        }
        // Only a container that had members puts its closing bracket on a line of its own; an
        // empty one stays {}.
        if (!first)
            newline(level);
        out.push_back('}');
        return;
    }
    case Json::value_t::array: {
        out.push_back('[');
        bool first = true;
        for (const Json &item : value) {
            if (!first)
                out.push_back(',');
            first = false;
            newline(level + 1);
            appendValue(item, out, indent, level + 1);
        }
        if (!first)
            newline(level);
        out.push_back(']');
        return;
    }
    case Json::value_t::string:
        appendString(value.get_ref<const std::string &>(), out);
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        // The longest 64-bit integers, -9223372036854775808 and 18446744073709551615, take 20
        // characters. to_chars writes no terminator, so the length comes from the end pointer.
        char buffer[24];
        const auto end = value.is_number_unsigned()
            ? std::to_chars(buffer, buffer + sizeof buffer, value.get<std::uint64_t>()).ptr
            : std::to_chars(buffer, buffer + sizeof buffer, value.get<std::int64_t>()).ptr;
        out.append(buffer, size_t(end - buffer));
        return;
    }
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(number)) {
            out += "null";
            return;
        }
        char buffer[64];
        // The library's own conversion, not std::to_chars, so that the digits come out as in
        // dump().
        const char *end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, number);
        out.append(buffer, size_t(end - buffer));
        return;
    }
    case Json::value_t::binary:
        out += value.dump();
        return;
    default:
        out += "null";
        return;
    }
}

} // namespace

void JsonWriter::appendIndented(const Json &value, std::string &out, int indent)
{
    Out sink {out};
    appendValue(value, sink, indent);
}

void JsonWriter::append(const Json &value, std::string &out)
{
    Out sink {out};
    appendValue(value, sink);
}

void JsonWriter::appendString(std::string_view text, std::string &out)
{
    Out sink {out};
    // The qualified name picks the function above; without it the name would find this class's own
    // member.
    Ostrakon::Core::appendString(text, sink);
}

bool JsonWriter::write(const Json &value, std::FILE *file)
{
    std::string buffer;
    buffer.reserve(Out::kFlushAt);
    Out sink {buffer, file};
    appendValue(value, sink);
    // What is left in the buffer, less than 1 MiB, goes out only here, so this has to come before
    // `failed` is read. The file is neither flushed nor closed, which stays with the caller.
    sink.flush();
    return !sink.failed;
}

} // namespace Ostrakon::Core
