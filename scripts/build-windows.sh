#!/usr/bin/env bash
# Makes the Windows installer and tests it under wine: Qt for mingw-w64 from Debian's source (built
# once into a cache outside the clone, about an hour on two cores), veltrim.exe and veltrim-cli.exe
# against it, the folder they are installed as (the programs, Qt's DLLs and plugins), the per-user
# NSIS installer, signed when a certificate is given (see scripts/windows/sign.sh), then the
# installer's tests under wine and a private X server.
# Usage: build-windows.sh          Result: build/windows-gui/veltrim-<version>-windows-x64.exe
# VELTRIM_SKIP_TESTS=1 leaves the tests out; the screenshots of the tests go to
# build/windows-gui/screenshots.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VELTRIM_JOBS:-$(nproc)}
bash "$root/scripts/deps.sh" windows
. "$root/scripts/source-date.sh"

echo "== Qt for Windows"
qt=$(bash "$root/scripts/windows/build-qt.sh" | tail -n1)

# Qt's own toolchain file puts its prefix among the places searched for the target's packages, then
# reads ours.
echo "== veltrim.exe and veltrim-cli.exe"
build="$root/build/windows-gui"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRIM_WERROR=ON -DVELTRIM_GUI=ON \
    -DVELTRIM_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DVELTRIM_ZXCVBN_SOURCE="$(bash "$root/scripts/windows/zxcvbn.sh" | tail -n 1)" >/dev/null
cmake --build "$build" -j "$jobs"

echo "== the installed folder"
stage="$build/stage"
bash "$root/scripts/windows/deploy.sh" "$qt" "$build/bin" "$stage"
bash "$root/scripts/windows/sign.sh" "$stage/veltrim.exe" "$stage/veltrim-cli.exe"
# The installer keeps each file's time and gives it to the installed copy.
[ -z "${SOURCE_DATE_EPOCH:-}" ] || find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

echo "== the installer"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
installer="$build/veltrim-$version-windows-x64.exe"
# The uninstaller removes exactly what the installer put down: its files, then its folders, deepest
# first, in an order that is the same under every locale. The size that Windows shows is the files'
# own, which unlike the blocks they take does not depend on the file system of the build.
files="$build/installed-files.nsh"
folders="$build/installed-folders.nsh"
(cd "$stage" && find . -type f | LC_ALL=C sort) | sed 's|^\./||; s|/|\\|g; s|.*|!insertmacro REMOVE_FILE "$INSTDIR\\&"|' >"$files"
(cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r) \
    | sed 's|^\./||; s|/|\\|g; s|.*|!insertmacro REMOVE_FOLDER "$INSTDIR\\&"|' >"$folders"
sign=()
[ -z "${VELTRIM_SIGN_CERT:-}" ] || sign=("-DSIGN=bash $root/scripts/windows/sign.sh")
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" -DFOLDERS="$folders" \
    -DICON="$build/app/veltrim.ico" -DSIZE_KB="$(du -sk --apparent-size "$stage" | cut -f1)" -DOUTFILE="$installer" \
    "${sign[@]}" "$root/dist/windows/veltrim.nsi"
bash "$root/scripts/windows/sign.sh" "$installer"
if [ -n "${VELTRIM_SIGN_CERT:-}" ]; then
    echo "Signed with $VELTRIM_SIGN_CERT"
else
    echo "The installer and its programs are unsigned: VELTRIM_SIGN_CERT names no certificate"
fi
echo "$installer ($(du -h "$installer" | cut -f1))"

if [ "${VELTRIM_SKIP_TESTS:-}" = 1 ]; then
    echo "== installer tests skipped: VELTRIM_SKIP_TESTS=1"
    exit 0
fi
echo "== the installer under wine"
bash "$root/tests/windows/installer.sh" "$installer" "$build/screenshots"
