#!/usr/bin/env bash
# Peak memory and time of veltrim-cli on trees of many small files: FOLDERS folders of 1,000 files
# each, for each FOLDERS given (default 250 500 1000, up to a million files), encrypted, encrypted
# again over the .ciphered files of the first run, decrypted, decrypted again over the same plain files
# (left as they are) and with --overwrite over plain files that differ, encrypted with the sources
# wiped, and wiped, in tmpfs (/dev/shm) or, without it, in a folder of the build tree. Prints, per tree and step,
# the wall time, the peak resident memory, and the time and memory per thousand files, which stay
# flat where both grow linearly; a step over earlier outputs, its ratio to the same step into an
# empty place (target <= 3). The files are random: decryptions over plain files take --accept-random.
# PLACE=DIR chooses where.
# Usage: bench/million.sh [PATH-TO-veltrim-cli] [FOLDERS ...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=$(realpath "${1:-$here/../build/normal/bin/veltrim-cli}")
sizes=("${@:2}")
[ ${#sizes[@]} -gt 0 ] || sizes=(250 500 1000)
command -v python3 >/dev/null || { echo "needs python3"; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time"; exit 1; }

place="$here/../build/bench-million"
[ -w /dev/shm ] && place=/dev/shm/veltrim-bench-million
[ -z "${PLACE:-}" ] || place="$PLACE/veltrim-bench-million"
password=$(mktemp)
printf 'benchmark password\n' >"$password"
cleanup() { rm -f "$password"; rm -rf "$place"; }
trap cleanup EXIT

# make_tree DIR FOLDERS: FOLDERS folders of 1,000 files of 64 bytes.
make_tree() {
    python3 - "$1" "$2" <<'EOF'
import os, sys
root, folders = sys.argv[1], int(sys.argv[2])
data = os.urandom(64)
for d in range(folders):
    folder = os.path.join(root, "d%04d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "file%06d.dat" % f), "wb") as out:
            out.write(data)
EOF
}

# rewrite_files DIR SUFFIX: each file named *SUFFIX gets other bytes.
rewrite_files() {
    python3 - "$1" "$2" <<'EOF'
import os, sys
root, suffix = sys.argv[1], sys.argv[2]
data = os.urandom(64)
for folder, _, names in os.walk(root):
    for name in names:
        if name.endswith(suffix):
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
EOF
}

# measure LABEL FILES COMMAND...: one line of figures; its time is kept in $took. With $empty set, the
# time of the same step into an empty place, the ratio to it too.
measure() {
    local label=$1 files=$2 kib over=""
    shift 2
    sync
    /usr/bin/time -o "$place/figures" -f '%e %M' "$@" 3<"$password" >/dev/null 2>&1 || true
    read -r took kib < <(tail -n1 "$place/figures")
    [ -z "${empty:-}" ] || over=$(printf '  %5.2f x into an empty place (target <= 3)' "$(echo "$took / $empty" | bc -l)")
    printf '  %-38s %8.2f s %8.1f MiB %8.3f s and %6.1f KiB per 1,000 files%s\n' "$label" "$took" \
        "$(echo "$kib / 1024" | bc -l)" "$(echo "$took * 1000 / $files" | bc -l)" \
        "$(echo "$kib * 1000 / $files" | bc -l)" "$over"
}

echo "veltrim-cli: $cli, $(nproc) cores"
echo "place: $place ($(findmnt -n -o FSTYPE -T "$(dirname "$place")" | head -n1))"
for folders in "${sizes[@]}"; do
    files=$((folders * 1000))
    rm -rf "$place"
    mkdir -p "$place"
    make_tree "$place/tree" "$folders"
    echo "== $files files in $folders folders"
    empty="" measure encrypt "$files" "$cli" encrypt --password-fd 3 "$place/tree"
    empty=$took measure "encrypt over earlier .ciphered" "$files" "$cli" encrypt --password-fd 3 "$place/tree"
    find "$place/tree" -type f -name '*.dat' -delete
    empty="" measure decrypt "$files" "$cli" decrypt --password-fd 3 "$place/tree"
    decrypted=$took
    empty=$decrypted measure "decrypt over the same plain files" "$files" \
        "$cli" decrypt --accept-random --password-fd 3 "$place/tree"
    rewrite_files "$place/tree" .dat
    empty=$decrypted measure "decrypt --overwrite, differing files" "$files" \
        "$cli" decrypt --accept-random --overwrite --password-fd 3 "$place/tree"
    find "$place/tree" -type f -name '*.ciphered' -delete
    empty="" measure "encrypt, sources wiped" "$files" "$cli" encrypt --wipe-source --password-fd 3 "$place/tree"
    empty="" measure wipe "$files" "$cli" wipe "$place/tree"
    [ ! -e "$place/tree" ] || { echo "the tree was not wiped"; exit 1; }
done
