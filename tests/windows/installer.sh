#!/usr/bin/env bash
# The Windows installer under wine and a private X server, in a wine prefix of its own: a silent
# install; the quick encryption and decryption dialogs started with a Cyrillic-named file, a
# Cyrillic password put into them, their output compared with the known answers that the Linux
# engine wrote; the main window's four pages photographed; the installer and the uninstaller refusing
# to touch a running program; a second install through every page, then the pickers of the window
# it starts, which must leave no trace in the registry; the desktop link the program writes, started
# as Explorer starts it; a silent uninstall that leaves no file, shortcut or registry key behind.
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
# The installed files with their digests: what must not change while the program runs.
installed_state() { (cd "$folder" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
# Presses the keys $2 in the window $1, one by one.
press() { xdotool windowfocus --sync "$1" key --delay 300 "${@:2}"; }
# What the window $1 shows, as a digest: a page that changed looks different.
look_of() { import -window "$1" png:- 2>/dev/null | md5sum; }
# Presses Enter in the installer's window $1 until its page changes: a wine busy drawing the page
# may miss the first key. False when three presses changed nothing.
next_page() {
    local id=$1 before
    before=$(look_of "$id")
    for _ in 1 2 3; do
        press "$id" Return
        eventually '[ "$(look_of "$id")" != "$before" ]' 10 && return 0
    done
    return 1
}
# Waits until the window $1 has looked the same for two seconds (at most a minute).
settled() {
    local id=$1 now before=""
    for _ in $(seq 30); do
        now=$(look_of "$id")
        [ "$now" = "$before" ] && return 0
        before=$now
        sleep 2
    done
    return 1
}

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

# While the program runs, its files are locked: neither a new installation nor the uninstaller may
# begin. Both end with exit code 2 and change nothing; the uninstaller runs in place (_?=) so that
# its exit code is its own. A user who starts it is asked to close the program first.
refuse_while_running() {
    local before rc=0 box
    before=$(installed_state)
    "$wine_run" "$installer" /S || rc=$?
    [ "$rc" = 2 ] || fail "the installer over a running program ended with $rc, not 2"
    rc=0
    "$wine_run" "$folder/uninstall.exe" /S "_?=$(win "$folder")" || rc=$?
    [ "$rc" = 2 ] || fail "the uninstaller of a running program ended with $rc, not 2"
    if [ "$(installed_state)" = "$before" ] && reg_has "$uninstall_key"; then
        ok "neither the installer nor the uninstaller touched the running program"
    else
        fail "the running program's installation changed"
    fi
    "$wine_run" "$folder/uninstall.exe" &
    if box=$(find_window "Удаление Вельтрим"); then
        sleep 1
        shot uninstaller-program-running
        press "$box" Escape
        eventually '! xdotool search --onlyvisible --name "^Удаление Вельтрим\$" >/dev/null 2>&1' 30 \
            || fail "the uninstaller stayed after Cancel"
        [ "$(installed_state)" = "$before" ] || fail "the uninstaller cancelled at the question changed the installation"
        ok "the uninstaller asked to close the running program"
    else
        fail "the uninstaller did not ask to close the running program"
        shot uninstaller-no-question
    fi
}

# A folder given by Explorer's menu entry: the encryption dialog encrypts each of its files; once all
# of them are encrypted, the decryption dialog decrypts them.
menu_folder="$work/Папка для меню"
mkdir -p "$menu_folder/вложенная"
cp "$known/4101.bin" "$menu_folder/первый.bin"
cp "$known/4101.bin" "$menu_folder/вложенная/второй.bin"
run_dialog "Вельтрим. Шифрование" "$menu_folder" "" quick-encryption-folder
if cmp -s "$menu_folder/первый.bin.ciphered" "$known/4101.bin.cyrillic.ciphered" \
    && cmp -s "$menu_folder/вложенная/второй.bin.ciphered" "$known/4101.bin.cyrillic.ciphered"; then
    ok "the quick encryption dialog encrypted every file of a folder"
else
    fail "quick encryption of a folder: $(find "$menu_folder" | tr '\n' ' ')"
fi
rm -f "$menu_folder/первый.bin" "$menu_folder/вложенная/второй.bin"
run_dialog "Вельтрим. Расшифровка" "$menu_folder" "" quick-decryption-folder
if cmp -s "$menu_folder/первый.bin" "$known/4101.bin" && cmp -s "$menu_folder/вложенная/второй.bin" "$known/4101.bin" \
    && [ -f "$menu_folder/первый.bin.ciphered" ]; then
    ok "the quick decryption dialog decrypted a folder of encrypted files and kept them"
else
    fail "quick decryption of a folder: $(find "$menu_folder" | tr '\n' ' ')"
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
    refuse_while_running
    # A busy wine may miss the key as it may miss Enter (see next_page): pressed again while the
    # window stays.
    for _ in 1 2 3; do
        xdotool windowfocus --sync "$main" key alt+F4 2>/dev/null || true
        eventually '! kill -0 $pid 2>/dev/null' 15 && break
    done
    if ! kill -0 "$pid" 2>/dev/null; then
        ok "the main window opened and closed"
    else
        shot main-window-left-open
        fail "the main window did not close"
        kill "$pid" 2>/dev/null || true
    fi
else
    fail "the main window did not appear"
    shot main-window-missing
    kill "$pid" 2>/dev/null || true
fi
wait "$pid" 2>/dev/null || true

# A second installation over the first, as a user goes through it: every page photographed, and the
# program started from its last page. Enter takes each page's default button.
"$wine_run" "$installer" &
if setup=$(find_window "Установка Вельтрим"); then
    for page in welcome licence folder; do
        settled "$setup" || true
        shot "installer-$page"
        next_page "$setup" || fail "the installer's $page page did not go on"
    done
    # The files are copied, then the last page comes by itself.
    sleep 5
    settled "$setup" || true
    shot installer-finish
    for _ in 1 2 3; do
        press "$setup" Return
        eventually '! xdotool search --onlyvisible --name "^Установка Вельтрим\$" >/dev/null 2>&1' 10 && break
    done
else
    fail "the installer's window did not appear"
    shot installer-missing
fi

# The pickers of the window that the installer started: the system's dialog, opened in the user's
# documents, which notes nothing in the registry. The page's tabs have the focus, the file field is
# next; F4 opens its picker.
if main=$(find_window "Вельтрим"); then
    sleep 2
    press "$main" Tab F4
    if picker=$(find_window "Открыть"); then
        sleep 2
        shot picker-file
        printf '%s' "$(win "$document.ciphered")" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
        sleep 0.5
        press "$picker" ctrl+a ctrl+v Return
        eventually '! xdotool search --onlyvisible --name "^Открыть\$" >/dev/null 2>&1' 20 \
            || fail "the file picker stayed open after a file was given"
        sleep 1
        shot picker-file-picked
    else
        fail "F4 in the file field opened no picker"
        shot picker-missing
    fi
    xdotool windowfocus --sync "$main" key alt+F4
    eventually '! xdotool search --onlyvisible --name "^Вельтрим\$" >/dev/null 2>&1' 30 || fail "the main window stayed"
else
    fail "the installer did not start the program"
    shot installer-no-program
fi
if reg_has 'HKCU\Software\QtProject'; then
    fail "a picker left the toolkit's settings in the registry: $("$wine_run" reg query 'HKCU\Software\QtProject' /s 2>&1 | tr -d '\r' | head -5 | tr '\n' ' ')"
else
    ok "the pickers left no settings of the toolkit in the registry"
fi
explorer='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
for key in "$explorer\\ComDlg32" "$explorer\\RecentDocs"; do
    ! reg_has "$key" || fail "a picker left $key"
done
[ -z "$(ls -A "$users/AppData/Roaming/Microsoft/Windows/Recent" 2>/dev/null)" ] || fail "a picked file is among the recent items"
[ -f "$folder/README.txt" ] && [ -f "$folder/licenses/GPL-3.txt" ] || fail "no README.txt or licence in the program's folder"
# reg.exe's export writes UTF-16 whatever the console's code page.
"$wine_run" reg export "$uninstall_key" "$(win "$work/uninstall.reg")" /y >/dev/null 2>&1
readme=$(iconv -f UTF-16 -t UTF-8 "$work/uninstall.reg" | tr -d '\r' | sed -n 's/^"Readme"="\(.*\)"$/\1/p')
[ "$readme" = 'C:\\users\\'"$(id -un)"'\\AppData\\Local\\Programs\\Вельтрим\\README.txt' ] \
    || fail "the uninstall entry's Readme is \"$readme\""

# The integration the information page writes, so that the uninstaller has it to remove. Before it,
# no key of the per-user classes on its way exists in a fresh prefix; after the uninstall none may.
classes='HKCU\Software\Classes'
on_the_way=("$classes\\*" "$classes\\Directory")
for key in "${on_the_way[@]}"; do
    ! reg_has "$key" || fail "a fresh prefix already has $key"
done
"$wine_run" "$folder/veltrim-cli.exe" integrate >/dev/null 2>&1 || fail "veltrim-cli.exe integrate"
# The desktop link the program wrote starts it, as Explorer starts a link, from a Cyrillic folder.
desktop_link="$users/Desktop/Вельтрим.lnk"
if [ -f "$desktop_link" ]; then
    "$wine_run" start "C:\\users\\$(id -un)\\Desktop\\Вельтрим.lnk" >/dev/null 2>&1 &
    if main=$(find_window "Вельтрим"); then
        ok "the desktop link started the program"
        xdotool windowfocus --sync "$main" key alt+F4
        eventually '! xdotool search --onlyvisible --name "^Вельтрим\$" >/dev/null 2>&1' 30 || fail "the main window stayed"
    else
        fail "the desktop link started no program"
        shot desktop-link-missing
    fi
else
    fail "no desktop link after veltrim-cli.exe integrate"
fi
integration=("$classes\\.ciphered" "$classes\\cipheredfile" "$classes\\*\\shell\\Korvani_2"
             "$classes\\Directory\\shell\\Korvani_2")
for key in "${integration[@]}"; do
    reg_has "$key" || fail "before the uninstall: no $key"
done

# A file the uninstaller cannot remove (made immutable, where the file system allows it: wine then
# reports its deletion as done) fails the uninstallation and keeps its entry, so that it can be run
# again; it never claims success.
if chattr +i "$folder/README.txt" 2>/dev/null; then
    rc=0
    "$wine_run" "$folder/uninstall.exe" /S "_?=$(win "$folder")" || rc=$?
    chattr -i "$folder/README.txt"
    if [ "$rc" = 2 ] && reg_has "$uninstall_key" && [ -f "$folder/uninstall.exe" ]; then
        ok "an uninstallation that left a file failed and kept its entry"
    else
        fail "an uninstallation that left a file ended with $rc; entry: $(reg_has "$uninstall_key" && echo kept || echo gone)"
    fi
else
    echo "skipped: the file system here cannot make a file immutable"
fi

# The uninstaller copies itself away and returns at once: wait for its work to show.
"$wine_run" "$folder/uninstall.exe" /S
if eventually '[ ! -e "$folder" ]' 60 && eventually '! reg_has "$uninstall_key"' 30; then
    ok "the silent uninstall removed the program folder and the uninstall key"
else
    fail "uninstall left: $(find "$folder" 2>&1 | head -5 | tr '\n' ' ')"
fi
[ ! -e "$start_menu_link" ] || fail "the Start-menu shortcut is still there"
for key in "${integration[@]}" "${on_the_way[@]}"; do
    ! reg_has "$key" || fail "the uninstall left $key"
done
left=$(find "$VELTRIM_WINE_DIR" -name 'Вельтрим.lnk')
[ -z "$left" ] || fail "the uninstall left $left"
[ "$failures" -gt 0 ] || ok "no key of the integration, no shortcut left"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
