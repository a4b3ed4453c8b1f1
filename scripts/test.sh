#!/bin/sh
# Builds Ostrakon with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test
# suite with CTest, inside a private D-Bus session whose Secret Service is unlocked.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test
./scripts/check-format.sh
./scripts/check-layers.sh
cmake --preset ci
cmake --build --preset ci
exec ./scripts/test-session.sh ctest --test-dir build-asan --output-on-failure -j2 "$@"
