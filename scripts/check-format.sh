#!/bin/sh
# Fails when a C++ file of the project is not formatted as .clang-format says; prints what
# would change. Run `clang-format -i FILE` to fix one.
set -eu
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | grep -v node_modules | xargs clang-format --dry-run --Werror
