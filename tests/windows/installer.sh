#!/usr/bin/env bash
# The Windows installer under wine and a private X server, in a wine prefix of its own: a silent
# install; the quick encryption and decryption dialogs started with a Cyrillic-named file, a
# Cyrillic password put into them, their output compared with the known answers that the Linux
# engine wrote; the main window's four pages photographed; a silent uninstall that leaves no file,
# shortcut or registry key behind.
# Usage: installer.sh INSTALLER.exe [SCREENSHOT-DIR]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
installer=$(realpath "$1")
. "$root/tests/e2e/lib.sh"
begin_e2e "$installer" "${2:-}"
# wine hands the environment on: the Windows Qt must pick its own platform plugin.
unset QT_QPA_PLATFORM
[ -z "$shots" ] || { mkdir -p "$shots"; shots=$(realpath "$shots"); }
wine_run=$root/scripts/wine-run.sh
export VELTRIM_WINE_DIR=$work/wine
export WINEPREFIX=$VELTRIM_WINE_DIR/prefix
# A Russian user's system: the toolkit's own buttons and texts in Russian too.
export LC_ALL=ru_RU.UTF-8
trap 'kill $(jobs -p) 2>/dev/null || true; /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

known=$root/tests/data/known
password='Пароль №1 Ёж'
# Waits up to $2 seconds (default 60) for the condition $1 to hold.
eventually() {
    for _ in $(seq $((${2:-60} * 5))); do
        eval "$1" && return 0
        sleep 0.2
    done
    return 1
}
# wine starts slowly on a busy machine: waits up to a minute for the window titled $1; prints its id.
find_window() {
    for _ in 1 2 3 4 5 6; do
        wait_window "$1" && return 0
    done
    return 1
}
reg_has() { "$wine_run" reg query "$1" >/dev/null 2>&1; }

"$wine_run" "$installer" /S
users=$WINEPREFIX/drive_c/users/$(id -un)
folder=$users/AppData/Local/Programs/Вельтрим
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrim'
start_menu_link="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Вельтрим.lnk"
if [ -f "$folder/veltrim.exe" ] && [ -f "$folder/veltrim-cli.exe" ] && [ -f "$folder/platforms/qwindows.dll" ] \
    && [ -f "$start_menu_link" ] && reg_has "$uninstall_key"; then
    ok "the silent install put the programs into the user's program folder, the Start-menu shortcut and the uninstall key"
else
    fail "silent install: $(ls "$folder" 2>&1 | tr '\n' ' ')"
fi
program=$folder/veltrim.exe

# The password goes in through the clipboard, as a user pastes it: keys typed by xdotool outside the
# keyboard's layout (it maps them for the moment) reach a program under wine only now and then.
paste_password() { # window
    printf '%s' "$password" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
    sleep 0.5
    xdotool windowfocus --sync "$1" key ctrl+v
    sleep 0.5
}

# Runs veltrim.exe on $2 and answers the quick dialog titled $1: the keys $3 that pick the mode,
# the password, Enter.
run_dialog() { # title, file, keys, screenshot
    local id
    "$wine_run" "$program" "$(win "$2")" &
    local pid=$!
    if ! id=$(find_window "$1"); then
        fail "no dialog \"$1\" for $2"
        shot "$4-missing"
        kill "$pid" 2>/dev/null || true
        return
    fi
    sleep 1
    [ -z "$3" ] || xdotool windowfocus --sync "$id" key --delay 200 $3
    paste_password "$id"
    shot "$4"
    xdotool windowfocus --sync "$id" key Return
    if ! eventually '! kill -0 $pid 2>/dev/null' 60; then
        fail "$1: veltrim.exe did not end by itself"
        shot "$4-stuck"
        kill "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}

mkdir -p "$work/Мои документы"
# Greek letters too: they are outside the Russian ANSI code page, through which Qt's own argv goes.
document="$work/Мои документы/Отчёт за 2024 год (αβγ).bin"
cp "$known/4101.bin" "$document"
run_dialog "Вельтрим. Шифрование" "$document" "" quick-encryption
if cmp -s "$document.ciphered" "$known/4101.bin.cyrillic.ciphered"; then
    ok "the quick encryption dialog wrote the Linux engine's bytes for a Cyrillic name and password"
else
    fail "quick encryption: $(ls "$work/Мои документы" | tr '\n' ' ')"
fi

# Only decrypt (the second mode): from the password box Tab reaches the button, then the modes.
rm -f "$document"
cp "$known/4101.bin.cyrillic.ciphered" "$document.ciphered"
run_dialog "Вельтрим. Расшифровка" "$document.ciphered" "Tab Tab Down shift+Tab shift+Tab" quick-decryption
if cmp -s "$document" "$known/4101.bin" && cmp -s "$document.ciphered" "$known/4101.bin.cyrillic.ciphered"; then
    ok "the quick decryption dialog decrypted the Linux engine's file and kept it"
else
    fail "quick decryption: $(ls "$work/Мои документы" | tr '\n' ' ')"
fi

# The main window, each of its pages (Ctrl+Tab turns them).
"$wine_run" "$program" &
pid=$!
if main=$(find_window "Вельтрим"); then
    sleep 2
    for page in encryption decryption destruction information; do
        shot "main-window-$page"
        xdotool windowfocus --sync "$main" key ctrl+Tab
        sleep 1
    done
    xdotool windowfocus --sync "$main" key alt+F4
    if eventually '! kill -0 $pid 2>/dev/null' 30; then
        ok "the main window opened and closed"
    else
        fail "the main window did not close"
        kill "$pid" 2>/dev/null || true
    fi
else
    fail "the main window did not appear"
    shot main-window-missing
    kill "$pid" 2>/dev/null || true
fi
wait "$pid" 2>/dev/null || true

# The integration the information page writes, so that the uninstaller has it to remove.
"$wine_run" "$folder/veltrim-cli.exe" integrate >/dev/null 2>&1 || fail "veltrim-cli.exe integrate"
classes='HKCU\Software\Classes'
integration=("$classes\\.ciphered" "$classes\\cipheredfile" "$classes\\*\\shell\\Korvani_2"
             "$classes\\Directory\\shell\\Korvani_2")
for key in "${integration[@]}"; do
    reg_has "$key" || fail "before the uninstall: no $key"
done

# The uninstaller copies itself away and returns at once: wait for its work to show.
"$wine_run" "$folder/uninstall.exe" /S
if eventually '[ ! -e "$folder" ]' 60 && eventually '! reg_has "$uninstall_key"' 30; then
    ok "the silent uninstall removed the program folder and the uninstall key"
else
    fail "uninstall left: $(find "$folder" 2>&1 | head -5 | tr '\n' ' ')"
fi
[ ! -e "$start_menu_link" ] || fail "the Start-menu shortcut is still there"
for key in "${integration[@]}"; do
    ! reg_has "$key" || fail "the uninstall left $key"
done
left=$(find "$VELTRIM_WINE_DIR" -name 'Вельтрим.lnk')
[ -z "$left" ] || fail "the uninstall left $left"
[ "$failures" -gt 0 ] || ok "no key of the integration, no shortcut left"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
