#!/usr/bin/env bash
# Runs a Windows program under wine in a private prefix and home inside the build folder, so that
# nothing lands in the user's own home, with wine's menu builder and its Mono and Gecko installers
# off. Usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]
# VELTRIM_WINE_DIR names the folder (default: build/windows/wine beside this script's project).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
place=${VELTRIM_WINE_DIR:-$root/build/windows/wine}
mkdir -p "$place/home"
export WINEPREFIX="$place/prefix"
export HOME="$place/home"
export XDG_CONFIG_HOME="$place/home/.config" XDG_DATA_HOME="$place/home/.local/share" XDG_CACHE_HOME="$place/home/.cache"
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
wine=$(command -v wine)
wineserver=/usr/lib/wine/wineserver

# One server for a whole test run (it stays a minute after its last program; the test command
# stops it at the end), and the prefix's own processes started here with no output of ours: they
# would keep a caller's pipe open, and a test runner reading it would wait forever.
# Programs started side by side (ctest -j) prepare the prefix one after the other.
exec 9>"$place/.prepare.lock"
flock 9
# The server and the prefix's processes outlive this script: they must not hold the lock.
if "$wineserver" -p60 >/dev/null 2>&1 9>&- || [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
fi
# Without an X display wine's desktop process cannot start, and programs that ask for the desktop
# window (the shell's COM objects do) wait for it: its graphics driver is then the null one.
graphics=x11
[ -n "${DISPLAY:-}" ] || graphics=null
if [ "$(cat "$WINEPREFIX/.veltrim-graphics" 2>/dev/null)" != "$graphics" ]; then
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f </dev/null >/dev/null 2>&1 9>&-
    echo "$graphics" >"$WINEPREFIX/.veltrim-graphics"
fi
flock -u 9
exec 9>&-
exec "$wine" "$@"
