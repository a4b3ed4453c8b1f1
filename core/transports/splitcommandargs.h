#pragma once

#include <QString>
#include <QStringList>

namespace Ostrakon::Core {

// Splits the argument line of a saved connection into arguments: double- or single-quoted
// strings (quotes removed, no escapes) where a token begins, otherwise runs of non-blank
// characters taken literally.
QStringList splitCommandArgs(const QString &text);

} // namespace Ostrakon::Core
