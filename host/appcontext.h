#pragma once

#include "platform/permissiontables.h"
#include "ui/shell/mainwindow.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace Ostrakon::Host {

struct AppIdentity {
    QString productName;
    QString version;
    QString bundleIdentifier;
    QStringList iconSet;
};

// Everything the program is configured with, fixed at build time: identity, the window, the
// permission tables of the host services and the embedded resources.
class AppContext
{
public:
    // Builds the context and registers the embedded resources. Throws when a resource is
    // missing from the build.
    static std::unique_ptr<AppContext> create();

    AppIdentity identity;
    Gui::WindowSettings window;
    Platform::PermissionTables permissions;
};

} // namespace Ostrakon::Host
