#!/bin/sh
# Runs a command the way the test suites need it: a fresh HOME and XDG_RUNTIME_DIR, a private
# D-Bus session bus, and a gnome-keyring whose Secret Service is unlocked.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
session=$(mktemp -d /tmp/ostrakon-test-XXXXXX)
# Every process the session started ends with it, daemons included (the sound server and the
# keyring leave the process group): they are known by the session's runtime folder.
end_session_processes() {
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$$" ] && continue
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$session/runtime"; then
      kill "$pid" 2>/dev/null || true
    fi
  done
}
trap 'status=$?; end_session_processes; rm -rf "$session"; exit $status' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$session/home" "$session/runtime"
chmod 700 "$session/runtime"
export HOME="$session/home" XDG_RUNTIME_DIR="$session/runtime"
# The test peers run on the Node.js their lockfile pins, not on whatever the system has
# (Debian 12's own is too old for the MCP SDK's servers).
if [ -x "$root/tests/peers/node_modules/.bin/node" ]; then
  export PATH="$root/tests/peers/node_modules/.bin:$PATH"
fi
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A sound server with a silent output, so that audio plays as on a desktop.
dbus-run-session -- sh -c '
  printf %s ostrakon-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  if command -v pulseaudio >/dev/null 2>&1; then
    pulseaudio --daemonize=yes --exit-idle-time=-1 -n --load=module-null-sink \
      --load=module-native-protocol-unix --log-target=stderr >/dev/null 2>&1 || true
  fi
  exec "$@"' sh "$@"
