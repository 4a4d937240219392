#!/usr/bin/env bash
# Checks that the Debian package depends on the commit alone: scripts/package.sh is run in two fresh
# clones of HEAD, one after the other, in two temporary folders of different path lengths, under
# different umasks (022, 077), locales and time zones, and the two .deb files must be the same bytes.
# A difference is named: by diffoscope where it is installed, otherwise by a list of every member of
# the package and of its archives with its mode, owner, time, size and checksum, as diff shows it.
# Usage: check-reproducible.sh [DESTINATION]
# DESTINATION: a folder that receives the first package, for further checks; its path is then printed
# on the last line. JOBS=N limits each build to N jobs (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse HEAD)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private home: no user's git settings (line ends, filters) change the bytes that are checked out.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME"
# Each package takes the commit's time, as a packager's would: none that the caller set.
unset SOURCE_DATE_EPOCH LANGUAGE

# package FOLDER UMASK LOCALE TIME-ZONE: clones HEAD into FOLDER and prints the path of its package.
package() {
    local folder=$1 mask=$2 locale=$3 zone=$4 log="$work/$(basename "$1").log"
    (
        umask "$mask"
        # HEAD's history is all a package needs; the repository's other branches stay out.
        git clone -q --single-branch "$root" "$folder"
        [ "$(git -C "$folder" rev-parse HEAD)" = "$commit" ] || { echo "the clone of $root is not at $commit" >&2; exit 1; }
        cd "$folder" && LC_ALL=$locale TZ=$zone bash scripts/package.sh
    ) >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "check-reproducible: packaging in $folder failed" >&2; return 1; }
    tail -n 1 "$log"
}

# Every member of the .deb in its order, then every member of its control and data archives.
members() {
    python3 - "$1" <<'PYTHON'
import hashlib, io, sys, tarfile

data = open(sys.argv[1], "rb").read()
if not data.startswith(b"!<arch>\n"):
    sys.exit(f"{sys.argv[1]} is no ar archive")
offset = 8
while offset < len(data):
    header = data[offset:offset + 60]
    name = header[0:16].decode().strip().rstrip("/")
    mtime, uid, gid = (header[16:28].decode().strip(), header[28:34].decode().strip(),
                       header[34:40].decode().strip())
    mode, size = header[40:48].decode().strip(), int(header[48:58].decode())
    body = data[offset + 60:offset + 60 + size]
    print(f"{name} mode={mode} owner={uid}:{gid} time={mtime} size={size}"
          f" sha256={hashlib.sha256(body).hexdigest()}")
    if name.startswith(("control.tar", "data.tar")):
        try:
            archive = tarfile.open(fileobj=io.BytesIO(body), mode="r:*")
        except tarfile.TarError as error:
            print(f"{name}: its members cannot be read here ({error})")
        else:
            for member in archive:
                kind = {tarfile.REGTYPE: "file", tarfile.DIRTYPE: "folder", tarfile.SYMTYPE: "link",
                        tarfile.LNKTYPE: "hard link"}.get(member.type, member.type.decode())
                line = (f"{name} {member.name} {kind} mode={member.mode:o}"
                        f" owner={member.uid}:{member.gid}/{member.uname}:{member.gname}"
                        f" time={member.mtime} size={member.size}")
                if member.issym() or member.islnk():
                    line += f" link={member.linkname}"
                elif member.isfile():
                    line += f" sha256={hashlib.sha256(archive.extractfile(member).read()).hexdigest()}"
                print(line)
    offset += 60 + size + size % 2
PYTHON
}

# The second clone lies deeper, under a longer name; it is packaged after the first is done, so at
# another time, under a restrictive umask, the users' own locale and another time zone.
echo "== reproducible package"
first=$(package "$work/a" 022 C.UTF-8 UTC)
second=$(package "$work/the second clone/lies in a folder with a longer path" 077 ru_RU.UTF-8 Asia/Vladivostok)
if ! cmp -s "$first" "$second"; then
    echo "check-reproducible: two builds of $commit give different packages:" >&2
    if command -v diffoscope >/dev/null; then
        diffoscope "$first" "$second" >&2 || true
    else
        diff <(members "$first") <(members "$second") >&2 || true
    fi
    exit 1
fi
echo "the package of $commit is the same from both clones: $(sha256sum "$first" | cut -d' ' -f1)"
if [ $# -ge 1 ]; then
    mkdir -p "$1"
    rm -f "$1"/veltrim_*.deb
    cp "$first" "$1/"
    echo "$1/$(basename "$first")"
fi
