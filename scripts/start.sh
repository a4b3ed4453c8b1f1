#!/bin/sh
# Builds Ostrakon (release) and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTRAKON_TESTS=OFF -DOSTRAKON_BENCH=OFF
cmake --build build-release
exec ./build-release/host/ostrakon
