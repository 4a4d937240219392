#!/usr/bin/env bash
# Puts the Windows programs into one folder with what they need to run: the DLLs they import from Qt
# and from the compiler's runtime (read from the import tables, followed through every DLL added),
# the platform plugin and the native style, Qt's own Russian texts, a qt.conf that keeps Qt's paths
# inside the folder, the user's guide and the licences. Windows' own DLLs are left to the system.
# Qt's DLLs stay separate files that the user can replace, as the LGPL asks; its text and where Qt's
# source comes from go along.
# Usage: deploy.sh QT-PREFIX BUILD-BIN-FOLDER DESTINATION
set -euo pipefail

qt=$1
bin=$2
destination=$3
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip
compiler=x86_64-w64-mingw32-g++-posix
search=("$qt/bin"
        "$(dirname "$("$compiler" -print-file-name=libstdc++-6.dll)")"
        "$(dirname "$("$compiler" -print-file-name=libwinpthread-1.dll)")")

imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'; }
# Where a DLL that we ship is found; nothing for the system's own.
ours() {
    local folder found
    for folder in "${search[@]}"; do
        found=$(find "$folder" -maxdepth 1 -iname "$1" -print -quit)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
    done
    return 1
}

rm -rf "$destination"
mkdir -p "$destination/platforms" "$destination/styles" "$destination/translations" "$destination/licenses"
cp "$bin/veltrim.exe" "$bin/veltrim-cli.exe" "$destination/"
cp "$qt/plugins/platforms/qwindows.dll" "$destination/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$destination/styles/"
cp /usr/share/qt6/translations/qtbase_ru.qm "$destination/translations/"
printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$destination/qt.conf"
# The user's guide as Notepad reads it everywhere: UTF-8 with its byte-order mark, CRLF line ends.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$(dirname "$0")/../../dist/windows/README.txt"; } >"$destination/README.txt"
cp /usr/share/common-licenses/LGPL-3 "$destination/licenses/LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$destination/licenses/GPL-3.txt"
cat >"$destination/licenses/Qt.txt" <<TEXT
Qt $(dpkg-query -W -f='${Version}' qt6-base-dev-tools) (Qt6*.dll, platforms\qwindows.dll, styles\qwindowsvistastyle.dll)
is used under the GNU Lesser General Public License version 3 (LGPL-3.txt, which adds to
GPL-3.txt). It was built from Debian's source package qt6-base of that version, with Debian's
patches and those in dist/windows of this program's source. These DLLs may be replaced with
another build of the same Qt version made with the same compiler (mingw-w64, x86_64).
TEXT

# The password estimate's parts: zxcvbn and the words of Hunspell's Russian dictionary, with the
# licences that Debian's packages give them.
cp /usr/share/doc/libzxcvbn0/copyright "$destination/licenses/zxcvbn.txt"
sed -n '/^Files: dictionaries\/ru_RU\/\*/,/^Files: /p' /usr/share/doc/hunspell-ru/copyright | sed '$d' \
    >"$destination/licenses/hunspell-ru.txt"
printf '\nThe program carries a modified version of this dictionary: its word stems without the affix flags.\n' \
    >>"$destination/licenses/hunspell-ru.txt"

pending=("$destination"/*.exe "$destination"/platforms/*.dll "$destination"/styles/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    for dll in $(imports "$file"); do
        if [ -z "$(find "$destination" -maxdepth 1 -iname "$dll" -print -quit)" ] && found=$(ours "$dll"); then
            cp "$found" "$destination/"
            pending+=("$destination/$(basename "$found")")
        fi
    done
done
find "$destination" -iname '*.exe' -o -iname '*.dll' | xargs "$strip" --strip-unneeded
