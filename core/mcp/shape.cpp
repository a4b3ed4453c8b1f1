/*
 * Checks JSON values against a tree of shapes and returns a cleaned copy. The static factories
 * each set a kind and the fields that kind uses; check() switches on the kind and calls itself for
 * array items, object members and union alternatives. On the way down it extends a dotted path,
 * and problems are collected as text under that path, so one pass can report several of them.
 */
#include "shape.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// The library calls every number "number". Whole ones are singled out here so that a message can
// say "expected string, got integer" for 3 and "got number" for 3.5.
QString typeOf(const Json &value)
{
    if (value.is_number_integer() || value.is_number_unsigned())
        return u"integer"_s;
    return QString::fromUtf8(value.type_name());
}

// Array positions are joined like names, which gives paths such as "contents.0.uri". The first
// part gets no leading dot.
QString join(const QString &path, const std::string &name)
{
    const QString member = QString::fromUtf8(name.data(), qsizetype(name.size()));
    return path.isEmpty() ? member : path + u'.' + member;
}

// The top-level value has an empty path and is called "result" in messages.
QString where(const QString &path)
{
    return path.isEmpty() ? u"result"_s : path;
}

} // namespace

std::shared_ptr<Shape> Shape::any()
{
    return std::make_shared<Shape>();
}

std::shared_ptr<Shape> Shape::string()
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::String;
    return shape;
}

std::shared_ptr<Shape> Shape::number()
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::Number;
    return shape;
}

std::shared_ptr<Shape> Shape::integer()
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::Integer;
    return shape;
}

std::shared_ptr<Shape> Shape::boolean()
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::Boolean;
    return shape;
}

// Stored as a list of one, so check() treats it like an enumeration. The union check reads that
// single entry with front(), so the list must not be empty.
std::shared_ptr<Shape> Shape::literal(std::string value)
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::Literal;
    shape->m_values = {std::move(value)};
    return shape;
}

std::shared_ptr<Shape> Shape::oneOf(std::vector<std::string> values)
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::Enum;
    shape->m_values = std::move(values);
    return shape;
}

std::shared_ptr<Shape> Shape::object(std::vector<Member> members, Extra extra)
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::Object;
    shape->m_members = std::move(members);
    shape->m_extra = extra;
    return shape;
}

// A maxItems of 0 means no limit.
std::shared_ptr<Shape> Shape::arrayOf(std::shared_ptr<const Shape> items, size_t maxItems)
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::Array;
    shape->m_items = std::move(items);
    shape->m_maxItems = maxItems;
    return shape;
}

// Order matters where no "type" literal decides: the first alternative that accepts the value
// wins.
std::shared_ptr<Shape> Shape::unionOf(std::vector<std::shared_ptr<const Shape>> alternatives)
{
    auto shape = std::make_shared<Shape>();
    shape->m_kind = Kind::Union;
    shape->m_alternatives = std::move(alternatives);
    return shape;
}

Shape::Member required(std::string name, std::shared_ptr<const Shape> shape)
{
    return {std::move(name), std::move(shape), false, std::nullopt};
}

// No default is set, so an absent member stays absent unless the caller fills in defaultValue
// afterwards.
Shape::Member optional(std::string name, std::shared_ptr<const Shape> shape)
{
    return {std::move(name), std::move(shape), true, std::nullopt};
}

