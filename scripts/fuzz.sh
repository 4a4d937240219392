#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz and runs them. A target that breaks its property or
# crashes fails the run; its input stays in build/fuzz/crashes/<target>/, and belongs in the seed corpus
# (tests/fuzz/corpus/<target>) once its fault is mended, so that every later run replays it.
#
# Usage: fuzz.sh --fixed [target...]
#   The test command's run: every input of the seed corpus, then a fixed number of new inputs per
#   target from a fixed random seed (the table below), so that a run takes as many inputs on a fast
#   machine as on a slow one. Comparisons do not feed the mutations (-use_cmp=0), the allocator is
#   never purged on a timer, and address randomisation is off where the system lets a process turn it
#   off: each of these would let addresses or timing choose the inputs.
# Usage: fuzz.sh [seconds per target, default 60] [target...]
#   Free exploration for that long, over the seed corpus and what earlier free runs found
#   (build/fuzz/corpus/<target>). VELTRIM_FUZZ_JOBS=K runs K targets at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fixed=false
seconds=60
if [ "${1:-}" = "--fixed" ]; then
    fixed=true
    shift
elif [ $# -gt 0 ]; then
    seconds=$1
    shift
fi
targets=("$@")

# New inputs per target in the fixed run: about ten seconds each on one core of a machine of 2026.
declare -A fixed_runs=(
    [fuzz_command_line]=100000 [fuzz_mask]=300000 [fuzz_code_page]=400000 [fuzz_quoting]=200000
    [fuzz_menu_entry]=10000 [fuzz_mimeapps]=100000 [fuzz_uca_xml]=300000 [fuzz_password_fd]=50000
)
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
# Qt's hashes take a fixed seed, so that the order they keep does not vary from run to run.
export QT_HASH_SEED=0

same_addresses=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    same_addresses=(setarch "$(uname -m)" -R)
fi

# Runs one target; its output goes to build/fuzz/<target>.log.
run_target() {
    local target=$1 corpus crashes options
    crashes="$dir/crashes/$target"
    if $fixed; then
        # The seed corpus alone: what a run finds is kept apart and forgotten at the next.
        corpus="$dir/corpus-fixed/$target"
        rm -rf "$corpus"
        options=(-seed=1 -runs=$((${fixed_runs[$target]} + $(ls "$root/tests/fuzz/corpus/$target" | wc -l)))
                 -use_cmp=0 -purge_allocator_interval=-1 -reload=0)
    else
        corpus="$dir/corpus/$target"
        options=(-max_total_time="$seconds")
    fi
    mkdir -p "$corpus" "$crashes"
    "${same_addresses[@]}" "$dir/bin/$target" "${options[@]}" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "$corpus" "$root/tests/fuzz/corpus/$target" >"$dir/$target.log" 2>&1
}

# Tells how a target's run ended; fails for a target that failed.
report() {
    local target=$1 status=$2 crashes="$dir/crashes/$1"
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$dir/$target.log"
        echo "== $target FAILED; full output in $dir/$target.log; reproducer:" \
            $(ls -t "$crashes" | head -n 1 | sed "s|^|$crashes/|")
        echo "   rerun with: $dir/bin/$target <reproducer>"
        return 1
    fi
    echo "== $target: $(grep -E '^stat::number_of_executed_units' "$dir/$target.log" | awk '{print $2}') inputs" \
        "($(ls "$root/tests/fuzz/corpus/$target" | wc -l) of the seed corpus)"
}

if $fixed; then
    echo "== fuzz, a fixed number of inputs per target${same_addresses:+, address randomisation off}"
else
    echo "== fuzz, ${seconds} s per target, ${VELTRIM_FUZZ_JOBS:-1} at once"
fi
failed=()
jobs=$($fixed && echo 1 || echo "${VELTRIM_FUZZ_JOBS:-1}")
declare -A running=()
for target in "${targets[@]}"; do
    while [ ${#running[@]} -ge "$jobs" ]; do
        wait -n -p done_pid && status=0 || status=$?
        report "${running[$done_pid]}" "$status" || failed+=("${running[$done_pid]}")
        unset "running[$done_pid]"
    done
    run_target "$target" &
    running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do
    wait -n -p done_pid && status=0 || status=$?
    report "${running[$done_pid]}" "$status" || failed+=("${running[$done_pid]}")
    unset "running[$done_pid]"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets that failed: ${failed[*]}" >&2
    exit 1
fi
