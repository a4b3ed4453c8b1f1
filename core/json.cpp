/*
 * Converts between JSON values, UTF-8 text and Qt strings, and reads loosely typed JSON without
 * exceptions for a wrong type. Written text is built as one std::string first, and the Qt forms
 * copy from it. Readers test a value's type before taking its content, and the narrower ones build
 * on the general member lookup and the 64-bit read. Two further helpers walk whole trees, one
 * recursing to a fixed depth, the other keeping its own stack.
 */
#include "json.h"

#include <vector>

#include "core/jsonwriter.h"

#include <cmath>
#include <limits>

namespace Ostrakon::Core {

std::string toJsonText(const Json &value)
{
    std::string text;
    text.reserve(256); // one allocation for a typical message, not three as the text grows
    JsonWriter::append(value, text);
    return text;
}

QByteArray toJsonBytes(const Json &value)
{
    const std::string text = toJsonText(value);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toJsonString(const Json &value)
{
    const std::string text = toJsonText(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string toStdString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The explicit size keeps any U+0000 inside the text, where a plain C string would end.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

Json toJson(const QString &text)
{
    return Json(toStdString(text));
}

QString jsonToQString(const Json &value)
{
    // get_ref throws when the type does not match, so this test has to come first.
    if (!value.is_string())
        return {};
    const auto &text = value.get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

const Json *jsonMember(const Json &value, std::string_view name)
{
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(name);
    // The pointer refers into `value` and lasts only as long as that member stays in place. A
    // member holding JSON null still gives a non-null pointer.
    return it == value.end() ? nullptr : &*it;
}

const Json &jsonObjectMember(const Json &value, std::string_view name)
{
    // Static, because callers receive a reference that must outlive this call.
    static const Json empty = Json::object();
    const Json *member = jsonMember(value, name);
    return member && member->is_object() ? *member : empty;
}

bool isWholeNumber(const Json &value)
{
    if (value.is_number_integer() || value.is_number_unsigned())
        return true;
    if (!value.is_number_float())
        return false;
    const double number = value.get<double>();
    // Infinity equals its own trunc, hence the separate finite test. 1e300 passes, 1.5 does not.
    return std::isfinite(number) && number == std::trunc(number);
}

std::optional<qint64> jsonInt64(const Json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_float()) {
        // The range is tested before the cast, since converting a double that does not fit is
        // undefined in C++. -2^63 is exact and accepted.
        const double number = value.get<double>();
        // 2^63 itself does not fit; every double below it that is whole does.
        if (!std::isfinite(number) || number != std::trunc(number)
            || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(number);
    }
    return std::nullopt;
}

namespace {

void clearJsonAt(Json &value, int depth)
{
    // Bounds the call stack: the root is depth 0, so a container at depth 33 keeps its contents
    // until its parent is cleared.
    if (depth > 32)
        return;
    if (value.is_object()) {
        auto &object = value.get_ref<Json::object_t &>();
        for (auto &member : object)
            clearJsonAt(member.second, depth + 1);
        // The value keeps its type: {"a":[1]} ends as {}, not null.
        object.clear();
    } else if (value.is_array()) {
        auto &array = value.get_ref<Json::array_t &>();
        for (Json &item : array)
            clearJsonAt(item, depth + 1);
        array.clear();
    }
}

} // namespace

void clearJson(Json &value)
{
    clearJsonAt(value, 0);
}

std::optional<int> jsonInt(const Json &value)
{
    const auto number = jsonInt64(value);
    // 3000000000 fits 64 bits but exceeds 2147483647, so it gives nullopt instead of being cut
    // short by the cast.
    if (!number || *number < std::numeric_limits<int>::min()
        || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

QString jsonStringMember(const Json &value, std::string_view name)
{
    const Json *member = jsonMember(value, name);
    // A missing member, a non-string and an empty string all look the same to the caller.
    return member ? jsonToQString(*member) : QString();
}

} // namespace Ostrakon::Core

namespace Ostrakon::Core {

size_t approximateJsonBytes(const Json &value)
{
    size_t bytes = 0;
    // Pointers into `value`, so nothing is copied and deep nesting uses heap, not call stack.
    std::vector<const Json *> pending {&value};
    while (!pending.empty()) {
        const Json *next = pending.back();
        pending.pop_back();
        switch (next->type()) {
        case Json::value_t::object:
            for (const auto &[key, member] : next->items()) {
                // Two quotes, a colon and a comma. {"a":[1,true]} counts 7 for the object, 4 for
                // the array and 8 per scalar: 27, against 14 real characters.
                bytes += key.size() + 4;
                pending.push_back(&member);
            }
            bytes += 2;
            break;
        case Json::value_t::array:
            for (const Json &item : *next) {
                bytes += 1;
                pending.push_back(&item);
            }
            bytes += 2;
            break;
        case Json::value_t::string:
            // Escapes are not counted, so heavily escaped text comes out low.
            bytes += next->get_ref<const std::string &>().size() + 2;
            break;
        case Json::value_t::binary:
            bytes += next->get_binary().size();
            break;
        default:
            bytes += 8;
        }
    }
    return bytes;
}

} // namespace Ostrakon::Core
