#!/usr/bin/env bash
# Times veltrim-cli on whole trees against the ordinary tools on the same trees, each command after
# the same preparation (a fresh copy of the tree, flushed, read into the page cache, a second of
# quiet), and prints medians and ratios:
#   encrypt and decrypt against cp -r and tar -c | tar -x,
#   wipe against find -type f -exec shred -n 3 -u {} +,
#   and each over the outputs of an earlier run, against the same batch into an empty place: encrypt
#   over earlier .ciphered files, decrypt over the same plain files (left as they are) and decrypt
#   --overwrite over plain files that differ (both with --accept-random, as the files are random),
# for a tree of 10,000 files of 4 KiB in 100 folders and one of 1,000 files of 1 MiB, on the disk
# (a folder of the build tree) and in tmpfs (/dev/shm); then the peak memory of a tree, and the wipe
# of a sparse file of 10 GiB holding 8 MiB of data with the bytes it writes.
# Usage: bench/trees.sh [ROUNDS (default 3)] [PATH-TO-veltrim-cli] [small|large|sparse ...]
# PLACES="DIR ..." chooses where (default: a folder of the build tree, and /dev/shm where it is writable).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-3}
cli=$(realpath "${2:-$here/../build/normal/bin/veltrim-cli}")
parts=("${@:3}")
[ ${#parts[@]} -gt 0 ] || parts=(small large sparse)
source "$here/lib.sh"
for tool in bc strace /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 1; }
done

choose_places bench-trees
password=$(mktemp)
printf 'benchmark password\n' >"$password"
cleanup() { rm -f "$password"; for place in "${places[@]}"; do rm -rf "$place/veltrim-bench"; done; }
trap cleanup EXIT

# make_tree DIR FILES FOLDERS SIZE-IN-KIB
make_tree() {
    local dir=$1 files=$2 folders=$3 kib=$4 f
    for ((f = 0; f < files; f++)); do
        mkdir -p "$dir/d$((f % folders))"
        head -c "$((kib * 1024))" /dev/urandom >"$dir/d$((f % folders))/file$f.dat"
    done
}

# The times of each command, gathered by run (bench/lib.sh).
declare -A times

bench_tree() {
    local label=$1 files=$2 folders=$3 kib=$4 place=$5
    work="$place/veltrim-bench"
    rm -rf "$work"
    mkdir -p "$work"
    make_tree "$work/plain" "$files" "$folders" "$kib"
    cp -r "$work/plain" "$work/encrypted"
    "$cli" encrypt --password-fd 3 "$work/encrypted" 3<"$password" >/dev/null 2>&1
    find "$work/encrypted" -type f ! -name '*.ciphered' -delete
    # The outputs of an earlier run beside the sources: the plain files themselves, or others.
    cp -r "$work/plain" "$work/both"
    cp -r "$work/encrypted/." "$work/both"
    make_tree "$work/differing" "$files" "$folders" "$kib"
    cp -r "$work/encrypted/." "$work/differing"
    times=()
    for ((r = 0; r < rounds; r++)); do
        run cp "$work/plain" cp -r "$work/tree" "$work/copy"
        run tar "$work/plain" bash -c "mkdir '$work/copy' && tar -C '$work/tree' -cf - . | tar -C '$work/copy' -xf -"
        run encrypt "$work/plain" "$cli" encrypt --password-fd 3 "$work/tree" 3<"$password"
        run decrypt "$work/encrypted" "$cli" decrypt --password-fd 3 "$work/tree" 3<"$password"
        run encrypt_over "$work/both" "$cli" encrypt --password-fd 3 "$work/tree" 3<"$password"
        run decrypt_same "$work/both" "$cli" decrypt --accept-random --password-fd 3 "$work/tree" 3<"$password"
        run decrypt_overwrite "$work/differing" "$cli" decrypt --accept-random --overwrite --password-fd 3 \
            "$work/tree" 3<"$password"
        run shred "$work/plain" find "$work/tree" -type f -exec shred -n 3 -u {} +
        run wipe "$work/plain" "$cli" wipe "$work/tree"
    done
    local fs
    fs=$(findmnt -n -o FSTYPE -T "$work" | head -n1)
    declare -A med
    for name in cp tar encrypt decrypt encrypt_over decrypt_same decrypt_overwrite shred wipe; do
        med[$name]=$(median_of "${times[$name]}")
    done
    echo "== $label on $fs ($work), median of $rounds"
    printf '  %-34s %8.3f s\n' "cp -r" "${med[cp]}"
    printf '  %-34s %8.3f s\n' "tar -c | tar -x" "${med[tar]}"
    printf '  %-34s %8.3f s  %5.2f x cp -r (target <= 2)  %5.2f x tar\n' "veltrim-cli encrypt" "${med[encrypt]}" \
        "$(ratio "${med[encrypt]}" "${med[cp]}")" "$(ratio "${med[encrypt]}" "${med[tar]}")"
    printf '  %-34s %8.3f s  %5.2f x cp -r (target <= 2)  %5.2f x tar\n' "veltrim-cli decrypt" "${med[decrypt]}" \
        "$(ratio "${med[decrypt]}" "${med[cp]}")" "$(ratio "${med[decrypt]}" "${med[tar]}")"
    local over what empty
    for over in "encrypt over earlier .ciphered:encrypt_over:encrypt" \
        "decrypt over the same plain files:decrypt_same:decrypt" \
        "decrypt --overwrite over differing:decrypt_overwrite:decrypt"; do
        IFS=: read -r what over empty <<<"$over"
        printf '  %-34s %8.3f s  %5.2f x into an empty place (target <= 3)\n' "$what" "${med[$over]}" \
            "$(ratio "${med[$over]}" "${med[$empty]}")"
    done
    printf '  %-34s %8.3f s\n' "find -exec shred -n 3 -u {} +" "${med[shred]}"
    printf '  %-34s %8.3f s  %5.2f x shred (target <= 0.5 on ext4)\n' "veltrim-cli wipe" "${med[wipe]}" \
        "$(ratio "${med[wipe]}" "${med[shred]}")"

    # Peak memory over a whole tree.
    rm -rf "$work/tree"
    cp -r "$work/plain" "$work/tree"
    local peak
    peak=$(/usr/bin/time -f '%M' "$cli" encrypt --password-fd 3 "$work/tree" 3<"$password" 2>&1 >/dev/null | tail -n1)
    echo "  peak memory, encrypt: $((peak / 1024)) MiB (target <= 64 MiB)"
    peak=$(/usr/bin/time -f '%M' "$cli" wipe "$work/tree" 2>&1 >/dev/null | tail -n1)
    echo "  peak memory, wipe: $((peak / 1024)) MiB (target <= 64 MiB)"
    rm -rf "$work"
}

bench_sparse() {
    local place=$1
    work="$place/veltrim-bench"
    mkdir -p "$work"
    local file="$work/sparse.img" trace="$work/trace" t r
    local written=() took=()
    for ((r = 0; r < rounds; r++)); do
        truncate -s 10G "$file"
        for t in 0 1 2 3 4 5 6 7; do # 8 MiB of data in 8 stretches
            head -c 1M /dev/urandom | dd of="$file" bs=1M seek=$((t * 1200)) conv=notrunc status=none
        done
        settle
        if ((r == 0)); then
            cp --sparse=always "$file" "$file.traced"
            strace -f -e trace=pwrite64,write -o "$trace" "$cli" wipe "$file.traced" >/dev/null 2>&1
            written=$(grep -E '^[0-9]+ +pwrite64\(' "$trace" | sed -E 's/.*= ([0-9]+)$/\1/' | paste -sd+ | bc)
        fi
        took+=("$(seconds "$cli" wipe "$file")")
    done
    local fs
    fs=$(findmnt -n -o FSTYPE -T "$work" | head -n1)
    echo "== sparse file of 10 GiB with 8 MiB of data on $fs, median of $rounds"
    printf '  veltrim-cli wipe %8.3f s (target < 1 s), wrote %d MiB (target <= 24 MiB)\n' \
        "$(printf '%s\n' "${took[@]}" | median)" "$((written / 1048576))"
    rm -rf "$work"
}

echo "$("$cli" --version), $(nproc) cores, $rounds rounds"
for place in "${places[@]}"; do
    mkdir -p "$place"
    for part in "${parts[@]}"; do
        case $part in
        small) bench_tree "10,000 files of 4 KiB in 100 folders" 10000 100 4 "$place" ;;
        large) bench_tree "1,000 files of 1 MiB in 10 folders" 1000 10 1024 "$place" ;;
        sparse) bench_sparse "$place" ;;
        esac
    done
done
