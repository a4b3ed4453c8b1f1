#!/bin/sh
# Installs everything Ostrakon needs on Debian 12, as root: the compiler and build tools,
# Qt 6 and the libraries, Node.js with the npm packages from the committed lockfiles, and
# with "test" also what the test suite runs against. Safe to run again: it installs only
# what is missing.
set -eu
cd "$(dirname "$0")/.."

packages="build-essential g++ cmake ninja-build git pkg-config ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev libqt6svg6 qt6-qpa-plugins
  qtkeychain-qt6-dev qcoro-qt6-dev libcmark-dev libpcre2-dev nlohmann-json3-dev
  libgl-dev libvulkan-dev libxkbcommon-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-dejavu-core"
if [ "${1:-}" = "test" ]; then
  packages="$packages xvfb xauth x11-apps dbus dbus-x11 gnome-keyring libsecret-tools libsecret-1-0
    json-schema-test-suite python3 procps coreutils clang-format pulseaudio"
fi
command -v node >/dev/null 2>&1 || packages="$packages nodejs"
command -v npm >/dev/null 2>&1 || packages="$packages npm"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # shellcheck disable=SC2086
  apt-get install -y -q --no-install-recommends $missing
fi

# npm packages, exactly as the lockfiles pin them.
npm_install() {
  dir=$1
  stamp="$dir/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  fi
}
npm_install assets
if [ "${1:-}" = "test" ]; then
  npm_install tests/peers
fi
