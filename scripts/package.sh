#!/usr/bin/env bash
# Builds the Debian package build/package/veltrim_<version>_amd64.deb: a release build of the two
# programs with everything a system-wide installation needs (see dist/). JOBS=N limits the build to N
# jobs (default: one per core).
# The package's bytes depend only on the commit and the Debian packages it is built with: every time
# in it is the commit's (see scripts/source-date.sh), whatever the folder, umask, locale or time zone
# of the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/package"

bash "$root/scripts/deps.sh" build
. "$root/scripts/source-date.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRIM_TESTS=OFF >/dev/null
# Qt's resource compiler writes the time into the resources it embeds, and Ninja would not run it
# again for a new commit whose icons are the same.
stamp="$dir/source-date-epoch"
if [ "$(cat "$stamp" 2>/dev/null)" != "${SOURCE_DATE_EPOCH:-}" ]; then
    find "$dir" -path '*/.rcc/qrc_*.cpp' -delete
    echo "${SOURCE_DATE_EPOCH:-}" >"$stamp"
fi
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
rm -f "$dir"/veltrim_*.deb
# CPack gives the members of the .deb itself the modes its own files get under the umask.
(cd "$dir" && umask 022 && cpack -G DEB >/dev/null)
ls "$dir"/veltrim_*.deb
