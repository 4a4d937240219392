#!/usr/bin/env bash
# Starts the real program with a path, as the file manager does, types the password into the quick
# dialog and presses Enter; checks the files and that the process ended. Under X11, or with
# E2E_SESSION=wayland in a Wayland session, where the window must also announce the application id
# that names the desktop entry E2E_DESKTOP_ENTRY.
# Usage: quick_dialogs.sh PATH-TO-VELTRIM [SCREENSHOT-DIR]
set -euo pipefail

. "$(dirname "$0")/lib.sh"
begin_e2e "$@"

# Cyrillic, as most of the users' passwords are, typed on the Russian layout.
password="тайна 42"
use_keyboard_layout ru

# Runs the program on $2 and answers its dialog titled $1 with the password and Enter; with $4, then
# the message box titled $4 with Enter.
run_dialog() {
    local title=$1 file=$2 shot_name=$3 box=${4:-}
    "$program" "$file" &
    local pid=$! id
    if ! id=$(wait_window "$title"); then
        fail "no dialog \"$title\" for $file"
        kill "$pid"
        return
    fi
    check_application_id "$id" "$title"
    type_into "$id" "$password"
    shot "$shot_name"
    press_key "$id" Return
    if [ -n "$box" ]; then
        if id=$(wait_window "$box"); then
            check_application_id "$id" "$title: $box"
            shot "$shot_name-box"
            press_key "$id" Return
        else
            fail "$title: no message box \"$box\""
        fi
    fi
    wait_exit "$pid" 10
    if [ "$exit_status" = timeout ]; then
        # A folder in memory (a /tmp on tmpfs) adds a box that says the wipe may not have reached the
        # swap; else the machine is busy, and the program takes longer to end.
        if id=$(wait_window "Вельтрим"); then
            press_key "$id" Return
        fi
        wait_exit "$pid"
    fi
    [ "$exit_status" = 0 ] || fail "$title: the process did not end by itself ($exit_status)"
}

# The desktop finds a Wayland window's entry and icon by the id the window $1 (named $2 here)
# announces.
check_application_id() {
    [ "${E2E_SESSION:-x11}" = wayland ] || return 0
    local expected announced
    expected=$(basename "$E2E_DESKTOP_ENTRY" .desktop)
    announced=$(window_application_id "$1")
    if [ -f "$E2E_DESKTOP_ENTRY" ] && [ "$announced" = "$expected" ]; then
        ok "$2 announces the desktop entry's id $expected"
    else
        fail "$2 announces \"$announced\", the desktop entry is $E2E_DESKTOP_ENTRY"
    fi
}

mkdir -p "$work/My Docs"
doc="$work/My Docs/report.doc"
# A document of its own every run, which no decryption takes for a wrong password's random bytes.
head -c 3750 /dev/urandom | base64 >"$doc"
cp "$doc" "$work/original"

run_dialog "Вельтрим. Шифрование" "$doc" encryption-dialog
if [ -f "$doc.ciphered" ] && [ "$(stat -c %s "$doc.ciphered")" = "$(stat -c %s "$doc")" ] \
    && ! cmp -s "$doc.ciphered" "$doc"; then
    ok "the encryption dialog wrote the encrypted copy and ended"
else
    fail "the encryption dialog did not write $doc.ciphered"
fi
# The command-line program writes the very same bytes.
cp "$work/original" "$work/cli copy"
printf '%s\n' "$password" | "$(dirname "$program")/veltrim-cli" encrypt --password-fd 0 "$work/cli copy" 2>/dev/null
if cmp -s "$work/cli copy.ciphered" "$doc.ciphered"; then
    ok "veltrim-cli encrypt gives byte for byte what the encryption dialog gives"
else
    fail "veltrim-cli and the encryption dialog disagree"
fi
cp "$doc.ciphered" "$work/encrypted"
rm "$doc"

# The first mode with no associated program: decrypt, say that nothing can open the file, encrypt
# again at once, destroy the plain file.
run_dialog "Вельтрим. Расшифровка" "$doc.ciphered" decryption-dialog "Вельтрим"
if [ ! -e "$doc" ] && cmp -s "$doc.ciphered" "$work/encrypted"; then
    ok "the decryption dialog decrypted, encrypted again with the same password and destroyed the plain file"
else
    fail "decryption dialog: $(ls "$work/My Docs" | tr '\n' ' ')"
fi

[ "$failures" -eq 0 ] || exit 1