// Takes the value by copy because its parts are moved out while checking. Problems are appended to
// the list, never cleared, and an empty optional means refusal. An accepted value can differ from
// the input: unknown members may be gone and defaults added.
std::optional<Json> Shape::check(Json value, QStringList &problems, const QString &path) const
{
    const auto fail = [&](const QString &reason) -> std::optional<Json> {
        problems << where(path) + u": "_s + reason;
        return std::nullopt;
    };
    const auto expected = [&](const QString &what) {
        return fail(u"expected "_s + what + u", got "_s + typeOf(value));
    };

    switch (m_kind) {
    case Kind::Any:
        return value;
    case Kind::String:
        return value.is_string() ? std::optional<Json>(std::move(value)) : expected(u"string"_s);
    case Kind::Number:
        return value.is_number() ? std::optional<Json>(std::move(value)) : expected(u"number"_s);
    case Kind::Integer:
        return isWholeNumber(value) ? std::optional<Json>(std::move(value))
                                    : expected(u"integer"_s);
    case Kind::Boolean:
        return value.is_boolean() ? std::optional<Json>(std::move(value)) : expected(u"boolean"_s);
    case Kind::Literal:
    case Kind::Enum: {
        // get_ref() throws for a value that is not a string, hence the test first. Other types
        // fall through to the message below.
        if (value.is_string()) {
            for (const std::string &allowed : m_values) {
                if (value.get_ref<const std::string &>() == allowed)
                    return value;
            }
        }
        QStringList quoted;
        for (const std::string &allowed : m_values)
            quoted << u"\""_s + QString::fromStdString(allowed) + u"\""_s;
        return fail(u"expected "_s + quoted.join(u" or "_s) + u", got "_s + toJsonString(value));
    }
    case Kind::Array: {
        if (!value.is_array())
            return expected(u"array"_s);
        if (m_maxItems && value.size() > m_maxItems)
            return fail(u"expected at most "_s + QString::number(m_maxItems) + u" items, got "_s
                + QString::number(value.size()));
        // After a bad item the loop goes on, to collect the problems of the remaining ones, but
        // the array as a whole is then refused.
        Json out = Json::array();
        bool ok = true;
        for (size_t i = 0; i < value.size(); ++i) {
            auto item
                = m_items->check(std::move(value[i]), problems, join(path, std::to_string(i)));
            if (item)
                out.push_back(std::move(*item));
            else
                ok = false;
        }
        return ok ? std::optional<Json>(std::move(out)) : std::nullopt;
    }
    case Kind::Object: {
        if (!value.is_object())
            return expected(u"object"_s);
        Json out = Json::object();
        bool ok = true;
        // Members in the order the peer sent them; defaults for absent ones at the end.
        for (auto &&[name, member] : value.items()) {
            const Member *known = nullptr;
            for (const Member &candidate : m_members) {
                if (candidate.name == name) {
                    known = &candidate;
                    break;
                }
            }
            // Keep copies an unknown member unchecked and Reject makes it an error; otherwise it
            // is dropped without a problem.
            if (!known) {
                if (m_extra == Extra::Keep)
                    out[name] = std::move(member);
                else if (m_extra == Extra::Reject) {
                    problems << join(path, name) + u": unexpected member"_s;
                    ok = false;
                }
                continue;
            }
            // A null is checked like any other value, not taken as absent: an optional string sent
            // as null fails with "expected string, got null".
            auto checked = known->shape->check(std::move(member), problems, join(path, name));
            if (checked)
                out[name] = std::move(*checked);
            else
                ok = false;
        }
        // Moving a member's value out above leaves its key in place, so contains() still tells
        // what the peer sent.
        for (const Member &member : m_members) {
            if (value.contains(member.name))
                continue;
            if (!member.optional) {
                problems << join(path, member.name) + u": required member is missing"_s;
                ok = false;
            } else if (member.defaultValue) {
                out[member.name] = *member.defaultValue;
            }
        }
        return ok ? std::optional<Json>(std::move(out)) : std::nullopt;
    }
    case Kind::Union: {
        // Prefer the alternative whose "type" literal matches, so the problems reported are
        // those of the variant the peer meant.
        if (value.is_object() && value.contains("type")) {
            // Once the literal matches, that alternative's verdict is final. An image block
            // without "mimeType" reports just that member, not the mismatches with text or audio.
            for (const auto &alternative : m_alternatives) {
                for (const Member &member : alternative->m_members) {
                    if (member.name == "type" && member.shape->m_kind == Kind::Literal
                        && value.at("type").is_string()
                        && value.at("type").get_ref<const std::string &>()
                            == member.shape->m_values.front())
                        return alternative->check(std::move(value), problems, path);
                }
            }
        }
        QStringList all;
        for (const auto &alternative : m_alternatives) {
            // Each try gets a copy of the value and its own problem list, so a failed try neither
            // damages the value nor leaves problems behind when a later one succeeds.
            QStringList attempt;
            if (auto checked = alternative->check(value, attempt, path))
                return checked;
            all << attempt;
        }
        if (value.is_object() && value.contains("type"))
            return fail(u"unknown type "_s + toJsonString(value.at("type")));
        problems << all;
        return std::nullopt;
    }
    }
    // Each case above returns, so this is reached only for a kind the switch does not list.
    return std::nullopt;
}

} // namespace Ostrakon::Core
