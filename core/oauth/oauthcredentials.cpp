/*
 * Copies an authorization server's JSON answers into fresh objects member by member, so that what
 * is kept holds listed names and nothing else. A missing required member fails the whole document,
 * while an optional one is simply left out.
 */
#include "oauthcredentials.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace Ostrakon::Core {

Result<Json> OAuthCredentials::tokenSet(const Json &document)
{
    // Tells a string member from one that is absent or of another type. Optional members go
    // through it too, so a numeric `scope` is dropped without failing the token set.
    const auto stringMember = [&](const char *name) {
        const Json *member = jsonMember(document, name);
        return member && member->is_string();
    };
    if (!document.is_object() || !stringMember("access_token") || !stringMember("token_type"))
        return unexpected(Error(
            u"The authorization server's token response has no access_token or token_type."_s));
    Json tokens = Json::object();
    for (const char *name : {"access_token", "token_type", "id_token", "scope", "refresh_token"})
        if (stringMember(name))
            tokens[name] = document.at(name);
    // Kept only as a JSON number: 3600 is copied, the string "3600" is left out.
    if (const Json *expires = jsonMember(document, "expires_in"); expires && expires->is_number())
        tokens["expires_in"] = *expires;
    return tokens;
}

Result<Json> OAuthCredentials::clientInformation(const Json &document)
{
    const Json *id = jsonMember(document, "client_id");
    if (!document.is_object() || !id || !id->is_string())
        return unexpected(
            Error(u"The authorization server's registration response has no client_id."_s));
    Json client = Json::object();
    // Apart from `client_id`, these members are copied with whatever type the server gave them, so
    // code that reads them has to check the type itself.
    for (const char *name :
        {"client_id", "client_secret", "client_id_issued_at", "client_secret_expires_at",
            "redirect_uris", "token_endpoint_auth_method", "grant_types", "response_types",
            "client_name", "client_uri", "logo_uri", "scope", "contacts", "tos_uri", "policy_uri",
            "jwks_uri", "jwks", "software_id", "software_version", "software_statement"})
        if (const Json *member = jsonMember(document, name))
            client[name] = *member;
    return client;
}

QStringList OAuthCredentials::scopes(const Json &document)
{
    // Skipping empty parts makes repeated or trailing spaces harmless: `read  write ` gives two
    // scopes.
    return jsonStringMember(document, "scope").split(u' ', Qt::SkipEmptyParts);
}

} // namespace Ostrakon::Core
