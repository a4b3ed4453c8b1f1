/*
 * Finds the tool parameters that a schema marks for mirroring and turns a call's arguments into
 * the matching HTTP headers. paramHeaders() sends a Walker through the whole schema, which records
 * each valid mark with its path and keeps the first problem it meets. paramHeaderValues() later
 * follows those paths through the arguments and passes each text through mirroredHeaderValue(), so
 * that it fits in a header.
 */
#include "paramheaders.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

constexpr std::string_view kMark = "x-mcp-header";

// RFC 9110's tchar.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

QString pathText(const std::vector<std::string> &path)
{
    QStringList parts;
    for (const std::string &step : path)
        parts << QString::fromStdString(step);
    return parts.isEmpty() ? u"the schema's root"_s : u"\""_s + parts.join(u'.') + u"\""_s;
}

// Keywords whose values are data, not schemas: a mark inside them is no mark.
bool holdsData(std::string_view keyword)
{
    return keyword == "enum" || keyword == "const" || keyword == "default" || keyword == "examples";
}

struct Walker {
    ParamHeaders found;

    // Only the first problem is kept; the walk continues, but later ones do not replace it.
    void fail(QString why)
    {
        if (!found.problem)
            found.problem = std::move(why);
    }

    void mark(const Json &schema, const std::vector<std::string> &path, bool reachable)
    {
        const Json &value = schema.at(kMark);
        if (reachable && path.empty()) {
            fail(u"\"x-mcp-header\" on the schema's root, which is no parameter"_s);
            return;
        }
        if (!reachable) {
            // The path grows only at "properties" keys, so a mark inside the "items" of a property
            // "tags" is reported as within "tags".
            fail(
                u"\"x-mcp-header\" within %1 is not on a property reached through \"properties\" alone"_s
                    .arg(pathText(path)));
            return;
        }
        if (!value.is_string() || value.get_ref<const std::string &>().empty()) {
            fail(u"\"x-mcp-header\" of %1 is not a non-empty string"_s.arg(pathText(path)));
            return;
        }
        const std::string &name = value.get_ref<const std::string &>();
        if (!std::all_of(name.begin(), name.end(), isTokenChar)) {
            fail(u"\"x-mcp-header\" of %1 is not a valid HTTP header name"_s.arg(pathText(path)));
            return;
        }
        const Json *type = jsonMember(schema, "type");
        const auto mirrorable = [](const Json &name) {
            return name == "string" || name == "integer" || name == "boolean";
        };
        // A nullable parameter (["string", "null"]) is mirrored when it holds a value.
        const bool primitive = type
            && (mirrorable(*type)
                || (type->is_array() && std::any_of(type->begin(), type->end(), mirrorable)
                    && std::all_of(type->begin(), type->end(),
                        [&](const Json &name) { return mirrorable(name) || name == "null"; })));
        if (!primitive) {
            fail(
                u"\"x-mcp-header\" of %1 marks a parameter that is not a string, an integer or a boolean"_s
                    .arg(pathText(path)));
            return;
        }
        const QByteArray header = QByteArray::fromStdString(name);
        for (const ParamHeader &other : found.headers) {
            // HTTP header names ignore case, so "Region" and "region" would end up as the same
            // header.
            if (other.name.compare(header, Qt::CaseInsensitive) == 0) {
                fail(
                    u"\"x-mcp-header\" name \"%1\" is used twice"_s.arg(QString::fromUtf8(header)));
                return;
            }
        }
        found.headers.push_back({header, path});
    }

    // `reachable`: the schema is a property reached from the root through "properties" only.
    void walk(const Json &schema, std::vector<std::string> &path, bool reachable)
    {
        // Schemas in a list, such as the branches of "anyOf", may not apply to a given call, so
        // marks within them are not accepted.
        if (schema.is_array()) {
            for (const Json &item : schema)
                walk(item, path, false);
            return;
        }
        if (!schema.is_object())
            return;
        for (const auto &[key, value] : schema.items()) {
            if (key == kMark) {
                mark(schema, path, reachable);
            } else if (key == "properties" && value.is_object()) {
                // The keys here are parameter names, not keywords, so a parameter called "enum" or
                // "x-mcp-header" is walked like any other. The path is pushed and popped around
                // each one, and mark() stores a copy. An unreachable parent keeps its properties
                // unreachable.
                for (const auto &[name, property] : value.items()) {
                    path.push_back(name);
                    walk(property, path, reachable);
                    path.pop_back();
                }
            } else if (!holdsData(key)) {
                // Other keywords are still searched, so that a misplaced mark is reported rather
                // than silently ignored.
                walk(value, path, false);
            }
        }
    }
};

} // namespace

ParamHeaders paramHeaders(const Json &inputSchema)
{
    Walker walker;
    std::vector<std::string> path;
    walker.walk(inputSchema, path, true);
    // One bad mark voids them all: the caller gets either headers or a problem, not a partial
    // list.
    if (walker.found.problem)
        walker.found.headers.clear();
    return std::move(walker.found);
}

std::vector<std::pair<QByteArray, QByteArray>> paramHeaderValues(
    const std::vector<ParamHeader> &headers, const Json &arguments)
{
    std::vector<std::pair<QByteArray, QByteArray>> values;
    for (const ParamHeader &header : headers) {
        // Steps down one object per key: the path "filter", "region" in {"filter": {"region":
        // "eu"}} ends at "eu". A missing step leaves the pointer null.
        const Json *value = &arguments;
        for (const std::string &step : header.path) {
            value = jsonMember(*value, step);
            if (!value)
                break;
        }
        if (!value || value->is_null())
            continue;
        QByteArray text;
        if (value->is_string())
            text = QByteArray::fromStdString(value->get<std::string>());
        else if (value->is_boolean())
            text = value->get<bool>() ? "true" : "false";
        else if (const auto whole = jsonInt64(*value))
            text = QByteArray::number(*whole);
        else
            continue; // not what the schema allows; the server's own check will say so
        values.emplace_back("Mcp-Param-" + header.name, mirroredHeaderValue(text));
    }
    return values;
}

QByteArray mirroredHeaderValue(const QByteArray &value)
{
    bool plain = !value.isEmpty() && value.front() != ' ' && value.front() != '\t'
        && value.back() != ' ' && value.back() != '\t'
        && !(value.startsWith("=?base64?") && value.endsWith("?="));
    // A tab is allowed inside the value, but a line break forces base64, as it would otherwise end
    // the header line.
    for (const char c : value)
        plain = plain && ((c >= 0x20 && c <= 0x7e) || c == '\t');
    return plain ? value : "=?base64?" + value.toBase64() + "?=";
}

} // namespace Ostrakon::Core
