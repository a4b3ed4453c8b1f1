/*
 * Turns the JSON document of an authorization server into a typed struct, or into an error for the
 * first check that fails. parse runs checkEndpoints over the whole document before it reads a
 * member, so the endpoint URLs it stores are built only from texts that isSafeUrl has accepted.
 * Lists go through stringList, which keeps an absent member apart from an empty list. The
 * functions share no state and hand errors up as Result values.
 */
#include "authorizationservermetadata.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

bool AuthorizationServerMetadata::isSafeUrl(const QString &text)
{
    // Strict parsing makes a malformed text invalid instead of repairing it. A text such as
    // "/token" has no scheme, counts as relative and is refused.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme != u"javascript" && scheme != u"data" && scheme != u"vbscript";
}

Result<> AuthorizationServerMetadata::checkEndpoints(const Json &document)
{
    // Without this test a bare list would pass, because the keys of its items are "0", "1" and so
    // on, which match none of the names below.
    if (!document.is_object())
        return unexpected(Error(u"The metadata is not a JSON object."_s));
    for (const auto &[key, value] : document.items()) {
        const QString name = QString::fromStdString(key);
        const bool isEndpoint = name.endsWith(u"_endpoint") || name.endsWith(u"_uri")
            || name == u"issuer" || name == u"resource";
        // Members that parse never reads count too: a "revocation_endpoint" of "javascript:x"
        // fails the whole document. A value that is not text passes here, and parse refuses it
        // where it needs text.
        if (isEndpoint && value.is_string() && !isSafeUrl(jsonToQString(value)))
            return unexpected(
                Error(u"The metadata's \""_s + name + u"\" is not a URL the program may use."_s));
    }
    return {};
}

Result<std::optional<QStringList>> AuthorizationServerMetadata::stringList(
    const Json &document, const char *name)
{
    const Json *member = jsonMember(document, name);
    if (!member)
        return std::optional<QStringList>();
    if (!member->is_array())
        return unexpected(Error(u"The metadata's \""_s + QString::fromLatin1(name)
            + u"\" is not a list of strings."_s));
    QStringList list;
    // One item of another type fails the whole list, while an empty array gives a list that is
    // present but empty.
    for (const Json &item : *member) {
        if (!item.is_string())
            return unexpected(Error(u"The metadata's \""_s + QString::fromLatin1(name)
                + u"\" is not a list of strings."_s));
        list << jsonToQString(item);
    }
    return std::optional<QStringList>(list);
}

Result<AuthorizationServerMetadata> AuthorizationServerMetadata::parse(
    const Json &document, bool openId)
{
    if (auto checked = checkEndpoints(document); !checked)
        return unexpected(std::move(checked).error());
    const auto requiredString = [&](const char *name) -> Result<QString> {
        const Json *member = jsonMember(document, name);
        if (!member || !member->is_string())
            return unexpected(
                Error(u"The metadata has no \""_s + QString::fromLatin1(name) + u"\" text."_s));
        return jsonToQString(*member);
    };
    AuthorizationServerMetadata metadata;
    for (const char *name : {"issuer", "authorization_endpoint", "token_endpoint"}) {
        auto value = requiredString(name);
        if (!value)
            return unexpected(std::move(value).error());
        // The names are compared as string_view because comparing the plain pointers would compare
        // addresses, not text.
        if (name == std::string_view("issuer"))
            metadata.issuer = *value;
        else if (name == std::string_view("authorization_endpoint"))
            metadata.authorizationEndpoint = QUrl(*value, QUrl::StrictMode);
        else
            metadata.tokenEndpoint = QUrl(*value, QUrl::StrictMode);
    }
    if (const Json *registration = jsonMember(document, "registration_endpoint")) {
        if (!registration->is_string())
            return unexpected(Error(u"The metadata's \"registration_endpoint\" is not text."_s));
        metadata.registrationEndpoint = QUrl(jsonToQString(*registration), QUrl::StrictMode);
    }
    auto responseTypes = stringList(document, "response_types_supported");
    if (!responseTypes)
        return unexpected(std::move(responseTypes).error());
    // Two layers are opened here: the Result says whether the member was well formed, the optional
    // inside whether it was there at all.
    if (!*responseTypes)
        return unexpected(Error(u"The metadata has no \"response_types_supported\"."_s));
    metadata.responseTypesSupported = **responseTypes;
    auto methods = stringList(document, "code_challenge_methods_supported");
    auto authMethods = stringList(document, "token_endpoint_auth_methods_supported");
    if (!methods)
        return unexpected(std::move(methods).error());
    if (!authMethods)
        return unexpected(std::move(authMethods).error());
    // Both lists may be absent, and nullopt is stored then, so a caller can tell "not stated" from
    // "none supported".
    metadata.codeChallengeMethodsSupported = *methods;
    metadata.tokenEndpointAuthMethodsSupported = *authMethods;
    // These members are only checked for presence and type; their values are not kept.
    if (openId) {
        if (auto jwks = requiredString("jwks_uri"); !jwks)
            return unexpected(std::move(jwks).error());
        for (const char *name :
            {"subject_types_supported", "id_token_signing_alg_values_supported"}) {
            auto list = stringList(document, name);
            if (!list)
                return unexpected(std::move(list).error());
            if (!*list)
                return unexpected(
                    Error(u"The metadata has no \""_s + QString::fromLatin1(name) + u"\"."_s));
        }
    }
    const Json *iss = jsonMember(document, "authorization_response_iss_parameter_supported");
    // Anything but a JSON true, even the text "true", reads as false and does not fail the
    // document.
    metadata.issParameterSupported = iss && iss->is_boolean() && iss->get<bool>();
    return metadata;
}

} // namespace Ostrakon::Core
