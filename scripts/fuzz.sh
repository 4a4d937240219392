#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz and runs each for a while over its seed corpus
# (tests/fuzz/corpus/<target>) and what earlier runs found (build/fuzz/corpus/<target>). A target that
# breaks its property or crashes fails the run; its input stays in build/fuzz/crashes/<target>/.
# With VELTRIM_FUZZ_SEED=N the run is repeatable: that random seed, and the seed corpus alone (what
# it finds is kept apart), so the same build explores the same inputs on every machine.
# Usage: fuzz.sh [seconds per target, default 60] [target...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_command_line fuzz_mask fuzz_code_page fuzz_quoting fuzz_menu_entry fuzz_mimeapps fuzz_uca_xml
             fuzz_password_fd)
fi

bash "$root/scripts/deps.sh" test

dir="$root/build/fuzz"
echo "== fuzz build"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRIM_FUZZ=ON \
    -DVELTRIM_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0

failed=()
for target in "${targets[@]}"; do
    corpus="$dir/corpus/$target"
    seed=()
    if [ -n "${VELTRIM_FUZZ_SEED:-}" ]; then
        seed=(-seed="$VELTRIM_FUZZ_SEED")
        corpus="$dir/corpus-seeded/$target"
        rm -rf "$corpus"
    fi
    crashes="$dir/crashes/$target"
    mkdir -p "$corpus" "$crashes"
    echo "== $target, ${seconds} s"
    if ! "$dir/bin/$target" "${seed[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "$corpus" "$root/tests/fuzz/corpus/$target" >"$dir/$target.log" 2>&1; then
        tail -n 40 "$dir/$target.log"
        echo "== $target FAILED; full output in $dir/$target.log; reproducer:" $(ls -t "$crashes" | head -n 1 | sed "s|^|$crashes/|")
        echo "   rerun with: $dir/bin/$target <reproducer>"
        failed+=("$target")
    else
        grep -E '^stat::number_of_executed_units' "$dir/$target.log" || true
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets that failed: ${failed[*]}" >&2
    exit 1
fi
