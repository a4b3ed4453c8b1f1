// What an authorization server and the browser hand the OAuth client: metadata documents,
// token and registration responses, error bodies, and the redirect address.
#include "core/jsonparser.h"
#include "core/oauth/authorizationservermetadata.h"
#include "core/oauth/loopbackredirect.h"
#include "core/oauth/oautherror.h"
#include "core/oauth/oauthcredentials.h"
#include "core/oauth/protectedresourcemetadata.h"
#include "fuzz/fuzzsupport.h"

using namespace Ostrakon::Core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    // The first byte picks the parser by its remainder modulo 6, and the quotient or top bit
    // varies that parser's other argument.
    const uint8_t which = input.byte();
    const std::string_view rest = input.rest();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));
    switch (which % 6) {
    case 0:
        // Here the byte is a multiple of 6 from 0 to 252, so the status runs from 400 to 442; byte
        // 12 gives 402.
        OAuthError::fromResponse(400 + which / 6, bytes);
        return 0;
    case 1:
        LoopbackRedirect::parse(QString::fromUtf8(bytes));
        return 0;
    default:
        break;
    }
    // The remaining cases take parsed JSON, so input that does not parse ends here.
    auto document = JsonParser::parse(rest);
    if (!document)
        return 0;
    switch (which % 6) {
    case 2:
        // Both flag values are reachable: byte 2 leaves it false, byte 128 also has remainder 2
        // and sets it.
        AuthorizationServerMetadata::parse(*document, which & 0x80);
        break;
    case 3:
        ProtectedResourceMetadata::parse(*document);
        break;
    case 4:
        if (auto tokens = OAuthCredentials::tokenSet(*document))
            OAuthCredentials::scopes(*tokens);
        break;
    default:
        OAuthCredentials::clientInformation(*document);
        break;
    }
    return 0;
}
