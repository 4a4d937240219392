#!/usr/bin/env bash
# Prepares zxcvbn, the password estimate's library, for the Windows build from Debian's own source:
# its dictionary header is generated with the source's own tool, built for this machine, and the
# library itself is compiled into the program by the build (strength/CMakeLists.txt). The result goes
# into a cache folder outside the clone and is reused, once it is complete (stdafx.h, made last). Prints the prepared source folder on its last
# line. Usage: zxcvbn.sh   (VELTRIM_ZXCVBN_CACHE: the cache folder, default /var/tmp/veltrim-zxcvbn)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${VELTRIM_ZXCVBN_CACHE:-/var/tmp/veltrim-zxcvbn}
# The source version of the library the Linux build links (a rebuilt binary's "+bN" is not one).
version=$(dpkg-query -W -f='${source:Version}' libzxcvbn-dev)
place="$cache/zxcvbn-$version"
if [ -f "$place/stdafx.h" ]; then
    echo "$place"
    exit 0
fi
mkdir -p "$place"
source_dir=$(bash "$root/scripts/windows/debian-source.sh" zxcvbn-c "$version" "$place" | tail -n 1)
words=$(sed -n 's/^WORDS *= *//p' "$source_dir/makefile")
g++ -O2 -std=c++11 -o "$place/dictgen" "$source_dir/dict-generate.cpp"
(cd "$source_dir" && "$place/dictgen" -o "$place/dict-src.h.new" $words) >&2
cp "$source_dir/zxcvbn.c" "$source_dir/zxcvbn.h" "$source_dir/LICENSE.txt" "$place/"
mv "$place/dict-src.h.new" "$place/dict-src.h"
# The source includes Visual Studio's precompiled header on Windows; mingw has none, nor needs one.
: >"$place/stdafx.h"
echo "$place"
