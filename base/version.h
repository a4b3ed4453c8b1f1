#pragma once

namespace Ostrakon {

// The program's version, from the build (the project's version in CMakeLists.txt).
inline constexpr char kVersion[] = OSTRAKON_VERSION;

} // namespace Ostrakon
