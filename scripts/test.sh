#!/bin/sh
# Builds Ostrakon with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test
# suite with CTest, inside a private D-Bus session whose Secret Service is unlocked.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test
./scripts/check-format.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOSTRAKON_SANITIZE=ON
cmake --build build-asan
exec ./scripts/test-session.sh ctest --test-dir build-asan --output-on-failure -j2 "$@"
