#!/usr/bin/env bash
# Builds Qt (Core, Gui, Widgets, the windows platform plugin and its styles) for mingw-w64 from
# Debian's own qtbase source, the version of the host tools in qt6-base-dev-tools, with Debian's
# patches and ours (dist/windows/*.patch). The result goes into a cache folder outside the clone,
# named after the version and a digest of the patches and options, and is reused when present.
# Prints the installed prefix on its last line.
# Usage: build-qt.sh [--cached]   (VELTRIM_QT_CACHE: the cache folder, default /var/tmp/veltrim-qt)
# --cached: only prints the prefix of a Qt built before, and fails when there is none.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${VELTRIM_QT_CACHE:-/var/tmp/veltrim-qt}
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)

# Shared libraries, so that the LGPL's terms are met by the DLLs standing beside the program.
options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
    # The Debian source leaves out the tablet library's headers.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF
)
key=$( (echo "$version"; printf '%s\n' "${options[@]}"; cat "$root"/dist/windows/*.patch "$root/cmake/mingw-w64-x86_64.cmake") \
    | sha256sum | cut -c1-12)
place="$cache/qt-$version-$key"
prefix="$place/install"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
[ "${1:-}" != --cached ] || exit 1

mkdir -p "$place"
source_dir=$(bash "$root/scripts/windows/debian-source.sh" qt6-base "$version" "$place" | tail -n 1)
# Our fixes, each once: a source unpacked by an earlier run may have them already.
for fix in "$root"/dist/windows/*.patch; do
    if ! patch -d "$source_dir" -p1 -R -s -f --dry-run <"$fix" >/dev/null 2>&1; then
        patch -d "$source_dir" -p1 <"$fix" >&2
    fi
done

echo "Building Qt $version for Windows in $place (about an hour on two cores)" >&2
# The times that Qt's resource compiler writes into the DLLs are those of Debian's source package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -STimestamp)
export SOURCE_DATE_EPOCH
cmake -S "$source_dir" -B "$place/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >&2
cmake --build "$place/build" -j "$(nproc)" >&2
cmake --install "$place/build" >&2
touch "$prefix/.complete"
echo "$prefix"
