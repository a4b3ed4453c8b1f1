#pragma once

#include "base/expected.h"
#include "permissiontables.h"

#include <QObject>
#include <QUrl>

#include <functional>

namespace Ostrakon::Platform {

// Opens URLs in the user's browser. A program named by the BROWSER environment variable takes
// precedence over the platform's default handler, as command-line tools conventionally do.
class UrlOpener : public QObject
{
    Q_OBJECT
public:
    using SystemOpener = std::function<bool(const QUrl &)>;

    // `systemOpener` opens a URL with the desktop's default handler; without one, the
    // platform's opener command is run.
    explicit UrlOpener(
        PermissionTables tables, SystemOpener systemOpener = {}, QObject *parent = nullptr);

    Expected<void, QString> open(const QString &url);

private:
    PermissionTables m_tables;
    SystemOpener m_systemOpener;
};

} // namespace Ostrakon::Platform
