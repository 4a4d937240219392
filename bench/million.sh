#!/usr/bin/env bash
# Peak memory and time of veltrim-cli on trees of many small files: FOLDERS folders of 1,000 files
# each, for each FOLDERS given (default 250 500 1000, up to a million files), encrypted, decrypted and
# encrypted with the sources wiped, and wiped, in tmpfs (/dev/shm) or, without it, in a folder of the build tree. Prints, per tree and step,
# the wall time, the peak resident memory, and the time and memory per thousand files, which stay
# flat where both grow linearly.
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

# measure LABEL FILES COMMAND...: one line of figures.
measure() {
    local label=$1 files=$2 figures seconds kib
    shift 2
    sync
    /usr/bin/time -o "$place/figures" -f '%e %M' "$@" 3<"$password" >/dev/null 2>&1 || true
    read -r seconds kib < <(tail -n1 "$place/figures")
    printf '  %-22s %8.2f s %8.1f MiB %8.3f s and %6.1f KiB per 1,000 files\n' "$label" "$seconds" \
        "$(echo "$kib / 1024" | bc -l)" "$(echo "$seconds * 1000 / $files" | bc -l)" \
        "$(echo "$kib * 1000 / $files" | bc -l)"
}

echo "veltrim-cli: $cli"
echo "place: $place ($(findmnt -n -o FSTYPE -T "$(dirname "$place")" | head -n1))"
for folders in "${sizes[@]}"; do
    files=$((folders * 1000))
    rm -rf "$place"
    mkdir -p "$place"
    make_tree "$place/tree" "$folders"
    echo "== $files files in $folders folders"
    measure encrypt "$files" "$cli" encrypt --password-fd 3 "$place/tree"
    find "$place/tree" -type f -name '*.dat' -delete
    measure decrypt "$files" "$cli" decrypt --password-fd 3 "$place/tree"
    find "$place/tree" -type f -name '*.ciphered' -delete
    measure "encrypt, sources wiped" "$files" "$cli" encrypt --wipe-source --password-fd 3 "$place/tree"
    measure wipe "$files" "$cli" wipe "$place/tree"
    [ ! -e "$place/tree" ] || { echo "the tree was not wiped"; exit 1; }
done
