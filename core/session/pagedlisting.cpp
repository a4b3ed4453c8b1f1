/*
 * Collects a paged listing by asking the gateway again with each cursor the server hands out,
 * until one of the stop conditions in the loop holds. Items are moved out of the page, not copied.
 */
#include "pagedlisting.h"

#include "core/session/activeconnectiongateway.h"

#include <set>

namespace Ostrakon::Core {

QCoro::Task<Result<std::vector<Json>>> listAllPages(
    ActiveConnectionGateway &gateway, QString method, std::string itemsKey, size_t limit)
{
    std::vector<Json> items;
    std::optional<std::string> cursor;
    std::set<std::string> seen;
    for (;;) {
        std::optional<Json> params;
        if (cursor)
            params = Json {{"cursor", *cursor}};
        Result<Json> page = co_await gateway.request(method, std::move(params));
        if (!page)
            co_return unexpected(std::move(page).error());
        size_t added = 0;
        // A page without the expected array counts as one with no items, not as a failure.
        if (Json *list
            = page->is_object() && page->contains(itemsKey) ? &(*page)[itemsKey] : nullptr;
            list && list->is_array()) {
            added = list->size();
            for (Json &item : *list)
                items.push_back(std::move(item));
        }
        const Json *next = jsonMember(*page, "nextCursor");
        if (!next || !next->is_string() || next->get_ref<const std::string &>().empty())
            break;
        if (items.size() >= limit)
            break;
        const std::string &offered = next->get_ref<const std::string &>();
        // insert() reports a repeat: if the pages offer a, b, a, the loop ends after the third
        // page and keeps its items.
        if (added == 0 || !seen.insert(offered).second)
            break;
        cursor = offered;
    }
    co_return items;
}

} // namespace Ostrakon::Core
