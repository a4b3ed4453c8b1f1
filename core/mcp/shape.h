#pragma once

#include "core/json.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace Ostrakon::Core {

// A description of the JSON a protocol message must have, able to check a value and return
// it cleaned: members of closed objects that the protocol does not define are dropped.
class Shape
{
public:
    enum class Kind { Any, String, Number, Integer, Boolean, Literal, Enum, Object, Array, Union };
    enum class Extra { Drop, Keep, Reject };

    struct Member {
        std::string name;
        std::shared_ptr<const Shape> shape;
        bool optional = true;
        std::optional<Json> defaultValue; // used when an optional member is absent
    };

    static std::shared_ptr<Shape> any();
    static std::shared_ptr<Shape> string();
    static std::shared_ptr<Shape> number();
    static std::shared_ptr<Shape> integer();
    static std::shared_ptr<Shape> boolean();
    static std::shared_ptr<Shape> literal(std::string value);
    static std::shared_ptr<Shape> oneOf(std::vector<std::string> values);
    static std::shared_ptr<Shape> object(std::vector<Member> members, Extra extra = Extra::Drop);
    static std::shared_ptr<Shape> arrayOf(std::shared_ptr<const Shape> items, size_t maxItems = 0);
    // The first alternative that fits; objects are told apart by their "type" literal.
    static std::shared_ptr<Shape> unionOf(std::vector<std::shared_ptr<const Shape>> alternatives);

    // The cleaned value, or nothing with the problems appended to `problems` as "path: reason".
    // Takes the value over, so that large results are moved, not copied.
    std::optional<Json> check(Json value, QStringList &problems, const QString &path = {}) const;

private:
    Kind m_kind = Kind::Any;
    Extra m_extra = Extra::Drop;
    std::vector<Member> m_members;
    std::vector<std::string> m_values;
    std::shared_ptr<const Shape> m_items;
    size_t m_maxItems = 0;
    std::vector<std::shared_ptr<const Shape>> m_alternatives;
};

// Shorthands for member lists.
Shape::Member required(std::string name, std::shared_ptr<const Shape> shape);
Shape::Member optional(std::string name, std::shared_ptr<const Shape> shape);

} // namespace Ostrakon::Core
