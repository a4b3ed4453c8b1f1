#pragma once

#include "core/error.h"
#include "core/json.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace Ostrakon::Core {

class ActiveConnectionGateway;

// Fetches every page of a paged list method ("tools/list", "resources/list", …) over the active
// connection: the first page without parameters, then { cursor } while the server offers a
// further cursor and fewer than `limit` items are held. Pages are never cut, so a listing may end
// with somewhat more than `limit`. A server that offers a cursor it offered before, or a further
// cursor on a page without items, is not asked again: it would otherwise be asked for ever. Any
// failed page fails the whole listing.
QCoro::Task<Result<std::vector<Json>>> listAllPages(
    ActiveConnectionGateway &gateway, QString method, std::string itemsKey, size_t limit = 1000);

} // namespace Ostrakon::Core
