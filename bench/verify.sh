#!/usr/bin/env bash
# What reading each copy back before its source is destroyed costs: encrypt --wipe-source of one
# file and of a tree of small files, by this build and by another (the previous commit's, which does
# not read back), alternating, with the medians and their ratio.
# Usage: bench/verify.sh OTHER-veltrim-cli [SIZE (default 1G)] [FILES (default 2000)] [ROUNDS (default 5)]
#        [THIS-veltrim-cli]
set -euo pipefail

other=$1
size=${2:-1G}
files=${3:-2000}
rounds=${4:-5}
this=${5:-$(dirname "$0")/../build/normal/bin/veltrim-cli}
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrim-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.sh"

echo "file size $size, tree of $files files of 4 KiB, $rounds rounds in $work ($(stat -f -c %T "$work"))"
head -c "$size" /dev/urandom >"$work/original"
mkdir "$work/tree-original"
for ((i = 0; i < files; i++)); do head -c 4096 /dev/urandom >"$work/tree-original/f$i"; done
printf 'benchmark password\n' >"$work/password"

declare -A times
for ((r = 0; r < rounds; r++)); do
    for which in other this; do
        cli=${!which}
        rm -rf "$work/file" "$work/file.ciphered" "$work/tree"
        cp "$work/original" "$work/file"
        settle "$work/file"
        times[$which-file]+="$(seconds "$cli" encrypt --wipe-source --password-fd 3 "$work/file" 3<"$work/password") "
        cp -r "$work/tree-original" "$work/tree"
        settle "$work/tree"
        times[$which-tree]+="$(seconds "$cli" encrypt --wipe-source --password-fd 3 "$work/tree" 3<"$work/password") "
    done
done
for kind in file tree; do
    a=$(median_of "${times[other-$kind]}")
    b=$(median_of "${times[this-$kind]}")
    printf '%-6s other %8.3f s  this %8.3f s  %.2f x  (target <= 1.3)\n' "$kind" "$a" "$b" "$(echo "$b / $a" | bc -l)"
done
