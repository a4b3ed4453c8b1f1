/*
 * Reads from a tool's input schema what a form needs, and converts between field text and JSON
 * values. fieldKind() falls back on schemaType() when there is no enum array, and
 * missingRequiredFields() uses schemaType() to pass over booleans. No result depends on an earlier
 * call.
 */
#include "schemafields.h"

#include "core/jsonwriter.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

QString schemaType(const Core::Json &property)
{
    const Core::Json *type = Core::jsonMember(property, "type");
    // ["null", "integer"] gives "integer"; an empty list or ["null"] gives "string".
    if (type && type->is_array()) {
        for (const Core::Json &entry : *type) {
            if (entry.is_string() && entry.get_ref<const std::string &>() != "null")
                return QString::fromStdString(entry.get<std::string>());
        }
        return u"string"_s;
    }
    if (type && type->is_string())
        return QString::fromStdString(type->get<std::string>());
    return Core::jsonMember(property, "enum") ? u"enum"_s : u"string"_s;
}

QString fieldKind(const Core::Json &property)
{
    // An enum array wins over the type: {"type": "integer", "enum": [1, 2]} is an "enum" field.
    const Core::Json *members = Core::jsonMember(property, "enum");
    if (members && members->is_array())
        return u"enum"_s;
    return schemaType(property);
}

QStringList missingRequiredFields(const Core::Json &schema, const Core::Json &values)
{
    QStringList missing;
    const Core::Json *required = Core::jsonMember(schema, "required");
    if (!required || !required->is_array())
        return missing;
    const Core::Json &properties = Core::jsonObjectMember(schema, "properties");
    for (const Core::Json &entry : *required) {
        if (!entry.is_string())
            continue;
        const std::string &name = entry.get_ref<const std::string &>();
        // A boolean without a value is accepted as it stands. One with an enum can still be
        // missing, like other fields.
        if (const Core::Json *property = Core::jsonMember(properties, name); property
            && !Core::jsonMember(*property, "enum") && schemaType(*property) == u"boolean"_s)
            continue;
        const Core::Json *value = Core::jsonMember(values, name);
        const bool empty = !value || value->is_null()
            || (value->is_string()
                && QString::fromStdString(value->get<std::string>()).trimmed().isEmpty());
        if (empty)
            missing << QString::fromStdString(name);
    }
    return missing;
}

QString missingFieldsHint(const QStringList &missing)
{
    if (missing.isEmpty())
        return {};
    return u"Fill required field"_s + (missing.size() >= 2 ? u"s"_s : QString()) + u": "_s
        + missing.join(u", "_s);
}

std::optional<Core::Json> parseNumberText(const QString &text)
{
    static const QRegularExpression number(
        u"^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"_s);
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "1e999" fits the pattern but is too large for a double, so it counts as no number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // "3.0" and "1e3" become the integers 3 and 1000; "1e20" stays a double, since it is beyond
    // the limit.
    if (std::trunc(value) == value && std::fabs(value) <= 9007199254740992.0)
        return Core::Json(static_cast<qint64>(value));
    return Core::Json(value);
}

QString notANumberText()
{
    return u"Not a number, so this parameter is left out of the call."_s;
}

QString numberText(const Core::Json &value)
{
    if (!value.is_number())
        return {};
    std::string text;
    Core::JsonWriter::append(value, text);
    return QString::fromStdString(text);
}

QString enumEntryText(const Core::Json &member)
{
    // Strings lose their quotes here, so the string "1" and the number 1 read alike in the list.
    if (member.is_string())
        return QString::fromStdString(member.get<std::string>());
    std::string text;
    Core::JsonWriter::append(member, text);
    return QString::fromStdString(text);
}

} // namespace Ostrakon::Gui
