#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Ostrakon::Gui {

// How the argument form reads a tool's input schema: one level of `properties`, each with its
// `type`, `enum` and `description`, and the `required` names. Nothing else is consulted.

// The effective type of a property schema: the first non-"null" entry of a `type` list
// ("string" when there is none), a `type` string as it is, or without `type` "enum" when there
// is an `enum` member and "string" otherwise.
QString schemaType(const Core::Json &property);
// The kind of field a property gets: "enum" whenever it has an `enum` array, else schemaType.
// The form knows boolean, enum, number, integer, object and array; any other is a text field.
QString fieldKind(const Core::Json &property);
// The required names still unfilled, in the order of `required`: absent, null, or a string of
// only white space. A required boolean (without `enum`) is never missing.
QStringList missingRequiredFields(const Core::Json &schema, const Core::Json &values);
// "Fill required field: a" / "Fill required fields: a, b"; empty when nothing is missing.
QString missingFieldsHint(const QStringList &missing);
// A number typed into a numeric field: ordinary decimal notation (sign, fraction, exponent),
// whole values within 2^53 as integers; nullopt when the text is not a number.
std::optional<Core::Json> parseNumberText(const QString &text);
// Said under a number field whose text is no number.
QString notANumberText();
// The text a numeric field shows for a stored number.
QString numberText(const Core::Json &value);
// An enum member as its drop-down entry shows it: a string as itself, anything else as JSON.
QString enumEntryText(const Core::Json &member);

} // namespace Ostrakon::Gui
