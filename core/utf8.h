#pragma once

#include <QByteArrayView>

namespace Ostrakon::Core {

bool isValidUtf8(QByteArrayView bytes);

// The bytes without leading and trailing white space, where white space is what
// ECMAScript's trim() removes (ASCII blanks, line terminators, NBSP, BOM and the Unicode
// space separators).
QByteArrayView trimmedUtf8(QByteArrayView bytes);

} // namespace Ostrakon::Core
