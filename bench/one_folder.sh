#!/usr/bin/env bash
# How veltrim-cli scales with the number of files in one folder, into an empty place and over outputs
# that are there already, each command after the same preparation (a fresh copy of the folder,
# flushed, read into the page cache, a second of quiet), the commands alternated round by round:
#   encrypt into an empty place, and over the .ciphered files of an earlier encryption;
#   encrypt --wipe-source, the same two ways;
#   decrypt into an empty place, over the same plain files (left as they are), and with --overwrite
#   over plain files that differ from the decryption;
#   wipe.
# Prints medians, each "over existing outputs" case's ratio to the same batch into an empty place
# (target <= 3), and the time per 1,000 files, which stays flat where time grows linearly. The files
# are 4 KiB of text, which the judgement of a decryption takes for plain files.
# Usage: bench/one_folder.sh [ROUNDS (default 3)] [PATH-TO-veltrim-cli] [FILES ... (default 1000 4000 10000 16000)]
# PLACES="DIR ..." chooses where (default: a folder of the build tree, and /dev/shm where it is writable).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:-3}
cli=$(realpath "${2:-$here/../build/normal/bin/veltrim-cli}")
sizes=("${@:3}")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 4000 10000 16000)
source "$here/lib.sh"
for tool in bc python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool"; exit 1; }
done

choose_places bench-one-folder
password=$(mktemp)
printf 'benchmark password\n' >"$password"
cleanup() { rm -f "$password"; for place in "${places[@]}"; do rm -rf "$place/veltrim-bench-one-folder"; done; }
trap cleanup EXIT

# make_folder DIR FILES SEED: FILES files of 4 KiB of text, different for each seed.
make_folder() {
    python3 - "$1" "$2" "$3" <<'EOF'
import os, random, sys
folder, files, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda omicron sigma omega".split()
pick = random.Random(seed)
os.makedirs(folder)
for f in range(files):
    text = " ".join(pick.choice(words) for _ in range(900)).encode()[:4095] + b"\n"
    with open(os.path.join(folder, "file%06d.txt" % f), "wb") as out:
        out.write(text)
EOF
}

declare -A times

bench_folder() {
    local files=$1 place=$2
    work="$place/veltrim-bench-one-folder"
    rm -rf "$work"
    mkdir -p "$work"
    make_folder "$work/plain" "$files" 1
    cp -r "$work/plain" "$work/both"
    "$cli" encrypt --password-fd 3 "$work/both" 3<"$password" >/dev/null 2>&1
    cp -r "$work/both" "$work/encrypted"
    find "$work/encrypted" -type f ! -name '*.ciphered' -delete
    make_folder "$work/differing" "$files" 2
    cp "$work/encrypted"/* "$work/differing"/
    times=()
    local r
    for ((r = 0; r < rounds; r++)); do
        run encrypt "$work/plain" "$cli" encrypt --password-fd 3 "$work/tree" 3<"$password"
        run encrypt_over "$work/both" "$cli" encrypt --password-fd 3 "$work/tree" 3<"$password"
        run wipe_source "$work/plain" "$cli" encrypt --wipe-source --password-fd 3 "$work/tree" 3<"$password"
        run wipe_source_over "$work/both" "$cli" encrypt --wipe-source --password-fd 3 "$work/tree" 3<"$password"
        run decrypt "$work/encrypted" "$cli" decrypt --password-fd 3 "$work/tree" 3<"$password"
        run decrypt_same "$work/both" "$cli" decrypt --password-fd 3 "$work/tree" 3<"$password"
        run decrypt_overwrite "$work/differing" "$cli" decrypt --overwrite --password-fd 3 "$work/tree" 3<"$password"
        run wipe "$work/plain" "$cli" wipe "$work/tree"
    done
    local fs name
    fs=$(findmnt -n -o FSTYPE -T "$work" | head -n1)
    declare -A med
    for name in "${!times[@]}"; do
        med[$name]=$(median_of "${times[$name]}")
    done
    echo "== $files files of 4 KiB in one folder on $fs ($work), median of $rounds"
    line() { # LABEL NAME [EMPTY-PLACE-NAME]
        local per
        per=$(echo "${med[$2]} * 1000 / $files" | bc -l)
        if [ $# -eq 3 ]; then
            printf '  %-44s %8.3f s %7.4f s per 1,000  %5.2f x into an empty place (target <= 3)\n' "$1" "${med[$2]}" \
                "$per" "$(ratio "${med[$2]}" "${med[$3]}")"
        else
            printf '  %-44s %8.3f s %7.4f s per 1,000\n' "$1" "${med[$2]}" "$per"
        fi
    }
    line "encrypt into an empty place" encrypt
    line "encrypt over earlier .ciphered" encrypt_over encrypt
    line "encrypt --wipe-source into an empty place" wipe_source
    line "encrypt --wipe-source over earlier .ciphered" wipe_source_over wipe_source
    line "decrypt into an empty place" decrypt
    line "decrypt over the same plain files" decrypt_same decrypt
    line "decrypt --overwrite over differing files" decrypt_overwrite decrypt
    line "wipe" wipe
    rm -rf "$work"
}

echo "$("$cli" --version), $(nproc) cores, $rounds rounds"
for place in "${places[@]}"; do
    mkdir -p "$place"
    for files in "${sizes[@]}"; do
        bench_folder "$files" "$place"
    done
done
