#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, where they are missing; for testing
# also the Russian locale, the users' own, under which the tests run as well.
# Usage: deps.sh build|test|windows
set -euo pipefail

# The windows draw their SVG icon through libqt6svg6 and take the toolkit's own texts from
# qt6-translations-l10n. The icons' PNG renderings are made with rsvg-convert, and the package's
# dependencies found with dpkg-shlibdeps (dpkg-dev); git gives what is shipped the commit's time, and
# the check that the package is reproducible its clones. The Windows build is cross-compiled with
# mingw-w64 (the posix thread model) and tested under wine. The Windows installer needs NSIS, the
# program's .ico made with icotool, osslsigncode to sign when a certificate is given, and for its
# tests under wine xclip (the Cyrillic password goes in through the clipboard) and ImageMagick's
# import (screenshots). The tests mount a FAT image through FUSE (fusefat, mkfs.vfat from dosfstools),
# a file system that ignores letter case, and make btrfs and XFS images (btrfs-progs, xfsprogs) to see
# what a wipe tells of copy-on-write and shared blocks, and ext4 images (e2fsprogs: mkfs.ext4, tune2fs,
# chattr) that journal data; a FUSE file system of their own (libfuse3-dev, fuse3) returns other bytes
# than it stored, or loses what was never flushed. The package's check reads the window's class with xprop
# (x11-utils) and looks the file type's icon up as GTK does under Adwaita (python3-gi, GTK's
# introspection data, adwaita-icon-theme). dbus-launch (dbus-x11) is there so that the window test can
# see that the program, started without a session bus, does not have one launched. liburing-dev
# builds the benchmark of small copies batched through io_uring. The password estimate is zxcvbn's
# (libzxcvbn-dev) with the Russian words of hunspell-ru's dictionary. The quick dialogs' test types its
# Cyrillic password on a Russian layout (setxkbmap from x11-xkb-utils) and runs again in a Wayland
# session: sway's headless compositor, keys through wtype, its tree read with jq, screenshots with
# grim, and the toolkit's Wayland plugin (qt6-wayland), which the package recommends. The
# file-manager test runs Thunar and PCManFM-Qt under openbox on a session bus of its own (dbus), walks
# their menus through the accessibility bus (at-spi2-core, python3-pyatspi with gir1.2-atspi-2.0) and
# sees the encrypted files come with inotifywait (inotify-tools).
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libglib2.0-dev shared-mime-info fonts-dejavu-core
          libzxcvbn-dev hunspell-ru libqt6svg6 qt6-translations-l10n librsvg2-bin dpkg-dev file git)
testing=false
case "${1:-build}" in
    test)
        testing=true
        packages+=(clang libclang-rt-dev libgtest-dev libgcrypt20-dev libbenchmark-dev libglib2.0-bin desktop-file-utils xvfb xdotool
                   xauth locales strace lintian appstream man-db groff-base clang-format
                   g++-mingw-w64-x86-64-posix wine wine64 libgcrypt-mingw-w64-dev icoutils
                   fusefat dosfstools btrfs-progs xfsprogs e2fsprogs libfuse3-dev fuse3
                   x11-utils python3-gi gir1.2-gtk-3.0 adwaita-icon-theme dbus-x11 liburing-dev
                   x11-xkb-utils sway wtype jq grim qt6-wayland
                   thunar pcmanfm-qt openbox dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 inotify-tools) ;;
    windows)
        testing=true
        packages+=(g++-mingw-w64-x86-64-posix wine wine64 patch nsis icoutils osslsigncode
                   xvfb xdotool xauth xclip imagemagick locales) ;;
esac

# Since Debian 13 Qt's SVG icon engine is a package of its own, which Debian 12 does not have: it is
# wanted only where the package lists know it (asked again after they are brought up to date).
optional=(qt6-svg-plugins)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" = "install ok installed" ]; }
known() { [ -n "$(apt-cache show --no-all-versions "$1" 2>/dev/null)" ]; }
missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
for package in "${optional[@]}"; do
    installed "$package" || ! known "$package" || missing+=("$package")
done
# Another apt (unattended upgrades on a fresh desktop, a package manager window) may hold one of
# apt's locks: `install` waits up to ten minutes for dpkg's own and says so itself; `update`, which
# does not wait for the package lists' lock, is tried again every ten seconds as long, and the user is
# told why.
update_package_lists() {
    local log waited=0
    log=$(mktemp)
    while :; do
        if "${sudo[@]}" apt-get update -q 2>"$log"; then
            cat "$log" >&2
            rm -f "$log"
            return 0
        fi
        if ! grep -q 'Could not get lock' "$log" || [ "$waited" -ge 600 ]; then
            cat "$log" >&2
            rm -f "$log"
            return 1
        fi
        [ "$waited" -gt 0 ] || echo "Waiting for another package manager to finish, at most 10 minutes: $(grep -m1 'Could not get lock' "$log")" >&2
        sleep 10
        waited=$((waited + 10))
    done
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    update_package_lists
    for package in "${optional[@]}"; do
        if ! installed "$package" && known "$package" && [[ " ${missing[*]} " != *" $package "* ]]; then
            missing+=("$package")
        fi
    done
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

if $testing && ! locale -a | grep -qix 'ru_RU\.utf-\?8'; then
    echo "Generating the locale ru_RU.UTF-8" >&2
    "${sudo[@]}" sed -i 's/^# *\(ru_RU\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    if ! grep -q '^ru_RU\.UTF-8 UTF-8' /etc/locale.gen; then
        echo 'ru_RU.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen >/dev/null
fi
