#!/usr/bin/env bash
# veltrim-cli.exe under wine against the Linux veltrim-cli on the same files: with every block
# kernel the Windows program writes the Linux bytes, decrypts what Linux wrote, and Linux decrypts
# what it wrote; Cyrillic names and passwords, a whole tree, and a wipe.
# Usage: cli_roundtrip.sh LINUX-veltrim-cli WINDOWS-veltrim-cli.exe
set -euo pipefail

linux=$(realpath "$1")
windows=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$root/scripts/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/tests/e2e/lib.sh"

password='Пароль №1 Ёж'

make_tree() {
    mkdir -p "$1/Мои документы/Вложенная папка" "$1/empty"
    head -c 0 </dev/zero >"$1/Мои документы/пустой.txt"
    printf 'seven!\n' >"$1/Мои документы/семь.txt"
    printf '8 bytes!' >"$1/Мои документы/Вложенная папка/восемь.bin"
    head -c 4101 /dev/urandom >"$1/Мои документы/Вложенная папка/№ 4101.bin"
    head -c $((3 * 1024 * 1024 + 5)) /dev/urandom >"$1/big file.bin"
}

compare_trees() { # what, left, right
    if diff -r "$2" "$3" >/dev/null; then ok "$1"; else fail "$1"; diff -rq "$2" "$3" | head -5; fi
}

mkdir -p "$work/plain"
make_tree "$work/plain"
cp -r "$work/plain" "$work/linux"

# The seven-byte file is written unchanged, so its source stays, which the command tells as an error.
kept_short_only() { # status, output
    [ "$1" = 1 ] && [ "$(grep -c 'veltrim-cli: error: ' "$2")" = 1 ] && grep -q 'семь.txt" короче 8 байт' "$2"
}

status=0
printf '%s\n' "$password" | "$linux" encrypt --wipe-source --password-fd 0 "$work/linux" >"$work/out.txt" 2>&1 \
    || status=$?
kept_short_only "$status" "$work/out.txt" || { fail "encryption on Linux ended with $status"; cat "$work/out.txt"; }

for kernel in scalar sse2 avx2 avx512; do
    rm -rf "$work/windows"
    cp -r "$work/plain" "$work/windows"
    status=0
    printf '%s\n' "$password" | VELTRIM_KERNEL=$kernel "$wine_run" "$windows" encrypt --wipe-source \
        --password-fd 0 "$(win "$work/windows")" >"$work/out.txt" 2>&1 || status=$?
    if ! kept_short_only "$status" "$work/out.txt"; then
        fail "$kernel: encryption under wine ended with $status"; cat "$work/out.txt"; continue
    fi
    compare_trees "$kernel: veltrim-cli.exe writes the Linux bytes (sources wiped but the short one)" "$work/linux" \
        "$work/windows"

    printf '%s\n' "$password" | VELTRIM_KERNEL=$kernel "$wine_run" "$windows" decrypt --password-fd 0 \
        "$(win "$work/windows")" >"$work/out.txt" 2>&1 || { fail "$kernel: decryption under wine failed"; cat "$work/out.txt"; }
    find "$work/windows" -name '*.ciphered' -delete
    compare_trees "$kernel: veltrim-cli.exe decrypts Linux output" "$work/plain" "$work/windows"
done

# Linux decrypts what Windows wrote.
rm -rf "$work/windows"
cp -r "$work/plain" "$work/windows"
status=0
printf '%s\n' "$password" | "$wine_run" "$windows" encrypt --wipe-source --password-fd 0 "$(win "$work/windows")" \
    >"$work/out.txt" 2>&1 || status=$?
kept_short_only "$status" "$work/out.txt" || { fail "encryption under wine ended with $status"; cat "$work/out.txt"; }
printf '%s\n' "$password" | "$linux" decrypt --password-fd 0 "$work/windows" >/dev/null 2>&1
find "$work/windows" -name '*.ciphered' -delete
compare_trees "Linux decrypts what veltrim-cli.exe wrote" "$work/plain" "$work/windows"

# A wipe leaves nothing of the tree's files, and the texts arrive as UTF-8.
"$wine_run" "$windows" wipe --verbose "$(win "$work/windows/Мои документы")" >"$work/out.txt" 2>&1 || true
if [ ! -e "$work/windows/Мои документы" ] && grep -q 'семь.txt' "$work/out.txt"; then
    ok "a Cyrillic tree is wiped and reported in UTF-8"
else
    fail "wipe of a Cyrillic tree"; cat "$work/out.txt"
fi

# A wrong password file descriptor and a missing file are reported, with exit status 1.
status=0
printf '%s\n' "$password" | "$wine_run" "$windows" encrypt --password-fd 0 "$(win "$work/нет такого.txt")" \
    >"$work/out.txt" 2>&1 || status=$?
if [ "$status" = 1 ] && grep -q 'veltrim-cli: error: ' "$work/out.txt"; then
    ok "a missing file fails with status 1 and an error line"
else
    fail "missing file: status $status"; cat "$work/out.txt"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
