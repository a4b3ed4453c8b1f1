#include "connectionconfig.h"

namespace Ostrakon::Core {

ServerIdentity ServerIdentity::fromJson(const Json &implementation)
{
    ServerIdentity identity;
    identity.name = jsonToQString(implementation.value("name", Json()));
    identity.version = jsonToQString(implementation.value("version", Json()));
    if (const auto title = implementation.find("title"); title != implementation.end() && title->is_string())
        identity.title = jsonToQString(*title);
    return identity;
}

Json ServerIdentity::toJson() const
{
    Json json = {{"name", toStdString(name)}, {"version", toStdString(version)}};
    if (title)
        json["title"] = toStdString(*title);
    return json;
}

} // namespace Ostrakon::Core
