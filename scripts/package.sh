#!/bin/sh
# Builds the Debian package of Ostrakon (both programs, launcher entry, icons, AppStream
# metainfo, runtime dependencies declared) into build-package/package/.
# Usage: ./scripts/package.sh
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# dpkg-shlibdeps finds the libraries the programs need.
command -v dpkg-shlibdeps >/dev/null 2>&1 || \
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends dpkg-dev
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DOSTRAKON_TESTS=OFF -DOSTRAKON_BENCH=OFF >/dev/null
cmake --build build-package
(cd build-package && cpack -G DEB >/dev/null)
package=$(ls build-package/package/ostrakon_*.deb)
echo "$package"
dpkg-deb --field "$package" Version Depends
