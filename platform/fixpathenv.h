#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace Ostrakon::Platform {

inline constexpr char kPathMarker[] = "__MCP_PATH__";
inline constexpr char kDefaultLoginShell[] = "/bin/zsh";
inline constexpr std::array<const char *, 6> FALLBACK_PATH_DIRS
    = {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"};

// Rewrites PATH so that the directories of the user's login shell come first, then those
// inherited, then the usual system directories. Runs the login shell once and waits for it.
// Must run before any other thread exists: it writes the environment.
void fix_path_env();

// The shell to ask: SHELL when it is set and valid UTF-8 (even when empty), else the default.
QByteArray chooseLoginShell(const char *shellVariable);

inline constexpr int kLoginShellTimeoutMs = 5000;

// Standard output of `shell -ilc "echo -n __MCP_PATH__$PATH"`, or nothing when the shell could
// not be started or did not exit within `timeoutMs` (it is then killed, with a warning).
// Background jobs the shell leaves behind do not hold it up.
std::optional<QByteArray> runLoginShell(
    const QByteArray &shell, int timeoutMs = kLoginShellTimeoutMs);

// The new PATH from the shell's output and the inherited PATH (each absent when unavailable).
QByteArray repairedPath(
    const std::optional<QByteArray> &shellOutput, const std::optional<QByteArray> &inheritedPath);

} // namespace Ostrakon::Platform
