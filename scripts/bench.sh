#!/bin/sh
# Builds the benchmarks in Release and runs them.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test
cmake --preset release
cmake --build --preset release
for bench in build-release/bench/bench_json build-release/bench/bench_stdio build-release/bench/bench_cli build-release/bench/bench_editor build-release/bench/bench_documents build-release/bench/bench_tools build-release/bench/bench_events build-release/bench/bench_revisions build-release/bench/bench_startup build-release/bench/bench_idle; do
  [ -x "$bench" ] && "$bench"
done
build-release/bench/bench_stdio --glib
