#!/usr/bin/env bash
# Starts the real program in an X server and checks which window it shows (for a file, and for a
# folder by what it holds), and that closing a quick dialog ends the process without the main window
# ever appearing.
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

# Without a session bus (none runs in this private desktop), the program starts none: a bus it made
# would outlive it, and ~/.dbus would be written.
buses_before=$(pgrep -x dbus-daemon | sort || true)
env -u DBUS_SESSION_BUS_ADDRESS "$program" &
pid=$!
wait_window "Вельтрим" >/dev/null || fail "without a session bus: the main window did not appear"
kill "$pid"; wait "$pid" 2>/dev/null || true
buses_after=$(pgrep -x dbus-daemon | sort || true)
if [ "$buses_before" = "$buses_after" ] && [ ! -e "$HOME/.dbus" ]; then
    ok "without a session bus none is started"
else
    fail "without a session bus a dbus-daemon was started or ~/.dbus written"
    pkill -f "dbus-daemon.*$work" 2>/dev/null || true
fi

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
# A folder from the menu entry: its files are encrypted, or, when all of them are encrypted already,
# decrypted.
mkdir -p "$work/Папка/вложенная" "$work/Шифры/вложенная"
printf 'plain\n' >"$work/Папка/вложенная/a.txt"
printf 'x' >"$work/Шифры/a.txt.ciphered"
printf 'y' >"$work/Шифры/вложенная/b.doc.CIPHERED"
check_dialog folder-encryption-dialog "Вельтрим. Шифрование" "$work/Папка"
check_dialog folder-decryption-dialog "Вельтрим. Расшифровка" "$work/Шифры"

[ "$failures" -eq 0 ] || exit 1
