#!/usr/bin/env bash
# Starts the real program in an X server and checks which window it shows, and that closing a quick
# dialog ends the process without the main window ever appearing.
# Usage: startup.sh PATH-TO-VELTRIM [SCREENSHOT-DIR]
set -euo pipefail

. "$(dirname "$0")/lib.sh"
begin_e2e "$@"

# Without parameters: the main window.
"$program" &
pid=$!
if wait_window "Вельтрим" >/dev/null; then
    ok "no parameters show the main window"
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
        ok "$* shows \"$title\" and closing it ends the process"
    else
        fail "$*: process after closing the dialog: $exit_status"
        kill "$pid" 2>/dev/null || true
    fi
}

check_dialog encryption-dialog "Вельтрим. Шифрование" "$work/My" "Docs/report.doc"
check_dialog decryption-dialog "Вельтрим. Расшифровка" "$work/report.doc.ciphered"
check_dialog encryption-dialog-capitals "Вельтрим. Шифрование" "$work/REPORT.DOC.CIPHERED"

[ "$failures" -eq 0 ] || exit 1
