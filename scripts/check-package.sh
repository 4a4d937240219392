#!/usr/bin/env bash
# Checks the Debian package without installing it: its file list, lintian, and the installed files
# as the desktop's own tools read them from an unpacked copy. Every step runs with a private HOME and
# XDG folders.
# Usage: check-package.sh [BUILD-DIR]
# Without a folder the package comes from scripts/package.sh; with one, from that existing build (the
# test suite's), which saves a third build of the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
id=io.github.veltrim.Veltrim
type=application/x-veltrim-ciphered

if [ $# -ge 1 ]; then
    cmake --build "$1" --target veltrim veltrim-cli veltrim_dist_files >/dev/null
    rm -f "$1"/veltrim_*.deb
    (cd "$1" && cpack -G DEB >/dev/null)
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
grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$deb" Depends)" || fail "Depends lacks the libraries that dpkg-shlibdeps finds"
version=$(dpkg-deb -f "$deb" Version)

echo "== lintian"
lintian --fail-on error "$deb" 2>&1 || fail "lintian found errors"

echo "== installed files"
unpacked="$work/root"
dpkg -x "$deb" "$unpacked"
share="$unpacked/usr/share"
desktop-file-validate --no-hints "$share/applications/$id.desktop" || fail "the desktop entry does not validate"
grep -qx 'Exec=veltrim %f' "$share/applications/$id.desktop" || fail "the desktop entry does not start veltrim"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >/dev/null || {
    appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" >&2 || true
    fail "the AppStream data do not validate"
}
changelog=$(zcat "$unpacked/usr/share/doc/veltrim/changelog.gz")
[[ ${changelog%%$'\n'*} == "veltrim ($version) "* ]] || fail "dist/changelog does not begin with version $version"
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

for page in veltrim veltrim-cli; do
    for locale in C.UTF-8 ru_RU.UTF-8; do
        warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man $page under $locale: $warnings"
    done
done

echo "== integration from the installed place"
# The per-user entries of the unpacked veltrim-cli start the veltrim beside it.
program="$unpacked/usr/bin/veltrim"
"$unpacked/usr/bin/veltrim-cli" integrate file-type >/dev/null
entry="$XDG_DATA_HOME/applications/$id.desktop"
grep -qxF "Exec=\"$program\" %f" "$entry" || fail "the user's entry does not start $program: $(cat "$entry")"
grep -qxF "Icon=$id" "$entry" || fail "the user's entry does not name the installed icon"
"$unpacked/usr/bin/veltrim-cli" integrate --remove file-type >/dev/null
[ ! -e "$entry" ] || fail "integrate --remove left $entry"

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
check_completion "--password-fd --verbose --wipe-source -v" veltrim-cli encrypt -
check_completion "--password-fd --verbose -v" veltrim-cli decrypt --password-fd 3 -
check_completion "" veltrim-cli decrypt --password-fd ''
check_completion "--verbose -v" veltrim-cli wipe -
check_completion "--remove file-type menu shortcut" veltrim-cli integrate ''
check_completion "name with space.ciphered" veltrim-cli decrypt 'name'

if [ "$failures" -gt 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "package checked: $deb"
