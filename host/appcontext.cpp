/*
 * Assembles the program's fixed configuration: resources are registered, one is looked up as a
 * probe, and only then are the identity, window and permissions filled in.
 */
#include "appcontext.h"

#include "base/version.h"

#include <QFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

// Kept outside the namespace because Q_INIT_RESOURCE declares a global function, which would not
// resolve if declared inside one.
static void registerEmbeddedResources()
{
    Q_INIT_RESOURCE(ostrakon_assets);
}

namespace Ostrakon::Host {

std::unique_ptr<AppContext> AppContext::create()
{
    registerEmbeddedResources();
    if (!QFile::exists(u":/ostrakon/logo.svg"_s))
        throw std::runtime_error("the embedded resources are missing from this build");

    auto context = std::make_unique<AppContext>();
    context->identity = {u"Ostrakon"_s, QString::fromLatin1(kVersion), u"dev.ostrakon.workbench"_s,
        {u"icons/32x32.png"_s, u"icons/128x128.png"_s, u"icons/128x128@2x.png"_s,
            u"icons/icon.icns"_s, u"icons/icon.ico"_s}};
    context->window = {u"main"_s, u"Ostrakon"_s, QSize(1280, 832), QSize(880, 600)};
    context->permissions = Platform::PermissionTables::standard();
    return context;
}

} // namespace Ostrakon::Host
