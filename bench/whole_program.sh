#!/usr/bin/env bash
# Times veltrim-cli encrypt, decrypt and wipe of one file against cp and shred -n 3 -u of the same
# file, and against the write floor of the place (dd writing as many bytes there, flushed as
# veltrim-cli flushes them: a plain encryption into an empty place is not flushed; the same followed
# by a flush of the output against dd conv=fsync), alternating the commands, and prints the medians
# and ratios; then the time the block kernel alone needs for the same size on every core, and the
# peak memory of encrypting a sparse file of 5 GiB.
# TMPDIR chooses the place: tmpfs (/dev/shm), or a folder on a disk.
# Usage: bench/whole_program.sh [SIZE (default 1G)] [ROUNDS (default 5)] [PATH-TO-veltrim-cli]
set -euo pipefail

size=${1:-1G}
rounds=${2:-5}
cli=${3:-$(dirname "$0")/../build/normal/bin/veltrim-cli}
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrim-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (Debian package time)"; exit 1; }

echo "file size $size, $rounds rounds, $(nproc) cores, on $(findmnt -n -o FSTYPE -T "$work" | head -n1)" \
    "($work), $("$cli" --version)"
head -c "$size" /dev/urandom >"$work/plain"
password="$work/password"
printf 'benchmark password\n' >"$password"

source "$(dirname "$0")/lib.sh"

# Every command gets the same start: its input in the page cache, no output of an earlier run left
# to replace, nothing dirty waiting to be written, a moment of quiet.
prepare() { rm -f "$work/copy" "$work/floor" "$work/plain.ciphered" "$work/decrypted/plain" "$work/victim-"*; settle "$@"; }
megabytes=$(($(numfmt --from=iec "$size") / 1048576))
mkdir "$work/decrypted"
printf 'benchmark password\n' | "$cli" encrypt --password-fd 0 "$work/plain" 2>/dev/null
mv "$work/plain.ciphered" "$work/decrypted/plain.ciphered"
declare -A times
for ((r = 0; r < rounds; r++)); do
    prepare "$work/plain"
    times[cp]+="$(seconds cp "$work/plain" "$work/copy") "
    prepare
    times[floor]+="$(seconds dd if=/dev/zero of="$work/floor" bs=1M count="$megabytes") "
    prepare
    times[floorSync]+="$(seconds dd if=/dev/zero of="$work/floor" bs=1M count="$megabytes" conv=fsync) "
    prepare "$work/plain"
    times[encrypt]+="$(seconds "$cli" encrypt --password-fd 3 "$work/plain" 3<"$password") "
    prepare "$work/decrypted/plain.ciphered"
    times[decrypt]+="$(seconds "$cli" decrypt --password-fd 3 "$work/decrypted/plain.ciphered" 3<"$password") "
    prepare "$work/plain"
    times[encryptSync]+="$(seconds bash -c '"$1" encrypt --password-fd 3 "$2" 3<"$3" && sync "$2.ciphered"' - "$cli" \
        "$work/plain" "$password") "
    prepare "$work/decrypted/plain.ciphered"
    times[decryptSync]+="$(seconds bash -c '"$1" decrypt --password-fd 3 "$2.ciphered" 3<"$3" && sync "$2"' - "$cli" \
        "$work/decrypted/plain" "$password") "
    prepare
    cp "$work/plain" "$work/victim-shred"
    sync
    times[shred]+="$(seconds shred -n 3 -u "$work/victim-shred") "
    prepare
    cp "$work/plain" "$work/victim-wipe"
    sync
    times[wipe]+="$(seconds "$cli" wipe "$work/victim-wipe") "
done

declare -A med
for name in cp floor floorSync encrypt decrypt encryptSync decryptSync shred wipe; do
    med[$name]=$(median_of "${times[$name]}")
