#!/usr/bin/env bash
# veltrim-cli.exe integrate and integrate --remove under wine, read back with wine's own reg.exe:
# every key and value of the file type and the Explorer menu entry, the desktop link, keys of other
# programs left alone, and nothing written outside the private prefix and its home.
# Usage: integrate.sh WINDOWS-veltrim-cli.exe
set -euo pipefail

cli=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
wine_run=$root/scripts/wine-run.sh
wine_dir=${VELTRIM_WINE_DIR:-$root/build/windows/wine}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$root/tests/e2e/lib.sh"

# A home of the caller's that must stay empty: wine gets its own.
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
classes='HKCU\Software\Classes'
program="$(win "$(dirname "$cli")")\\veltrim.exe"

# The default value of a key as reg.exe shows it; status 1 when the key is missing.
default_of() {
    local out
    out=$("$wine_run" reg query "$classes\\$1" /ve 2>/dev/null | tr -d '\r') || return 1
    # The value's name is in the system's language: "(Default)", "(По умолчанию)", …
    LC_ALL=C sed -n 's/^.*REG_SZ    //p' <<<"$out"
}
key_exists() { "$wine_run" reg query "$classes\\$1" >/dev/null 2>&1; }
# A Cyrillic value through reg.exe's export, which writes UTF-16 whatever the code page.
exported_default() {
    rm -f "$work/key.reg"
    "$wine_run" reg export "$classes\\$1" "$(win "$work/key.reg")" /y >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r' | sed -n 's/^@="\(.*\)"$/\1/p' | head -1
}
expect_default() { # key, value
    local got
    if got=$(default_of "$1") && [ "$got" = "$2" ]; then ok "$1 = $2"; else fail "$1: '${got:-missing}', not '$2'"; fi
}
# veltrim-cli.exe integrate [--remove]: status 0 and the three lines of its steps.
expect_integrate() { # name, option or "", lines...
    local name=$1 option=$2 line
    shift 2
    if ! "$wine_run" "$cli" integrate $option 2>/dev/null | tr -d '\r' >"$work/out.txt"; then
        fail "$name: status"; cat "$work/out.txt"; return
    fi
    for line in "$@"; do
        grep -qx "$line" "$work/out.txt" || { fail "$name: no line '$line'"; cat "$work/out.txt"; return; }
    done
    ok "$name reports its three steps"
}
link_count() { find "$wine_dir" -name 'Вельтрим.lnk' | wc -l; }

"$wine_run" reg delete "$classes\\.ciphered" /f >/dev/null 2>&1 || true
"$wine_run" reg delete "$classes\\cipheredfile" /f >/dev/null 2>&1 || true
"$wine_run" reg add "$classes\\*\\shell\\VeltrimOther\\command" /ve /d other /f >/dev/null 2>&1
# Another program's verb, which must outlive the removal of ours.
expect_default '*\shell\VeltrimOther\command' other

expect_integrate "integrate" "" 'Расширение зарегистрированно в реестре' \
    'Пункт в меню проводника добавлен успешно' 'Ярлык программы на рабочем столе создан'
expect_default .ciphered cipheredfile
expect_default 'cipheredfile\DefaultIcon' "$program,0"
expect_default 'cipheredfile\shell\open\command' "\"$program\" \"%1\""
for base in '*' Directory; do
    expect_default "$base\\shell\\Korvani_2\\Command" "\"$program\" %1"
    caption=$(exported_default "$base\\shell\\Korvani_2")
    if [ "$caption" = 'Шифровать/расшифровать файл' ]; then ok "$base caption"; else fail "$base caption: '$caption'"; fi
done
if [ "$(link_count)" = 1 ]; then ok "one link on the prefix's desktop"; else fail "links: $(link_count)"; fi

expect_integrate "integrate --remove" --remove 'Расширение удалено из реестра' \
    'Пункт в меню проводника удален успешно' 'Ярлык программы на рабочем столе удален'
for gone in 'cipheredfile\DefaultIcon' 'cipheredfile\shell\open' '*\shell\Korvani_2' 'Directory\shell\Korvani_2'; do
    if key_exists "$gone"; then fail "$gone stayed"; else ok "$gone removed"; fi
done
expect_default .ciphered cipheredfile
expect_default '*\shell\VeltrimOther\command' other
if [ "$(link_count)" = 0 ]; then ok "the link is removed"; else fail "the link stayed"; fi
"$wine_run" reg delete "$classes\\*\\shell\\VeltrimOther" /f >/dev/null 2>&1 || true

if [ -z "$(find "$work/home" -mindepth 1 -print -quit)" ]; then
    ok "nothing written into the caller's home"
else
    fail "written into the caller's home:"; find "$work/home" | head
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
