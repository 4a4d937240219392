#!/usr/bin/env bash
# Builds and runs every test in a normal build, under C.UTF-8 and under the users' own Russian
# locale, then once more under AddressSanitizer and UndefinedBehaviorSanitizer; packages the commit
# at HEAD from two fresh clones, which must give the same bytes, and checks that package; runs the
# tests of the threads under ThreadSanitizer, and runs each fuzz target over its corpus and a fixed
# number of new inputs; then cross-builds the core and veltrim-cli for Windows and runs their tests
# under wine. Fails on any failure.
#
# --quick: the format check, then only the normal build and its tests under C.UTF-8, for a
# contributor's round between edits. VELTRIM_JOBS caps the parallel jobs of the builds and ctest (all
# cores by default), for a machine that others share.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VELTRIM_JOBS:-$(nproc)}
quick=false
case "${1:-}" in
    --quick) quick=true ;;
    "") ;;
    *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

bash "$root/scripts/deps.sh" test

# The sources keep the layout .clang-format describes; clang-format -i on a file puts it right.
echo "== format"
find "$root" -path "$root/build" -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 \
    | xargs -0 clang-format --dry-run --Werror

# Builds once, then runs the tests under each of the locales given as $2.
run_suite() {
    local name=$1 locales=$2; shift 2
    local dir="$root/build/$name"
    echo "== $name build"
    cmake -S "$root" -B "$dir" -G Ninja -DVELTRIM_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    for locale in $locales; do
        echo "== $name tests, LC_ALL=$locale"
        (cd "$dir" && LC_ALL=$locale ctest --output-on-failure -j "$jobs" --timeout 600)
    done
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0

if $quick; then
    run_suite normal C.UTF-8 -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exit 0
fi
run_suite normal "C.UTF-8 ru_RU.UTF-8" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The package that scripts/package.sh makes from the commit, which the reproducibility check builds
# twice anyway, is the one checked.
bash "$root/scripts/check-reproducible.sh" "$root/build/reproducible"
echo "== package"
bash "$root/scripts/check-package.sh" "$(ls "$root"/build/reproducible/veltrim_*.deb)"
run_suite sanitize ru_RU.UTF-8 -DCMAKE_BUILD_TYPE=Debug -DVELTRIM_SANITIZE=ON

# The programs whose tests run threads: a large file's transfer on two workers (test_cipher,
# test_files), the shared pool of workers, the batches' turns and the buffer pool (test_files), the
# window's worker (test_ui). Only
# they are built, and each runs as one process rather than one per test, which TSan makes slow.
# tests/tsan.supp hides what Qt, not built for TSan, does itself. die_after_fork=0: QProcess starts
# the desktop's database tools from a process that has threads, and the child only execs.
echo "== thread build"
thread="$root/build/thread"
cmake -S "$root" -B "$thread" -G Ninja -DVELTRIM_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRIM_TSAN=ON >/dev/null
cmake --build "$thread" -j "$jobs" --target test_cipher test_files test_ui
echo "== thread tests, LC_ALL=ru_RU.UTF-8"
for program in test_cipher test_files test_ui; do
    (cd "$thread" && LC_ALL=ru_RU.UTF-8 QT_QPA_PLATFORM=offscreen \
        TSAN_OPTIONS=suppressions="$root/tests/tsan.supp":halt_on_error=1:die_after_fork=0 \
        "bin/$program" --gtest_brief=1)
done

# Every input of the seed corpus, then a fixed number of new ones from a fixed seed, so that the run
# does not find something new on one machine only (scripts/fuzz.sh SECONDS explores freely); a
# failure names its reproducer.
bash "$root/scripts/fuzz.sh" --fixed

# Windows: the core and veltrim-cli.exe cross-built with mingw-w64, their tests run under wine in a
# private prefix and home inside the build folder (scripts/wine-run.sh), with one wine server for
# the whole stage that is stopped at its end; then veltrim-cli.exe against the Linux program on the
# same files, byte for byte, with every block kernel.
echo "== windows build"
windows="$root/build/windows"
zxcvbn=$(bash "$root/scripts/windows/zxcvbn.sh" | tail -n 1)
cmake -S "$root" -B "$windows" -G Ninja -DVELTRIM_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DVELTRIM_ZXCVBN_SOURCE="$zxcvbn" >/dev/null
cmake --build "$windows" -j "$jobs"
export VELTRIM_WINE_DIR="$windows/wine"
stop_wine() { WINEPREFIX="$VELTRIM_WINE_DIR/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
for locale in C.UTF-8 ru_RU.UTF-8; do
    echo "== windows tests under wine, LC_ALL=$locale"
    (cd "$windows" && LC_ALL=$locale ctest --output-on-failure -j "$jobs" --timeout 600)
done
echo "== veltrim-cli.exe against veltrim-cli"
bash "$root/tests/windows/cli_roundtrip.sh" "$root/build/normal/bin/veltrim-cli" "$windows/bin/veltrim-cli.exe"
stop_wine
