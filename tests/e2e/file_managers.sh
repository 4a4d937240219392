#!/usr/bin/env bash
# Real file managers with the program's entries installed by `veltrim-cli integrate` in a private
# home: each is opened on a folder of three files, all three are selected, the context menu's entry
# is chosen from the keyboard, and exactly one process with one encryption dialog must come for the
# three; the password typed twice encrypts them all. The menu is found and walked through the
# accessibility bus (accessibility.py), so that no position on the screen is assumed.
# Usage: file_managers.sh PATH-TO-VELTRIM [SCREENSHOT-DIR]
set -euo pipefail

here=$(dirname "$0")
. "$here/lib.sh"
begin_e2e "$@"

caption="Шифровать/расшифровать файл"
dialog="Вельтрим. Шифрование"
password="secret 42"
cli="$(dirname "$program")/veltrim-cli"
program_path=$(readlink -f "$program")
folder="$work/selection"
# A generous bound on every wait, which a slow or loaded machine only comes nearer to.
export TIMEOUT=60

# The managers draw through GTK or Qt, which need the system's MIME database, icons, themes and
# GSettings schemas: the private system folder lends them those alone, so that no other program's
# entries, and no installed copy of this program's, take part.
for shared in mime icons themes glib-2.0; do
    ln -s "/usr/share/$shared" "$XDG_DATA_DIRS/$shared"
done
# GSettings in memory: neither dconf's service nor its database.
export GSETTINGS_BACKEND=memory
# Qt answers the accessibility bus only while a screen reader runs, unless told to; the managers and
# the program they start inherit this. GTK always answers.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset NO_AT_BRIDGE

# The runs of the program under test that this test's managers started: the path the entry runs,
# with an item of this test's folder among the arguments (other tests may run the same program
# meanwhile; and the program makes itself undumpable, which hides its executable's link and its
# environment from its own user).
program_processes() {
    local entry arguments
    for entry in /proc/[0-9]*; do
        arguments=$({ tr '\0' '\n' <"$entry/cmdline"; } 2>/dev/null) || continue
        [ "$(head -n 1 <<<"$arguments")" = "$program_path" ] || continue
        ! tail -n +2 <<<"$arguments" | grep -qF "$folder/" || echo "${entry#/proc/}"
    done
}

