#!/bin/sh
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for SECONDS (default 60), one after the other, starting from its committed seeds. What a
# run finds is kept in build-fuzz/corpus/NAME; a crash leaves its input in build-fuzz/findings.
# Usage: ./scripts/fuzz.sh [SECONDS] [NAME...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
./scripts/install-deps.sh test
if ! command -v clang++ >/dev/null 2>&1 || [ ! -e /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
names=${*:-$(cd fuzz/corpus && ls)}
mkdir -p build-fuzz/findings
status=0
for name in $names; do
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  echo "== $name, ${seconds} s"
  # The log's last "#N DONE" line holds the executions, the speed and the coverage (ft).
  # Leaks of the system's libraries (fontconfig) are suppressed as in the test run.
  if ! QT_QPA_PLATFORM=offscreen \
      LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
      "build-fuzz/fuzz/$name" "$corpus" "fuzz/corpus/$name" \
      -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=1 \
      >"build-fuzz/$name.log" 2>&1; then
    echo "   FOUND something: see build-fuzz/$name.log and build-fuzz/findings/"
    status=1
  fi
  grep -E "^#[0-9]+.*DONE|^stat::number_of_executed_units|^stat::average_exec_per_sec|^stat::peak_rss_mb" \
    "build-fuzz/$name.log" | sed 's/^/   /'
  grep -E "^#[0-9]+" "build-fuzz/$name.log" | tail -1 | sed 's/^/   last: /'
done
exit $status