done
mb() { echo "scale=0; $(numfmt --from=iec "$size") / $1 / 1000000" | bc -l; }
printf '%-28s %8.3f s %6s MB/s\n' "cp" "${med[cp]}" "$(mb "${med[cp]}")"
printf '%-28s %8.3f s %6s MB/s  %.2f x cp  (target <= 1.25)\n' "veltrim-cli encrypt" "${med[encrypt]}" \
    "$(mb "${med[encrypt]}")" "$(echo "${med[encrypt]} / ${med[cp]}" | bc -l)"
printf '%-28s %8.3f s %6s MB/s  %.2f x cp  (target <= 1.25)\n' "veltrim-cli decrypt" "${med[decrypt]}" \
    "$(mb "${med[decrypt]}")" "$(echo "${med[decrypt]} / ${med[cp]}" | bc -l)"
printf '%-28s %8.3f s %6s MB/s  (dd bs=1M, not flushed, as the two above)\n' "write floor" "${med[floor]}" \
    "$(mb "${med[floor]}")"
for mode in encrypt decrypt; do
    printf '%-28s %8.3f s             %.2f x write floor  (target <= 1.05)\n' "veltrim-cli $mode" "${med[$mode]}" \
        "$(ratio "${med[$mode]}" "${med[floor]}")"
done
printf '%-28s %8.3f s %6s MB/s  (dd bs=1M conv=fsync)\n' "flushed write floor" "${med[floorSync]}" \
    "$(mb "${med[floorSync]}")"
for mode in encrypt decrypt; do
    printf '%-28s %8.3f s             %.2f x flushed write floor  (target <= 1.05)\n' "veltrim-cli $mode + sync" \
        "${med[${mode}Sync]}" "$(ratio "${med[${mode}Sync]}" "${med[floorSync]}")"
done
printf '%-28s %8.3f s\n' "shred -n 3 -u" "${med[shred]}"
printf '%-28s %8.3f s             %.2f x shred  (target <= 0.5)\n' "veltrim-cli wipe" "${med[wipe]}" \
    "$(echo "${med[wipe]} / ${med[shred]}" | bc -l)"

# The floor under any copy through the cipher: the fastest block kernel alone, on every core at once,
# with nothing read or written. Where it is near cp's time, the whole program cannot come under it.
kernels=$(dirname "$0")/../build/normal/bin/bench_kernels
if [ -x "$kernels" ]; then
    best=$("$kernels" --benchmark_filter=_encrypt --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
        awk -F, '$6 != "" { print $6, $1 }' | sort -g | tail -n1 | sed 's/.*runKernel\/\([a-z0-9]*\)_.*/\1/')
    for ((c = 0; c < $(nproc); c++)); do
        "$kernels" --benchmark_filter="^runKernel/${best}_" --benchmark_min_time=1 --benchmark_format=csv \
            >"$work/kernel-$c" 2>/dev/null &
    done
    wait
    for mode in encrypt decrypt; do
        rate=$(cat "$work"/kernel-* | awk -F, -v m="_$mode/" 'index($1, m) { sum += $6 } END { printf "%.0f", sum }')
        floor=$(echo "$(numfmt --from=iec "$size") / $rate" | bc -l)
        printf '%-28s %8.3f s             %.2f x cp  (the %s kernel alone on %d cores)\n' "$mode floor" "$floor" \
            "$(echo "$floor / ${med[cp]}" | bc -l)" "$best" "$(nproc)"
    done
fi

# Peak memory does not grow with the file: a sparse file of 5 GiB.
rm -rf "$work/plain" "$work/decrypted"
truncate -s 5G "$work/sparse"
/usr/bin/time -o "$work/peak" -f '%M' "$cli" encrypt --password-fd 3 "$work/sparse" 3<"$password" >/dev/null 2>&1
peak=$(tail -n1 "$work/peak")
/usr/bin/time -o "$work/peak" -f '%M' "$cli" decrypt --password-fd 3 "$work/sparse.ciphered" 3<"$password" >/dev/null 2>&1
peakDecrypt=$(tail -n1 "$work/peak")
echo "peak memory for 5 GiB: encrypt $((peak / 1024)) MiB, decrypt $((peakDecrypt / 1024)) MiB (target <= 64 MiB)"