# Everything that this desktop started carries its home in its environment: the session bus, the
# services it started and what they started in turn. All of it ends before the scratch folder goes,
# each process asked first and ended only if it stays, so that nothing outlives the test.
desktop_processes() {
    local entry
    for entry in /proc/[0-9]*; do
        [ "${entry#/proc/}" != $$ ] || continue
        if { tr '\0' '\n' <"$entry/environ"; } 2>/dev/null | grep -qxF "HOME=$HOME"; then
            echo "${entry#/proc/}"
        fi
    done
}
end_desktop() {
    local left
    kill $(program_processes) $(jobs -p) 2>/dev/null || true
    for _ in $(seq 100); do
        left=$(desktop_processes)
        [ -n "$left" ] || break
        sleep 0.1
    done
    [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
    rm -rf "$work"
}
trap end_desktop EXIT
trap 'exit 1' TERM INT HUP

# Waits up to TIMEOUT seconds for a visible window titled exactly $1; prints its id.
wait_title() {
    local id
    for _ in $(seq $((TIMEOUT * 10))); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# A session bus of the test's own, a child of the test like everything started on it: the
# toolkits' accessibility bus and the managers' services (Xfconf for Thunar).
dbus-daemon --session --nofork --address="unix:dir=$XDG_RUNTIME_DIR" --print-address=5 \
    5>"$work/bus" >"$work/bus.log" 2>&1 &
for _ in $(seq $((TIMEOUT * 10))); do [ -s "$work/bus" ] && break; sleep 0.1; done
if [ ! -s "$work/bus" ]; then
    fail "the session bus did not start: $(cat "$work/bus.log")"
    exit 1
fi
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
# A window manager, as on a desktop: it gives the manager's window the focus, which menus and keys
# need. It is ready once it names itself on the root window.
openbox >"$work/openbox.log" 2>&1 &
for _ in $(seq $((TIMEOUT * 10))); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

if ! "$cli" integrate menu >"$work/integrate.log" 2>&1; then
    fail "veltrim-cli integrate menu: $(cat "$work/integrate.log")"
    exit 1
fi

names=("a.txt" "notes.md" "Отчёт 2024.doc")
mkdir -p "$folder" "$work/originals"

# Watches the folder from now on: the names of files created in it or renamed into it, one a line,
# on fd 4.
watch_folder() {
    rm -f "$work/events"
    mkfifo "$work/events"
    inotifywait -m -e create -e moved_to --format '%f' "$folder" >"$work/events" 2>&1 &
    watcher=$!
    exec 4<"$work/events"
    local line
    while read -r -t "$TIMEOUT" -u 4 line; do
        [ "$line" != "Watches established." ] || return 0
    done
    return 1
}

# Reads fd 4 until every name of $@ has come, or TIMEOUT seconds pass without one.
wait_files() {
    local -A missing=()
    local name line
    for name in "$@"; do missing[$name]=1; done
    while [ ${#missing[@]} -gt 0 ] && read -r -t "$TIMEOUT" -u 4 line; do
        unset "missing[$line]"
    done
    [ ${#missing[@]} -eq 0 ]
}

stop_watching() {
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    exec 4<&-
}

# Ends the manager and every run of the program that is left.
stop_manager() {
    kill $(program_processes) 2>/dev/null || true
    kill "$manager" 2>/dev/null || true
    wait "$manager" 2>/dev/null || true
}

# Ends a manager's trial after a failure, with a screenshot of how the screen was.
give_up() {
    fail "$command: $1"
    shot "$command-failed"
    stop_manager
}

# $1 the manager's command, $2 its name on the accessibility bus, $3 the role of its view of the
# folder, $4 the title of its window on the folder.
try_manager() {
    command=$1
    local application=$2 view=$3 title=$4 name
    rm -rf "${folder:?}"/* "$work/originals"/* "$work/decrypted"
    for name in "${names[@]}"; do
        head -c 3000 /dev/urandom | base64 >"$folder/$name"
        cp "$folder/$name" "$work/originals/$name"
    done

    "$command" "$folder" >"$work/$command.log" 2>&1 &
    manager=$!
    local window
    if ! window=$(wait_title "$title"); then
        give_up "no window \"$title\" ($(tail -n 3 "$work/$command.log" | tr '\n' ' '))"
        return
    fi
    timeout "$TIMEOUT" xdotool windowactivate --sync "$window" || true
    shot "$command-folder"

    if ! /usr/bin/python3 "$here/accessibility.py" open-entry "$application" "$view" "$caption" \
        2>"$work/menu.log"; then
        give_up "$(cat "$work/menu.log")"
        return
    fi

    local id pid
    if ! id=$(wait_title "$dialog"); then
        give_up "the entry brought no dialog \"$dialog\""
        return
    fi
    # The dialog's own process, by its window's _NET_WM_PID.
    pid=$(xdotool getwindowpid "$id" 2>/dev/null) || pid=
    if [ -z "$pid" ] || ! /usr/bin/python3 "$here/accessibility.py" wait-text "$pid" "Выбрано: 3 файла" \
        2>"$work/text.log"; then
        give_up "the dialog of process ${pid:-?}: $(cat "$work/text.log" 2>/dev/null)"
        return
    fi
    ok "$command: the dialog names the three selected files"
    shot "$command-dialog"

    # One process, which has the three files as its arguments, in the order the manager shows them
    # in. A second one started later would still be there once this one has ended, which is
    # checked below.
    local pids expected actual windows
    pids=$(program_processes)
    expected=$(printf '%s\n' "${names[@]/#/$folder/}" | sort)
    actual=$({ tr '\0' '\n' <"/proc/$pid/cmdline" | tail -n +2 | sort; } 2>/dev/null || true)
    windows=$(xdotool search --onlyvisible --name "^$dialog\$" 2>/dev/null | wc -l)
    if [ "$pids" != "$pid" ] || [ "$windows" != 1 ] || [ "$actual" != "$expected" ]; then
        give_up "processes $(echo $pids), $windows dialogs; arguments: $(tr '\n' '|' <<<"$actual")"
        return
    fi
    ok "$command: one process with the three files, one dialog"

    if ! watch_folder; then
        give_up "inotifywait did not start"
        return
    fi
    # The first field has the focus; Tab leads to the repeated password.
    timeout "$TIMEOUT" xdotool windowfocus --sync "$id" || true
    xdotool type --delay 30 "$password"
    xdotool key Tab type --delay 30 "$password"
    xdotool key Return
    if ! wait_files "${names[@]/%/.ciphered}"; then
        stop_watching
        give_up "not all three encrypted: $(ls "$folder" | tr '\n' ' ')"
        return
    fi
    stop_watching
    ok "$command: the three files were encrypted"

    local box left
    if ! box=$(wait_title "Вельтрим"); then
        give_up "no summary"
        return
    fi
    shot "$command-summary"
    timeout "$TIMEOUT" xdotool windowfocus --sync "$box" || true
    xdotool key Return
    for _ in $(seq $((TIMEOUT * 10))); do
        left=$(program_processes)
        [ -n "$left" ] || break
        sleep 0.1
    done
    if [ -n "$left" ]; then
        give_up "the program did not end by itself, or another run of it is left: $(echo $left)"
        return
    fi

    # The password typed into both fields is the one the files were encrypted with.
    local decrypted=0
    mkdir -p "$work/decrypted"
    for name in "${names[@]}"; do
        cp "$folder/$name.ciphered" "$work/decrypted/"
        printf '%s\n' "$password" | "$cli" decrypt --password-fd 0 "$work/decrypted/$name.ciphered" \
            >/dev/null 2>&1 || true
        ! cmp -s "$work/decrypted/$name" "$work/originals/$name" || decrypted=$((decrypted + 1))
    done
    if [ "$decrypted" = 3 ]; then
        ok "$command: the password decrypts all three"
    else
        fail "$command: $decrypted of 3 decrypt with the password"
    fi
    stop_manager
}

try_manager thunar thunar "directory pane" "selection - Thunar"
try_manager pcmanfm-qt pcmanfm-qt list "selection"

[ "$failures" -eq 0 ] || exit 1
