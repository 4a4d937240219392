#!/usr/bin/env bash
# Runs the test command on a fresh Debian 13 (trixie): debootstrap makes the system in a folder
# (build/debian13 unless one is given), from the mirror this machine's apt already uses, a clean
# clone of this checkout's HEAD goes into it, and scripts/test.sh runs there under chroot as on a
# new machine, installing what it needs itself. The folder is made anew on every run.
# Usage: debian13.sh [FOLDER]    (as root, or through sudo)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$(realpath -m "${1:-$root/build/debian13}")
marker="$target/.veltrim-debian13"

if [ "$(id -u)" -ne 0 ]; then
    exec sudo -- bash "$0" "$@"
fi

# The mirrors of this machine's sources: the archive (any suite but -security) and the security
# archive, from deb822 files and from one-line lists alike.
archive=
security=
add_source() { # URI SUITE
    local uri=${1%/} suite=$2
    case "$suite" in
        *-security) [ -n "$security" ] || security=$uri ;;
        *) [ -n "$archive" ] || archive=$uri ;;
    esac
}
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # Stanzas are separated by empty lines; only Types, URIs and Suites matter here.
    while IFS=$'\t' read -r types uris suites; do
        [[ " $types " == *" deb "* ]] || continue
        for uri in $uris; do
            for suite in $suites; do
                add_source "$uri" "$suite"
            done
        done
    done < <(awk '
        function flush() {
            if (enabled && uris != "") print types "\t" uris "\t" suites
            types = uris = suites = ""; enabled = 1
        }
        BEGIN { enabled = 1 }
        /^[[:space:]]*#/ { next }
        /^[[:space:]]*$/ { flush(); next }
        {
            key = $0; sub(/:.*/, "", key); key = tolower(key)
            value = $0; sub(/^[^:]*:[[:space:]]*/, "", value); gsub(/[[:space:]]+/, " ", value)
        }
        key == "types" { types = value } key == "uris" { uris = value } key == "suites" { suites = value }
        key == "enabled" && tolower(value) == "no" { enabled = 0 }
        END { flush() }' "$file")
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    while read -r type rest; do
        [ "$type" = deb ] || continue
        rest=$(sed 's/^\[[^]]*\] *//' <<<"$rest")
        read -r uri suite _ <<<"$rest"
        add_source "$uri" "$suite"
    done <"$file"
done
if [ -z "$archive" ]; then
    echo "No Debian mirror found in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2
    exit 1
fi
echo "Mirror: $archive${security:+, security updates from $security}"

if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

# Nothing may stay mounted inside the folder when it is removed or when this script ends.
mounted() { grep -q " $target/" /proc/self/mountinfo; }
unmount_all() {
    local point
    for point in dev/shm dev/pts dev sys proc; do
        if mountpoint -q "$target/$point" 2>/dev/null; then
            umount -R "$target/$point" 2>/dev/null || umount -R -l "$target/$point"
        fi
    done
}
trap unmount_all EXIT

if [ -e "$target" ] && [ -n "$(ls -A "$target")" ]; then
    if [ ! -e "$marker" ]; then
        echo "$target is not empty and was not made by this script; give another folder" >&2
        exit 1
    fi
    unmount_all
    if mounted; then
        echo "Something is still mounted inside $target" >&2
        exit 1
    fi
    echo "Removing the previous system in $target"
    rm -rf --one-file-system "$target"
fi
mkdir -p "$target"
touch "$marker"

echo "== debootstrap trixie into $target"
keyring=()
[ -f /usr/share/keyrings/debian-archive-keyring.gpg ] && keyring=(--keyring=/usr/share/keyrings/debian-archive-keyring.gpg)
debootstrap --variant=minbase "${keyring[@]}" trixie "$target" "$archive"

rm -f "$target/etc/apt/sources.list"
{
    printf 'Types: deb\nURIs: %s\nSuites: trixie trixie-updates\nComponents: main\n' "$archive"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    if [ -n "$security" ]; then
        printf '\nTypes: deb\nURIs: %s\nSuites: trixie-security\nComponents: main\n' "$security"
        printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    fi
} >"$target/etc/apt/sources.list.d/debian.sources"
cp -L /etc/resolv.conf "$target/etc/resolv.conf"
# An installed system has it (systemd makes it): without it fusermount cannot unmount the tests' FUSE
# file systems for an ordinary user, and each mount and its daemon outlive the test.
ln -sfn ../proc/self/mounts "$target/etc/mtab"

echo "== clone of $(git -C "$root" rev-parse --short HEAD)"
git clone -q --no-local "$root" "$target/src/veltrim"
git -C "$target/src/veltrim" checkout -q --detach "$(git -C "$root" rev-parse HEAD)"

# The host's mounts are seen inside, but what is mounted inside (the tests mount images of their
# own) does not reach the host.
mount -t proc proc "$target/proc"
mount --rbind /sys "$target/sys"
mount --make-rslave "$target/sys"
mount --bind /dev "$target/dev"
mount --make-rslave "$target/dev"
mount --bind /dev/pts "$target/dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$target/dev/shm"

echo "== scripts/test.sh on Debian $(cat "$target/etc/debian_version")"
chroot "$target" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 bash -c 'cd /src/veltrim && bash scripts/test.sh'
echo "== Debian 13: all tests passed"
