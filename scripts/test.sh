#!/usr/bin/env bash
# Builds and runs every test twice: in a normal build and under AddressSanitizer and
# UndefinedBehaviorSanitizer. Fails on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/deps.sh" test

run_suite() {
    local name=$1; shift
    local dir="$root/build/$name"
    echo "== $name build"
    cmake -S "$root" -B "$dir" -G Ninja -DVELTRIM_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    echo "== $name tests"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0

run_suite normal -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DVELTRIM_SANITIZE=ON
