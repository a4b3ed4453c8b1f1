#pragma once

#include <QFont>

namespace Ostrakon::Docview {

// The program's monospaced face (Geist Mono, from the resources of the window) whatever the
// system calls its monospace; the system's fixed font where the resource is missing.
QFont monospaceFont();

} // namespace Ostrakon::Docview
