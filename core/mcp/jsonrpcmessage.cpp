/*
 * Checks that a JSON value is one well-formed JSON-RPC message and tells which kind it is.
 * Validation first finds the known members, lets "method", "result" and "error" decide the kind in
 * that order, and then holds the other members against that kind, gathering the problems into one
 * error. Parsing text runs the same validation before it hands the message out. paramsMeta()
 * stands apart: it edits a message in place and does not validate it.
 */
#include "jsonrpcmessage.h"

#include "core/jsonparser.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

namespace {

// A null id is refused, and so is a number with a fraction.
bool isRequestId(const Json &value)
{
    return value.is_string() || isWholeNumber(value);
}

QString memberName(const std::string &name)
{
    return u"\""_s + QString::fromUtf8(name.data(), qsizetype(name.size())) + u"\""_s;
}

} // namespace

Result<JsonRpcKind> validateJsonRpcMessage(const Json &message)
{
    if (!message.is_object())
        return unexpected(Error(u"Invalid JSON-RPC message: expected an object, got "_s
            + QString::fromUtf8(message.type_name())));

    // One pass over the members, comparing without building strings: this runs for every
    // message that arrives. Problems are collected (and texts built) only when there are some.
    const Json *jsonrpc = nullptr, *id = nullptr, *method = nullptr, *params = nullptr,
               *result = nullptr, *error = nullptr;
    // The pointers refer into `message`, which stays unchanged for the whole call. A member that
    // is present but null still gives a non-null pointer, so presence and value are judged
    // separately.
    for (const auto &member : message.get_ref<const Json::object_t &>()) {
        const std::string_view name = member.first;
        if (name == "jsonrpc")
            jsonrpc = &member.second;
        else if (name == "id")
            id = &member.second;
        else if (name == "method")
            method = &member.second;
        else if (name == "params")
            params = &member.second;
        else if (name == "result")
            result = &member.second;
        else if (name == "error")
            error = &member.second;
    }

    JsonRpcKind kind = JsonRpcKind::Request;
    // The first match wins. With both "result" and "error" the message counts as a result
    // response, and "error" is then reported as unexpected. With "id": null beside "method" it is
    // a request with a bad id, not a notification.
    if (method)
        kind = id ? JsonRpcKind::Request : JsonRpcKind::Notification;
    else if (result)
        kind = JsonRpcKind::ResultResponse;
    else if (error)
        kind = JsonRpcKind::ErrorResponse;
    else
        return unexpected(Error(
            u"Invalid JSON-RPC message: it has none of \"method\", \"result\" and \"error\""_s));

    QStringList problems;
    if (!jsonrpc)
        problems << u"\"jsonrpc\" is missing"_s;
    else if (!jsonrpc->is_string() || jsonrpc->get_ref<const std::string &>() != "2.0")
        problems << u"\"jsonrpc\" must be \"2.0\""_s;

    const char *shape = "";
    switch (kind) {
    case JsonRpcKind::Request:
    case JsonRpcKind::Notification:
        shape = kind == JsonRpcKind::Request ? "request" : "notification";
        if (!method->is_string())
            problems << u"\"method\" must be a string"_s;
        // Positional parameters in an array are refused; leaving "params" out is fine.
        if (params && !params->is_object())
            problems << u"\"params\" must be an object"_s;
        break;
    case JsonRpcKind::ResultResponse:
        shape = "result response";
        if (!result->is_object())
            problems << u"\"result\" must be an object"_s;
        break;
    case JsonRpcKind::ErrorResponse: {
        shape = "error response";
        // The checks below look inside the object, so another type ends this case at once.
        if (!error->is_object()) {
            problems << u"\"error\" must be an object"_s;
            break;
        }
        // A missing member and one of the wrong type give the same text.
        const Json *code = jsonMember(*error, "code");
        if (!code || !isWholeNumber(*code))
            problems << u"\"error.code\" must be an integer"_s;
        const Json *text = jsonMember(*error, "message");
        if (!text || !text->is_string())
            problems << u"\"error.message\" must be a string"_s;
        for (const auto &[name, value] : error->items()) {
            if (name != "code" && name != "message" && name != "data")
                problems << u"unexpected member \"error."_s + QString::fromStdString(name)
                        + u"\""_s;
        }
        break;
    }
    }

    // Runs for every kind, though a notification cannot get here with an id, since an id would
    // have made it a request.
    if (id && !isRequestId(*id))
        problems << u"\"id\" must be a string or an integer"_s;

    // A second pass, since which members are allowed is known only once the kind is.
    for (const auto &member : message.get_ref<const Json::object_t &>()) {
        const std::string_view name = member.first;
        bool allowed = name == "jsonrpc";
        switch (kind) {
        case JsonRpcKind::Request:
            allowed = allowed || name == "id" || name == "method" || name == "params";
            break;
        case JsonRpcKind::Notification:
            allowed = allowed || name == "method" || name == "params";
            break;
        case JsonRpcKind::ResultResponse:
            allowed = allowed || name == "id" || name == "result";
            break;
        case JsonRpcKind::ErrorResponse:
            allowed = allowed || name == "id" || name == "error";
            break;
        }
        if (!allowed)
            problems << u"unexpected member "_s + memberName(member.first);
    }
    // Only a result response must have an id at this point: an error response may lack one, as
    // when the request could not be read.
    if (kind == JsonRpcKind::ResultResponse && !id)
        problems << u"\"id\" is missing"_s;

    if (!problems.isEmpty())
        return unexpected(Error(u"Invalid JSON-RPC message ("_s + QString::fromLatin1(shape)
            + u"): "_s + problems.join(u"; "_s)));
    return kind;
}

// Text that is not JSON and JSON that is not a valid message fail with different prefixes, so the
// reader can tell which step refused it.
Result<Json> parseJsonRpcMessage(std::string_view text)
{
    auto parsed = JsonParser::parse(text);
    if (!parsed)
        return unexpected(Error(u"Invalid JSON: "_s + parsed.error().message));
    Json message = std::move(*parsed);
    if (auto kind = validateJsonRpcMessage(message); !kind)
        return unexpected(std::move(kind).error());
    return message;
}

// The reference points into `message` and lasts only as long as these members do. A "params" or
// "_meta" of another type is replaced and its content lost: "params": [1, 2] becomes {"_meta":
// {}}. `message` itself should be an object.
Json &paramsMeta(Json &message)
{
    Json &params = message["params"];
    if (!params.is_object())
        params = Json::object();
    Json &meta = params["_meta"];
    if (!meta.is_object())
        meta = Json::object();
    return meta;
}

} // namespace Ostrakon::Core
