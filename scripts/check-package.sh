#!/usr/bin/env bash
# Checks the Debian package without installing it: its file list, lintian, and the installed files
# as the desktop's own tools read them from an unpacked copy. Every step runs with a private HOME and
# XDG folders.
# Usage: check-package.sh [BUILD-DIR | PACKAGE.deb]
# Without an argument the package comes from scripts/package.sh; with a folder, from that existing
# build; with a .deb, that package (the test suite's, made by scripts/check-reproducible.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
id=io.github.veltrim.Veltrim
type=application/x-veltrim-ciphered

if [ $# -ge 1 ] && [ -f "$1" ]; then
    deb=$1
elif [ $# -ge 1 ]; then
    cmake --build "$1" --target veltrim veltrim-cli veltrim_dist_files >/dev/null
    rm -f "$1"/veltrim_*.deb
    (cd "$1" && umask 022 && cpack -G DEB >/dev/null)
    deb=$(ls "$1"/veltrim_*.deb)
else
    deb=$(bash "$root/scripts/package.sh" | tail -n 1)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
# The system's folders are empty too: an installed copy of the package must not stand in for the
# files checked here.
export XDG_DATA_DIRS="$work/system data" XDG_CONFIG_DIRS="$work/system config"
mkdir -p "$HOME" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS"
unset LANGUAGE
failures=0
fail() {
    echo "check-package: $*" >&2
    failures=$((failures + 1))
}

echo "== package contents"
icon_sizes="16 22 24 32 48 64 128 256"
expected="usr/bin/veltrim usr/bin/veltrim-cli
usr/share/applications/$id.desktop
usr/share/metainfo/$id.metainfo.xml
usr/share/mime/packages/veltrim.xml
usr/share/man/man1/veltrim.1.gz usr/share/man/man1/veltrim-cli.1.gz
usr/share/man/ru/man1/veltrim.1.gz usr/share/man/ru/man1/veltrim-cli.1.gz
usr/share/icons/hicolor/symbolic/apps/$id-symbolic.svg
usr/share/bash-completion/completions/veltrim-cli
usr/share/doc/veltrim/copyright usr/share/doc/veltrim/changelog.gz
usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/icons/hicolor/scalable/mimetypes/${type/\//-}.svg"
for size in $icon_sizes; do
    expected+=" usr/share/icons/hicolor/${size}x$size/apps/$id.png"
    expected+=" usr/share/icons/hicolor/${size}x$size/mimetypes/${type/\//-}.png"
done
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
wanted=$(printf './%s\n' $expected | sort)
[ "$contents" = "$wanted" ] || fail "the package's files differ from the expected ones (< missing, > extra):
$(diff <(echo "$wanted") <(echo "$contents") | grep '^[<>]')"
# Debian's triggers refresh the caches: no maintainer scripts.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vxE '\./|\./control|\./md5sums' || true)
[ -z "$scripts" ] || fail "maintainer files in the package: $scripts"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks the libraries that dpkg-shlibdeps finds"
# Where the release has the SVG icon engine as a package of its own (Debian 13), the package needs it
# beside the SVG module.
for needed in libqt6svg6 $(dpkg-query -W -f='${Status}' qt6-svg-plugins 2>/dev/null | grep -q '^install ok installed$' && echo qt6-svg-plugins); do
    grep -qE "(^|, )$needed(,|$| )" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# The windows are Wayland clients in a Wayland session only through the toolkit's plugin.
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qE "(^|, )qt6-wayland(,|$| )" <<<"$recommends" || fail "Recommends lacks qt6-wayland: $recommends"
version=$(dpkg-deb -f "$deb" Version)

echo "== lintian"
# Every tag, down to the pedantic and informational ones, fails the check; a tag that has to stay
# would go into an override with its reason.
tags=$(lintian --pedantic -I -E "$deb" 2>/dev/null) || fail "lintian failed to run"
# One tag stays without an override: AppStream 1.0 (Debian 13) fails a component that names no
# homepage, and there is no web site to name (0.16 on Debian 12 does not ask). The AppStream data are
# validated below with exactly that warning lowered, so that any other problem still fails there.
tags=$(grep -vE '^W: veltrim: appstream-metadata-validation-failed( |$)' <<<"$tags" || true)
[ -z "$tags" ] || fail "lintian reports:
$tags"

echo "== licence"
cmp -s "$root/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the GPL version 3"
grep -q '^## Лицензия' "$root/README.md" || fail "the README has no licence section"
grep -q 'MUI_PAGE_LICENSE "${LICENSE}"' "$root/dist/windows/veltrim.nsi" || fail "the installer shows no licence page"
if command -v makensis >/dev/null; then
    # The installer's script with the licence page compiles: a stand-in folder for the programs.
    mkdir -p "$work/nsis/stage"
    : >"$work/nsis/stage/veltrim.exe"
    echo '!insertmacro REMOVE_FILE "$INSTDIR\veltrim.exe"' >"$work/nsis/files.nsh"
    : >"$work/nsis/folders.nsh"
    rsvg-convert --width 32 --height 32 --output "$work/nsis/icon.png" "$root/shell/icons/veltrim.svg"
    icotool -c -o "$work/nsis/icon.ico" "$work/nsis/icon.png"
    makensis -V1 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$work/nsis/stage" -DFILES="$work/nsis/files.nsh" \
        -DFOLDERS="$work/nsis/folders.nsh" -DICON="$work/nsis/icon.ico" -DSIZE_KB=1 -DOUTFILE="$work/nsis/setup.exe" \
        "$root/dist/windows/veltrim.nsi" \
        || fail "makensis does not take dist/windows/veltrim.nsi"
fi

echo "== installed files"
unpacked="$work/root"
dpkg -x "$deb" "$unpacked"
share="$unpacked/usr/share"
copyright="$unpacked/usr/share/doc/veltrim/copyright"
# A machine-readable copyright file: every licence a Files paragraph names has its own paragraph.
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not in the machine-readable format"
grep -A2 -x 'Files: \*' "$copyright" | grep -qx 'License: GPL-3.0-or-later' || fail "the program is not under GPL-3.0-or-later"
grep -q 'LGPL-3.0-only' "$copyright" || fail "the copyright file does not name Qt's licence"
for licence in $(sed -n 's/^License: //p' "$copyright" | sort -u); do
    [ "$(grep -c -x "License: $licence" "$copyright")" -ge 2 ] || fail "the copyright file has no text for $licence"
done

entry="$share/applications/$id.desktop"
desktop-file-validate --no-hints "$entry" || fail "the desktop entry does not validate"
for line in 'Exec=veltrim %F' 'TryExec=veltrim' 'GenericName=Шифрование файлов'; do
    grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done
for key in 'Keywords' 'Keywords\[en\]' 'GenericName\[en\]'; do
    grep -qE "^$key=.+;?" "$entry" || fail "the desktop entry has no $key"
done
metainfo="$share/metainfo/$id.metainfo.xml"
# There is no web site: AppStream 1.0 (Debian 13) warns of the missing homepage, which it lets a
# component without one lower to a note; 0.16 (Debian 12) knows no such warning.
validate=(appstreamcli validate --no-net)
case $(appstreamcli --version | grep -o '[0-9][0-9.]*' | head -n1) in
    0.*) ;;
    *) validate+=(--override=url-homepage-missing=info) ;;
esac
"${validate[@]}" "$metainfo" >/dev/null || {
    "${validate[@]}" "$metainfo" >&2 || true
    fail "the AppStream data do not validate"
}
for element in '<metadata_license>CC0-1.0</metadata_license>' '<project_license>GPL-3.0-or-later</project_license>' \
    '<developer id="' '<content_rating type="oars-1.1"/>'; do
    grep -qF "$element" "$metainfo" || fail "the AppStream data lack $element"
done
changelog=$(zcat "$unpacked/usr/share/doc/veltrim/changelog.gz")
[[ ${changelog%%$'\n'*} == "veltrim ($version) "* ]] || fail "dist/changelog does not begin with version $version"
# The releases are the changelog's entries, with the dates of their signature lines.
releases=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' "$metainfo")
entries=$(awk '/^veltrim \(/ { v = substr($2, 2, length($2) - 2) }
               /^ -- / { sub(/.*, +/, ""); print v, $1, $2, $3 }' <<<"$changelog" \
          | while read -r v d m y; do date -u -d "$d $m $y" "+$v %Y-%m-%d"; done)
[ -n "$releases" ] && [ "$releases" = "$entries" ] || fail "the AppStream releases ($releases) are not the changelog's ($entries)"
file -b "$share/icons/hicolor/symbolic/apps/$id-symbolic.svg" | grep -q 'SVG' || fail "the symbolic icon is no SVG"
# Monochrome: one colour, which the desktop replaces with the theme's.
[ "$(grep -oiE '#[0-9a-f]{3,6}\b' "$share/icons/hicolor/symbolic/apps/$id-symbolic.svg" | sort -u | wc -l)" -eq 1 ] \
    || fail "the symbolic icon has more than one colour"
for size in $icon_sizes; do
    for icon in "apps/$id" "mimetypes/${type/\//-}"; do
        file -b "$share/icons/hicolor/${size}x$size/$icon.png" | grep -q "^PNG image data, $size x $size," \
            || fail "${size}x$size/$icon.png is no PNG of that size"
    done
done

# What the package's triggers do on installation, done on the unpacked copy.
XDG_DATA_DIRS="$share" update-mime-database "$share/mime"
update-desktop-database "$share/applications"
sample="$work/name with space.ciphered"
printf 'encrypted' >"$sample"
# GLib takes an entry only when its program is on the PATH.
desktop() { LC_ALL=C.UTF-8 GIO_USE_VFS=local XDG_DATA_DIRS="$share" PATH="$unpacked/usr/bin:$PATH" "$@" 2>&1; }
info=$(desktop gio info -a standard::content-type,standard::icon "$sample")
grep -qF "standard::content-type: $type" <<<"$info" || fail "gio does not name our type: $info"
grep -qF "standard::icon: ${type/\//-}" <<<"$info" || fail "gio does not name our icon: $info"
handlers=$(desktop gio mime "$type")
grep -qF "$id.desktop" <<<"$handlers" || fail "the installed entry does not open our type: $handlers"

# GTK (Nautilus, Nemo) looks each of the type's icon names up in the user's theme before hicolor: the
# file type's own padlock has to win over Adwaita's generic page. A theme folder of the check's own
# holds Adwaita and hicolor's index, beside the package's icons.
themes="$work/icon themes"
mkdir -p "$themes/hicolor"
ln -s /usr/share/icons/Adwaita "$themes/Adwaita"
ln -s /usr/share/icons/hicolor/index.theme "$themes/hicolor/index.theme"
found=$(XDG_DATA_DIRS="$share" /usr/bin/python3 - "$type" Adwaita "$themes" "$share/icons" <<'PYTHON' 2>&1
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gio, Gtk

content_type, theme_name, *folders = sys.argv[1:]
theme = Gtk.IconTheme.new()
theme.set_custom_theme(theme_name)
theme.set_search_path(folders)
icon = Gio.content_type_get_icon(content_type)
for size in (16, 48, 256):
    info = theme.lookup_by_gicon(icon, size, 0)
    print(size, info.get_filename() if info else "nothing")
PYTHON
)
for size in 16 48 256; do
    grep -qxF "$size $share/icons/hicolor/${size}x$size/mimetypes/${type/\//-}.png" <<<"$found" \
        || fail "GTK under Adwaita does not take the type's own icon at $size px: $found"
done

echo "== manual pages"
# Each page, in English and in Russian, as man shows it: no warnings, a few of its phrases, and no
# words run together (an alternating-font macro such as .IR with more than two words joins them:
# "/usr/bin/veltrim.ThunarandPCManFM-Qtread"). A word holding a dot or a small letter before a
# capital letter is taken only when the page's source spells it so.
declare -A phrases=(
    [man1/veltrim]='encrypt, decrypt and destroy files in a window|WHAT A WIPE CAN AND CANNOT DO'
    [man1/veltrim-cli]='names /usr/bin/veltrim. Thunar and PCManFM-Qt read|veltrim-cli integrate --remove before the package is removed'
    [ru/man1/veltrim]='шифровка, расшифровка и уничтожение файлов в окне|ЧТО МОЖЕТ УНИЧТОЖЕНИЕ, А ЧЕГО НЕ МОЖЕТ'
    [ru/man1/veltrim-cli]='называет /usr/bin/veltrim. Thunar и PCManFM-Qt читают|veltrim-cli integrate --remove до удаления пакета'
)
for page in "${!phrases[@]}"; do
    file="$share/man/$page.1.gz"
    for locale in C.UTF-8 ru_RU.UTF-8; do
        warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man $page under $locale: $warnings"
    done
    # One paragraph a line: no hyphenation or justification between the words.
    text=$(zcat "$file" | LC_ALL=C.UTF-8 MANWIDTH=2000 man -l - 2>/dev/null | sed 's/‐//g; s/[[:space:]]\+/ /g')
    IFS='|' read -ra expected <<<"${phrases[$page]}"
    for phrase in "${expected[@]}"; do
        grep -qF "$phrase" <<<"$text" || fail "man $page does not say \"$phrase\""
    done
    source=$(zcat "$file" | sed 's/\\-/-/g')
    for word in $(tr ' ' '\n' <<<"$text" | grep -E '[[:alnum:]]\.[[:upper:]]|[[:lower:]][[:upper:]]' \
                  | sed 's/^[[(«"]*//; s/[]),.;:»"]*$//' | sort -u); do
        grep -qF -- "$word" <<<"$source" || fail "man $page runs words together: $word"
    done
done
# man -L ru finds the Russian pages, man in English the English ones.
for page in veltrim veltrim-cli; do
    [ "$(MANPATH="$share/man" man -L ru -w "$page" 2>/dev/null)" = "$share/man/ru/man1/$page.1.gz" ] \
        || fail "man -L ru $page does not find the Russian page"
    [ "$(MANPATH="$share/man" LC_ALL=C.UTF-8 man -L en -w "$page" 2>/dev/null)" = "$share/man/man1/$page.1.gz" ] \
        || fail "man -L en $page does not find the English page"
done

echo "== window class"
# The desktop entry's StartupWMClass is the class of the real window, read from an X server.
x_log="$work/xvfb.log"
exec 4>"$work/display"
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp >"$x_log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb "$unpacked/usr/bin/veltrim" >/dev/null 2>&1 &
window_program=$!
window=""
for _ in $(seq 100); do
    window=$(DISPLAY=":$(head -n1 "$work/display")" xdotool search --onlyvisible --pid "$window_program" 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
class=$(DISPLAY=":$(head -n1 "$work/display")" xprop -id "${window:-0}" WM_CLASS 2>/dev/null | sed -n 's/.*= "\(.*\)", "\(.*\)"/\2/p')
kill "$window_program" "$xvfb" 2>/dev/null || true
wait "$window_program" "$xvfb" 2>/dev/null || true
grep -qxF "StartupWMClass=$class" "$entry" || fail "the window's class is \"$class\", the desktop entry says $(grep StartupWMClass "$entry")"

echo "== integration from the installed place"
# The per-user entries of the unpacked veltrim-cli start the veltrim beside it.
program="$unpacked/usr/bin/veltrim"
"$unpacked/usr/bin/veltrim-cli" integrate file-type >/dev/null
entry="$XDG_DATA_HOME/applications/$id.desktop"
grep -qxF "Exec=\"$program\" %F" "$entry" || fail "the user's entry does not start $program: $(cat "$entry")"
grep -qxF "Icon=$id" "$entry" || fail "the user's entry does not name the installed icon"
"$unpacked/usr/bin/veltrim-cli" integrate --remove file-type >/dev/null
[ ! -e "$entry" ] || fail "integrate --remove left $entry"

# A user's entry whose program is gone (the package removed first) is hidden: GLib no longer offers it.
mkdir -p "$work/gone"
cp "$unpacked/usr/bin/veltrim" "$unpacked/usr/bin/veltrim-cli" "$work/gone/"
"$work/gone/veltrim-cli" integrate file-type >/dev/null
handlers=$(LC_ALL=C.UTF-8 gio mime "$type" 2>&1)
grep -qF "Default application for “$type”: $id.desktop" <<<"$handlers" || fail "the user's entry does not open our type: $handlers"
rm "$work/gone/veltrim"
handlers=$(LC_ALL=C.UTF-8 gio mime "$type" 2>&1)
grep -qF "No default applications" <<<"$handlers" || fail "the entry of a program that is gone is still offered: $handlers"
"$unpacked/usr/bin/veltrim-cli" integrate --remove file-type >/dev/null

# Integrating everything and removing it again leaves the private home as it found it, bar the file
# type's own definition (mime/): the same files with the same bytes, no more folders. Once from an
# empty home, once from one where the user's mimeapps.list and some of the folders already are.
listing() {
    (cd "$work/private" && find . -path ./runtime -prune -o -path '*/mime/*' -prune -o -path '*/mime' -prune \
        -o -type d -printf '%p/\n' -o -type f -printf '%p ' -exec sha256sum -- {} \; | sed 's/  .*//' \
        | grep -vx './data/' | sort)
}
round_trip() {
    local name=$1
    before=$(listing)
    (cd "$work/private" && "$unpacked/usr/bin/veltrim-cli" integrate >/dev/null 2>&1) || fail "$name: integrate failed"
    [ -e "$XDG_DATA_HOME/applications/$id.desktop" ] || fail "$name: integrate wrote no entry"
    (cd "$work/private" && "$unpacked/usr/bin/veltrim-cli" integrate --remove >/dev/null 2>&1) || fail "$name: integrate --remove failed"
    after=$(listing)
    [ "$before" = "$after" ] || fail "$name: integrate --remove did not give the home back (< before, > after):
$(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"
}
(
    failures=0
    export HOME="$work/private/home" XDG_DATA_HOME="$work/private/data" XDG_CONFIG_HOME="$work/private/config"
    export XDG_CACHE_HOME="$work/private/cache" XDG_DATA_DIRS="$work/private/system data"
    export XDG_CONFIG_DIRS="$work/private/system config"
    mkdir -p "$HOME" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS"
    round_trip "an empty home"
    mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/nautilus/scripts" "$XDG_DATA_HOME/icons" \
        "$HOME/Desktop" "$XDG_CONFIG_HOME"
    printf '[Default Applications]\ntext/plain=editor.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
    printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %%f\nMimeType=text/plain;\n' \
        >"$XDG_DATA_HOME/applications/editor.desktop"
    round_trip "a home with the user's files"
    exit "$failures"
) || failures=$((failures + $?))

echo "== bash completion"
# Completions for the words typed so far, the last one being completed, one a line.
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _veltrim_cli
             printf "%s\n" "${COMPREPLY[@]}"' - "$share/bash-completion/completions/veltrim-cli" "$@" | sort | xargs
}
check_completion() {
    local want=$1; shift
    local got
    got=$(cd "$work" && complete_words "$@")
    [ "$got" = "$want" ] || fail "completing '$*': '$got', expected '$want'"
}
check_completion "--help --version decrypt encrypt integrate wipe" veltrim-cli ''
check_completion "encrypt" veltrim-cli en
check_completion "--cross-mounts --jobs --password-fd --verbose --wipe-source -v" veltrim-cli encrypt -
check_completion "--jobs --password-fd --verbose -v" veltrim-cli decrypt --password-fd 3 -
check_completion "" veltrim-cli decrypt --password-fd ''
check_completion "" veltrim-cli wipe --jobs ''
check_completion "--cross-mounts --jobs --verbose -v" veltrim-cli wipe -
check_completion "--remove file-type menu shortcut" veltrim-cli integrate ''
check_completion "name with space.ciphered" veltrim-cli decrypt 'name'
# decrypt offers folders and .ciphered files only, in any letter case; the other commands every file.
mkdir -p "$work/completion/sub folder"
touch "$work/completion/"{plain.txt,a.ciphered,B.CIPHERED,a.ciphered.bak}
check_completion "completion/B.CIPHERED completion/a.ciphered completion/sub folder" veltrim-cli decrypt completion/
check_completion "completion/B.CIPHERED completion/a.ciphered completion/a.ciphered.bak completion/plain.txt completion/sub folder" \
    veltrim-cli encrypt completion/
check_completion "completion/sub folder" veltrim-cli decrypt completion/s

if [ "$failures" -gt 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "package checked: $deb"
