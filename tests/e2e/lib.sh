# Helpers for end-to-end tests: a private X server, windows found by title, keys sent to them, and a
# failure count. Sourced by the test scripts, which call begin_e2e "$@" first. With
# E2E_SESSION=wayland the session is a Wayland compositor's instead, whose helpers (wayland.sh) take
# the place of the X11 ones.

# Takes the script's arguments (PATH-TO-VELTRIM [SCREENSHOT-DIR]), makes a scratch folder that goes
# away at the end, gives the program a desktop of its own there, and starts the X server.
begin_e2e() {
    program=$1
    shots=${2:-}
    work=$(mktemp -d)
    trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
    private_desktop
    if [ "${E2E_SESSION:-x11}" = wayland ]; then
        . "$(dirname "${BASH_SOURCE[0]}")/wayland.sh"
        start_wayland_session
    else
        start_x_server
    fi
}

# A home and XDG folders in the scratch folder: the user's settings are neither read nor changed,
# and the system's folders are empty, so that nothing installed on the machine (this program's own
# package, any program associated with a type) takes part.
private_desktop() {
    export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
        XDG_CACHE_HOME="$work/cache" XDG_DATA_DIRS="$work/system data" XDG_CONFIG_DIRS="$work/system config"
    mkdir -p "$HOME" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS"
}

start_x_server() {
    exec 3>"$work/display"
    # -noreset: the server must not reset between two program runs.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$work/display")"
    export QT_QPA_PLATFORM=xcb
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# A path as a program under wine sees it: wine reaches the whole file system as drive Z:.
win() { printf 'Z:%s' "${1//\//\\}"; }

# Waits for a visible window whose title is exactly $1 and that is not $2; prints its id.
wait_window() {
    local id
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            if [ "$id" != "${2:-}" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    return 1
}

# Waits for the child process $1 to end, up to $2 seconds (two minutes by default: a busy machine may
# take long to end a program); sets exit_status to its status or "timeout".
wait_exit() {
    exit_status=timeout
    for _ in $(seq $((${2:-120} * 10))); do
        if ! kill -0 "$1" 2>/dev/null; then
            exit_status=0
            wait "$1" || exit_status=$?
            return 0
        fi
        sleep 0.1
    done
}

# xdotool types a letter that the layout lacks on a key it maps for the moment, and the program
# misses some of those (of "абвгд" it took "авгд"): Cyrillic text is typed on a layout that has it.
use_keyboard_layout() { setxkbmap -layout "$1"; }
type_into() { xdotool windowfocus --sync "$1" type --delay 30 "$2"; }
press_key() { xdotool windowfocus --sync "$1" key "$2"; }

shot() { [ -z "${shots:-}" ] || import -window root "$shots/$1.png"; }
