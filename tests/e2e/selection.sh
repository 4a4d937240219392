#!/usr/bin/env bash
# Starts the real program with three files, as a file manager does for a selection: one encryption
# dialog appears, one password encrypts all three, one summary ends it. Then the three encrypted files
# again: one decryption dialog.
# Usage: selection.sh PATH-TO-VELTRIM [SCREENSHOT-DIR]
set -euo pipefail

. "$(dirname "$0")/lib.sh"
begin_e2e "$@"

mkdir -p "$work/My Docs"
files=("$work/My Docs/a b.txt" "$work/My Docs/it's \"q\" \$HOME.doc" "$work/My Docs/Отчёт 2024.doc")
for file in "${files[@]}"; do
    head -c 3000 /dev/urandom | base64 >"$file"
    cp "$file" "$file.original"
done

# Runs the program on the items, answers the one dialog titled $1 with the password and Enter, then
# the summary box with Enter; the dialog must be the only one of its title all the while.
run_selection() {
    local title=$1 shot_name=$2; shift 2
    "$program" "$@" &
    local pid=$! id box
    if ! id=$(wait_window "$title"); then
        fail "no dialog \"$title\" for the selection"
        kill "$pid"
        return
    fi
    sleep 0.5
    local count
    count=$(xdotool search --onlyvisible --name "^$title\$" | wc -l)
    [ "$count" = 1 ] || fail "$title: $count dialogs for one selection"
    xdotool windowfocus --sync "$id" type --delay 30 "secret 42"
    shot "$shot_name"
    xdotool key Return
    if box=$(wait_window "Вельтрим"); then
        sleep 0.5
        shot "$shot_name-summary"
        xdotool windowfocus --sync "$box" key Return
    else
        fail "$title: no summary"
    fi
    wait_exit "$pid"
    [ "$exit_status" = 0 ] || fail "$title: the process did not end by itself ($exit_status)"
}

run_selection "Вельтрим. Шифрование" selection-encryption "${files[@]}"
encrypted=0
for file in "${files[@]}"; do
    [ -f "$file.ciphered" ] && ! cmp -s "$file.ciphered" "$file" && encrypted=$((encrypted + 1))
done
if [ "$encrypted" = 3 ]; then
    ok "one encryption dialog encrypted the three selected files"
else
    fail "one encryption dialog: $encrypted of 3 encrypted ($(ls "$work/My Docs" | tr '\n' ' '))"
fi

rm "${files[@]}"
run_selection "Вельтрим. Расшифровка" selection-decryption "${files[@]/%/.ciphered}"
decrypted=0
for file in "${files[@]}"; do
    cmp -s "$file" "$file.original" && decrypted=$((decrypted + 1))
done
if [ "$decrypted" = 3 ]; then
    ok "one decryption dialog decrypted the three selected files"
else
    fail "one decryption dialog: $decrypted of 3 decrypted"
fi

[ "$failures" -eq 0 ] || exit 1
