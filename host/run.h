#pragma once

namespace Ostrakon::Host {

inline constexpr int kFatalExitStatus = 101;

// The program: repair PATH, build the context on its own thread, open the window and run the
// event loop until it is closed. Returns the exit status; fatal start-up failures exit with 101.
int run(int argc, char **argv);

} // namespace Ostrakon::Host
