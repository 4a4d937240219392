#!/usr/bin/env bash
# Drives the real main window in an X server: encrypts a small tree (destroying the sources),
# decrypts it again, and destroys it, through the window's fields and buttons.
# Usage: main_window.sh PATH-TO-VELTRIM [SCREENSHOT-DIR]
set -euo pipefail

. "$(dirname "$0")/lib.sh"
begin_e2e "$@"

# Typed text stays ASCII: xdotool drops characters outside the keymap on a busy machine. The file
# names inside the tree are Cyrillic.
tree="$work/my files"
mkdir -p "$tree/sub.d" "$work/originals"
printf 'first file\n' >"$tree/a.txt"
printf 'отчёт\n' >"$tree/sub.d/отчёт.txt"
head -c 100000 /dev/urandom >"$tree/sub.d/photo.jpg"
printf 'key material\n' >"$tree/sub.d/id_rsa"
cp -a "$tree/." "$work/originals/"

"$program" &
pid=$!
main=$(wait_window "Вельтрим") || { fail "the main window did not appear"; exit 1; }
# Mapped is not yet ready for input on a loaded machine.
sleep 1
xdotool windowfocus --sync "$main"

# Positions inside the window, as the layouts place its controls at the default font.
# The X focus goes nowhere when a message box closes (there is no window manager): take it back.
click() { xdotool windowfocus --sync "$main" mousemove --window "$main" "$1" "$2" click 1; sleep 0.4; }
type_into() { click "$1" "$2"; xdotool type --delay 30 "$3"; sleep 0.3; }
# Answers the next box titled $1 with Return (OK, or Yes where Yes is the default).
answer() {
    local box
    if box=$(wait_window "$1" "$main"); then
        xdotool windowfocus --sync "$box" key Return
        sleep 0.3
    else
        fail "no box \"$1\" appeared"; shot "missing-box"
    fi
}

# A password no guesser finds soon: a weak one would be asked about before the sources go.
password="Qx7!vR2#mL9wZ4"
# Encryption page: the directory, the password twice, destroy the sources.
type_into 250 179 "$tree"
type_into 210 254 "$password"
type_into 210 294 "$password"
click 39 344
shot page-encryption
click 464 351
answer Confirm
answer "Вельтрим"
if [ -f "$tree/a.txt.ciphered" ] && [ -f "$tree/sub.d/photo.jpg.ciphered" ] && [ ! -e "$tree/a.txt" ] \
    && [ ! -e "$tree/sub.d/photo.jpg" ] && ! cmp -s "$tree/sub.d/photo.jpg.ciphered" "$work/originals/sub.d/photo.jpg"; then
    ok "the tree was encrypted and its sources destroyed"
else
    fail "encryption: $(find "$tree" | sort | tr '\n' ' ')"
fi

# Decryption page.
click 155 16
type_into 265 179 "$tree"
type_into 210 343 "$password"
shot page-decryption
click 455 351
answer "Вельтрим"
if cmp -s "$tree/a.txt" "$work/originals/a.txt" && cmp -s "$tree/sub.d/photo.jpg" "$work/originals/sub.d/photo.jpg" \
    && cmp -s "$tree/sub.d/отчёт.txt" "$work/originals/sub.d/отчёт.txt"; then
    ok "the tree was decrypted with the same password"
else
    fail "decryption did not restore the files"
fi

# Destruction page.
click 310 16
type_into 240 139 "$tree"
shot page-destruction
click 445 347
answer Confirm
answer "Вельтрим"
if [ ! -e "$tree" ]; then
    ok "the tree was destroyed"
else
    fail "destruction left: $(find "$tree" | tr '\n' ' ')"
fi

click 478 16
shot page-information

# "Выход" ends the program.
click 485 396
wait_exit "$pid"
[ "$exit_status" = 0 ] && ok "the exit button ends the program" || fail "exit button: $exit_status"

[ "$failures" -eq 0 ] || exit 1
