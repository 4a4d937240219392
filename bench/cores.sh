#!/usr/bin/env bash
# How the work on a tree of 10,000 files of 4 KiB in 100 folders scales with the cores: encryption,
# decryption and the wipe by veltrim-cli with --jobs 1, 2, 4 and every core it may run on, beside
# cp -r, each command after the same preparation (a fresh copy of the tree, flushed, read into the
# page cache, a second of quiet), the commands alternated within each round. Given another build
# (one from before a change, with or without --jobs), it runs beside this one, and both run again
# on two cores (taskset -c 0,1), so that the two compare in one run.
# Usage: bench/cores.sh [ROUNDS (default 3)] [PATH-TO-veltrim-cli] [OTHER-veltrim-cli] [PLACE]
# PLACE is a folder on the file system to measure (default: build/bench-cores, on the disk).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-3}
cli=$(realpath "${2:-$here/../build/normal/bin/veltrim-cli}")
other=${3:+$(realpath "$3")}
place=${4:-$here/../build/bench-cores}
source "$here/lib.sh"
command -v bc >/dev/null || { echo "needs bc"; exit 1; }

cores=$(nproc)
jobs=(1 2 4 "$cores")
work="$place/veltrim-cores"
password=$(mktemp)
printf 'benchmark password\n' >"$password"
cleanup() { rm -f "$password"; rm -rf "$work"; }
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work/plain"
for ((f = 0; f < 10000; f++)); do
    mkdir -p "$work/plain/d$((f % 100))"
    head -c 4096 /dev/urandom >"$work/plain/d$((f % 100))/file$f.dat"
done
cp -r "$work/plain" "$work/encrypted"
"$cli" encrypt --password-fd 3 "$work/encrypted" 3<"$password" >/dev/null 2>&1
find "$work/encrypted" -type f ! -name '*.ciphered' -delete

# The times of each command, gathered by run (bench/lib.sh).
declare -A times
round() {
    local pin=("$@") j
    run "cp -r${pin:+ (2 cores)}" "$work/plain" "${pin[@]}" cp -r "$work/tree" "$work/copy"
    local sets=()
    if ((${#pin[@]} == 0)); then
        for j in "${jobs[@]}"; do sets+=("--jobs $j"); done
    else
        sets+=("2 cores")
    fi
    local label options
    for label in "${sets[@]}"; do
        options=()
        [[ $label == --jobs* ]] && options=(--jobs "${label#--jobs }")
        run "encrypt, $label" "$work/plain" "${pin[@]}" "$cli" encrypt "${options[@]}" --password-fd 3 "$work/tree" 3<"$password"
        run "decrypt, $label" "$work/encrypted" "${pin[@]}" "$cli" decrypt "${options[@]}" --password-fd 3 "$work/tree" 3<"$password"
        run "wipe, $label" "$work/plain" "${pin[@]}" "$cli" wipe "${options[@]}" "$work/tree"
    done
    if [ -n "$other" ]; then
        local tag="other${pin:+, 2 cores}"
        run "encrypt, $tag" "$work/plain" "${pin[@]}" "$other" encrypt --password-fd 3 "$work/tree" 3<"$password"
        run "decrypt, $tag" "$work/encrypted" "${pin[@]}" "$other" decrypt --password-fd 3 "$work/tree" 3<"$password"
        run "wipe, $tag" "$work/plain" "${pin[@]}" "$other" wipe "$work/tree"
    fi
}
for ((r = 0; r < rounds; r++)); do
    round
    if [ -n "$other" ] && command -v taskset >/dev/null && ((cores >= 2)); then
        round taskset -c 0,1
    fi
done

fs=$(findmnt -n -o FSTYPE -T "$work" | head -n1)
echo "$("$cli" --version), $cores cores (the CPUs this process may run on), $rounds rounds"
echo "== 10,000 files of 4 KiB in 100 folders on $fs ($work), medians"
show() { # NAME [BASE-NAME RATIO-LABEL]...
    local name=$1 m
    m=$(median_of "${times[$name]}")
    printf '  %-30s %8.3f s' "$name" "$m"
    shift
    while [ $# -ge 2 ]; do
        [ -n "${times[$1]:-}" ] && printf '  %5.2f x %s' "$(ratio "$m" "$(median_of "${times[$1]}")")" "$2"
        shift 2
    done
    echo
}
show "cp -r"
for step in encrypt decrypt; do
    for j in "${jobs[@]}"; do
        show "$step, --jobs $j" "cp -r" "cp -r (target <= 0.35 with 8 cores or more)"
    done
    [ -n "$other" ] && show "$step, other" "cp -r" "cp -r"
done
for j in "${jobs[@]}"; do
    show "wipe, --jobs $j" "wipe, --jobs 2" "two workers (target <= 0.5 with 8 cores or more)"
done
[ -n "$other" ] && show "wipe, other" "wipe, --jobs 2" "two workers"
if [ -n "${times[cp -r (2 cores)]:-}" ]; then
    echo "== the same on two cores (taskset -c 0,1)"
    show "cp -r (2 cores)"
    for step in encrypt decrypt wipe; do
        show "$step, 2 cores" "$step, other, 2 cores" "the other build (target <= 1)" "cp -r (2 cores)" "cp -r"
        show "$step, other, 2 cores" "cp -r (2 cores)" "cp -r"
    done
fi
