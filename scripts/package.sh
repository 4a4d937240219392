#!/usr/bin/env bash
# Builds the Debian package build/package/veltrim_<version>_amd64.deb: a release build of the two
# programs with everything a system-wide installation needs (see dist/). JOBS=N limits the build to N
# jobs (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/package"

bash "$root/scripts/deps.sh" build
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRIM_TESTS=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
rm -f "$dir"/veltrim_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/veltrim_*.deb
