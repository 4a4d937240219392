#!/usr/bin/env bash
# Starts the real program in an X server and checks which window it shows, and that closing a quick
# dialog ends the process without the main window ever appearing.
# Usage: startup.sh PATH-TO-VELTRIM [SCREENSHOT-DIR]
set -euo pipefail

program=$1
shots=${2:-}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits for a visible window whose title is exactly $1; prints its id.
wait_window() {
    for _ in $(seq 100); do
        if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to 10 s for a child process to end; sets exit_status to its status or "timeout".
wait_exit() {
    exit_status=timeout
    for _ in $(seq 100); do
        if ! kill -0 "$1" 2>/dev/null; then
            exit_status=0
            wait "$1" || exit_status=$?
            return 0
        fi
        sleep 0.1
    done
}

shot() { [ -z "$shots" ] || import -window root "$shots/$1.png"; }

# Without parameters: the main window.
"$program" &
pid=$!
if wait_window "Вельтрим" >/dev/null; then
    echo "ok: no parameters show the main window"
    shot main-window
else
    fail "no parameters: the main window did not appear"
fi
kill "$pid"; wait "$pid" 2>/dev/null || true

# With a path: the matching quick dialog; closing it ends the process.
check_dialog() {
    local shot_name=$1 title=$2; shift 2
    "$program" "$@" &
    local pid=$!
    local id
    if ! id=$(wait_window "$title"); then
        fail "$*: dialog \"$title\" did not appear"
        kill "$pid"; return
    fi
    if xdotool search --onlyvisible --name '^Вельтрим$' >/dev/null 2>&1; then
        fail "$*: the main window appeared in dialog mode"
    fi
    shot "$shot_name"
    xdotool windowfocus --sync "$id" key Escape
    wait_exit "$pid"
    if [ "$exit_status" = 0 ]; then
        echo "ok: $* shows \"$title\" and closing it ends the process"
    else
        fail "$*: process after closing the dialog: $exit_status"
        kill "$pid" 2>/dev/null || true
    fi
}

check_dialog encryption-dialog "Вельтрим. Шифрование" "$work/My" "Docs/report.doc"
check_dialog decryption-dialog "Вельтрим. Расшифровка" "$work/report.doc.ciphered"
check_dialog encryption-dialog-capitals "Вельтрим. Шифрование" "$work/REPORT.DOC.CIPHERED"

[ "$failures" -eq 0 ] || exit 1
