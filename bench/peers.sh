#!/usr/bin/env bash
# Times veltrim-cli beside the tools a user would take instead, on the same inputs, the commands of a
# round alternated and each after the same preparation (its input in the page cache, nothing dirty
# waiting to be written, a second of quiet), and prints each one's median and what veltrim-cli takes
# of its time:
#   one file: encryption and decryption by openssl enc -aes-256-ctr -pbkdf2, gpg -c (no
#   compression), 7z a -p -mx0, ccrypt and age -p; the wipe by shred -n 3 -u, wipe and srm;
#   a tree of 10,000 files of 4 KiB in 100 folders: encryption and decryption by ccrypt -r, which
#   does the same work (every file on its own), and for scale, as other work, one 7z archive of the
#   tree and openssl enc run once per file; the wipe by shred -n 3 -u on every file, wipe -r, srm -r.
# The tools come from Debian; those missing are installed first (apt-get, through sudo unless root).
# The work happens under TMPDIR (default /tmp): point it at tmpfs (/dev/shm) or at a disk.
# Usage: bench/peers.sh [ROUNDS (default 5)] [SIZE (default 1G)] [PATH-TO-veltrim-cli] [file|tree|wipe ...]
#        bench/peers.sh install       (only installs the missing tools)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# Each tool's command, and the Debian package that brings it.
declare -A packageOf=([openssl]=openssl [gpg]=gpg [7z]=p7zip-full [ccrypt]=ccrypt [age]=age [wipe]=wipe
                      [srm]=secure-delete [shred]=coreutils [python3]=python3 [bc]=bc)
install_missing() {
    local missing=() tool
    for tool in "${!packageOf[@]}"; do
        command -v "$tool" >/dev/null || missing+=("${packageOf[$tool]}")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "installing ${missing[*]}"
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
        { "${sudo[@]}" apt-get update >/dev/null && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
}
install_missing
[ "${1:-}" != install ] || exit 0

rounds=${1:-5}
size=${2:-1G}
cli=$(realpath "${3:-$here/../build/normal/bin/veltrim-cli}")
parts=("${@:4}")
[ ${#parts[@]} -gt 0 ] || parts=(file tree wipe)
source "$here/lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrim-peers.XXXXXX")
export GNUPGHOME="$work/gnupg"
cleanup() {
    gpgconf --kill gpg-agent 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$GNUPGHOME"
passphrase='benchmark password'
password="$work/password"
printf '%s\n' "$passphrase" >"$password"

# age reads a passphrase only from a terminal: the command runs on a pseudo-terminal, which is given
# the passphrase at every prompt that asks for one.
through_terminal() {
    python3 - "$passphrase" "$@" <<'EOF'
import os, pty, sys
answer = (sys.argv[1] + "\n").encode()
pid, terminal = pty.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
seen = b""
while True:
    try:
        chunk = os.read(terminal, 4096)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
    if b"passphrase" in seen.lower() and seen.rstrip().endswith(b":"):
        os.write(terminal, answer)
        seen = b""
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
EOF
}

fs=$(findmnt -n -o FSTYPE -T "$work" | head -n1)
echo "$(nproc) cores, $rounds rounds, on $fs ($work), $("$cli" --version)"
echo "ratio: the time veltrim-cli takes divided by the tool's (below 1: veltrim-cli is faster)"

# The commands of one round run in an order that moves by one each round, so that none always
# follows the same one.
declare -A times
# run NAME PREPARE-FUNCTION COMMAND...: the preparation is not timed.
run() {
    local name=$1 prepare=$2
    shift 2
    "$prepare"
    times[$name]+="$(seconds "$@") "
}

report() { # report TITLE REFERENCE NAME...: medians, and the reference's time over each one's
    local title=$1 reference=$2 name
    shift 2
    echo "== $title, medians of $rounds"
    local ours
    ours=$(median_of "${times[$reference]}")
    for name in "$@"; do
        local med
        med=$(median_of "${times[$name]}")
        if [ "$name" = "$reference" ]; then
            printf '  %-44s %8.3f s\n' "$name" "$med"
        else
            printf '  %-44s %8.3f s  ratio %5.2f\n' "$name" "$med" "$(ratio "$ours" "$med")"
        fi
    done
}

alternate() { # alternate ROUND COMMAND-FUNCTION...: runs each once, starting at the round's own
    local round=$1
    shift
    local commands=("$@") i
    for ((i = 0; i < ${#commands[@]}; i++)); do
        "${commands[(i + round) % ${#commands[@]}]}"
    done
}

same_bytes() { cmp -s "$1" "$2" || { echo "$3 did not give back the plain file"; exit 1; }; }
same_tree() { diff -r -q "$1" "$2" >/dev/null || { echo "$3 did not give back the plain tree"; exit 1; }; }

# ---- one file
bench_file() {
    local in="$work/plain" out="$work/out" back="$work/back"
    head -c "$size" /dev/urandom >"$in"
    mkdir "$work/enc"
    "$cli" encrypt --password-fd 3 "$in" 3<"$password" >/dev/null 2>&1
    mv "$in.ciphered" "$work/enc/veltrim.ciphered"
    openssl enc -aes-256-ctr -pbkdf2 -pass "file:$password" -in "$in" -out "$work/enc/openssl"
    gpg -q --batch --pinentry-mode loopback --passphrase-file "$password" --compress-algo none -c -o "$work/enc/gpg" "$in"
    (cd "$work" && 7z a -bd -p"$passphrase" -mx0 "$work/enc/7z.7z" plain >/dev/null)
    ccrypt -e -k "$password" <"$in" >"$work/enc/ccrypt"
    through_terminal age -p -o "$work/enc/age" "$in" >/dev/null
    # Every decryption is checked once before the rounds.
    mkdir "$work/back7z" "$work/backveltrim"
    cp "$work/enc/veltrim.ciphered" "$work/backveltrim/plain.ciphered"
    "$cli" decrypt --password-fd 3 "$work/backveltrim/plain.ciphered" 3<"$password" >/dev/null 2>&1
    same_bytes "$in" "$work/backveltrim/plain" veltrim-cli
    openssl enc -d -aes-256-ctr -pbkdf2 -pass "file:$password" -in "$work/enc/openssl" -out "$back"
    same_bytes "$in" "$back" openssl
    gpg -q --batch --pinentry-mode loopback --passphrase-file "$password" -o - -d "$work/enc/gpg" >"$back"
    same_bytes "$in" "$back" gpg
    7z x -bd -p"$passphrase" -o"$work/back7z" "$work/enc/7z.7z" >/dev/null
    same_bytes "$in" "$work/back7z/plain" 7z
    ccrypt -d -k "$password" <"$work/enc/ccrypt" >"$back"
    same_bytes "$in" "$back" ccrypt
    through_terminal age -d -o "$back" "$work/enc/age" >/dev/null
    same_bytes "$in" "$back" age

    # veltrim-cli decrypts beside its input: its encrypted file waits in a folder of its own.
    fresh_plain() { rm -rf "$out" "$out.7z" "$back" "$in.ciphered" "$work/back7z" "$work/backveltrim/plain"; settle "$in"; }
    fresh_enc() { fresh_plain; mkdir "$work/back7z"; settle "$work/enc" "$work/backveltrim"; }
    e_veltrim() { run "veltrim-cli encrypt" fresh_plain "$cli" encrypt --password-fd 3 "$in" 3<"$password"; }
    e_openssl() { run "openssl enc -aes-256-ctr -pbkdf2" fresh_plain openssl enc -aes-256-ctr -pbkdf2 -pass "file:$password" -in "$in" -out "$out"; }
    e_gpg() { run "gpg -c --compress-algo none" fresh_plain gpg -q --batch --pinentry-mode loopback --passphrase-file "$password" --compress-algo none -c -o "$out" "$in"; }
    e_7z() { run "7z a -p -mx0" fresh_plain bash -c "cd '$work' && 7z a -bd -p'$passphrase' -mx0 '$out.7z' plain"; }
    e_ccrypt() { run "ccrypt -e" fresh_plain bash -c "ccrypt -e -k '$password' <'$in' >'$out'"; }
    e_age() { run "age -p" fresh_plain through_terminal age -p -o "$out" "$in"; }
    d_veltrim() { run "veltrim-cli decrypt" fresh_enc "$cli" decrypt --password-fd 3 "$work/backveltrim/plain.ciphered" 3<"$password"; }
    d_openssl() { run "openssl enc -d -aes-256-ctr -pbkdf2" fresh_enc openssl enc -d -aes-256-ctr -pbkdf2 -pass "file:$password" -in "$work/enc/openssl" -out "$back"; }
    d_gpg() { run "gpg -d" fresh_enc gpg -q --batch --pinentry-mode loopback --passphrase-file "$password" -o "$back" -d "$work/enc/gpg"; }
    d_7z() { run "7z x -p" fresh_enc 7z x -bd -p"$passphrase" -o"$work/back7z" "$work/enc/7z.7z"; }
    d_ccrypt() { run "ccrypt -d" fresh_enc bash -c "ccrypt -d -k '$password' <'$work/enc/ccrypt' >'$back'"; }
    d_age() { run "age -d" fresh_enc through_terminal age -d -o "$back" "$work/enc/age"; }
    local r
    for ((r = 0; r < rounds; r++)); do
        alternate "$r" e_veltrim e_openssl e_gpg e_7z e_ccrypt e_age
        alternate "$r" d_veltrim d_openssl d_gpg d_7z d_ccrypt d_age
    done
    report "encryption of one file of $size" "veltrim-cli encrypt" "veltrim-cli encrypt" \
        "openssl enc -aes-256-ctr -pbkdf2" "gpg -c --compress-algo none" "7z a -p -mx0" "ccrypt -e" "age -p"
    report "decryption of one file of $size" "veltrim-cli decrypt" \
        "veltrim-cli decrypt" "openssl enc -d -aes-256-ctr -pbkdf2" "gpg -d" "7z x -p" "ccrypt -d" "age -d"
    rm -rf "$in" "$work/enc" "$work/back"* "$out" "$out.7z"
}

# ---- a tree
make_tree() {
    local dir=$1 f
    for ((f = 0; f < 100; f++)); do
        mkdir -p "$dir/d$f"
    done
    for ((f = 0; f < 10000; f++)); do
        head -c 4096 /dev/urandom >"$dir/d$((f % 100))/file$f.dat"
    done
}

bench_tree() {
    local plain="$work/tree-plain" tree="$work/tree"
    make_tree "$plain"
    cp -r "$plain" "$work/tree-veltrim"
    "$cli" encrypt --password-fd 3 "$work/tree-veltrim" 3<"$password" >/dev/null 2>&1
    find "$work/tree-veltrim" -type f ! -name '*.ciphered' -delete
    cp -r "$plain" "$work/tree-ccrypt"
    ccrypt -r -e -f -k "$password" "$work/tree-ccrypt"
    (cd "$work" && 7z a -bd -p"$passphrase" -mx0 "$work/tree.7z" tree-plain >/dev/null)
    cp -r "$plain" "$work/tree-openssl"
    find "$work/tree-openssl" -type f -exec sh -c 'for f; do openssl enc -aes-256-ctr -pbkdf2 -pass "file:$0" -in "$f" -out "$f.enc" && rm "$f"; done' "$password" {} +
    for kind in veltrim ccrypt openssl; do
        cp -r "$work/tree-$kind" "$work/check"
        case $kind in
            veltrim) "$cli" decrypt --password-fd 3 "$work/check" 3<"$password" >/dev/null 2>&1
                     find "$work/check" -name '*.ciphered' -delete ;;
            ccrypt) ccrypt -r -d -k "$password" "$work/check" ;;
            openssl) find "$work/check" -type f -exec sh -c 'for f; do openssl enc -d -aes-256-ctr -pbkdf2 -pass "file:$0" -in "$f" -out "${f%.enc}" && rm "$f"; done' "$password" {} + ;;
        esac
        same_tree "$plain" "$work/check" "$kind"
        rm -rf "$work/check"
    done

    copy_of() { rm -rf "$tree" "$work/tree-out" "$work/tree-out.7z"; cp -r "$1" "$tree"; settle "$tree"; }
    fresh_plain() { copy_of "$plain"; }
    fresh_veltrim() { copy_of "$work/tree-veltrim"; }
    fresh_ccrypt() { copy_of "$work/tree-ccrypt"; }
    fresh_openssl() { copy_of "$work/tree-openssl"; }
    fresh_7z() { rm -rf "$tree" "$work/tree-out"; mkdir "$work/tree-out"; settle "$work/tree.7z"; }
    e_veltrim() { run "veltrim-cli encrypt" fresh_plain "$cli" encrypt --password-fd 3 "$tree" 3<"$password"; }
    e_ccrypt() { run "ccrypt -r -e" fresh_plain ccrypt -r -e -f -k "$password" "$tree"; }
    e_7z() { run "7z a -p -mx0, one archive (other work)" fresh_plain bash -c "cd '$work' && 7z a -bd -p'$passphrase' -mx0 '$work/tree-out.7z' tree"; }
    e_openssl() { run "openssl enc for every file (other work, once)" fresh_plain find "$tree" -type f -exec sh -c 'for f; do openssl enc -aes-256-ctr -pbkdf2 -pass "file:$0" -in "$f" -out "$f.enc"; done' "$password" {} +; }
    d_veltrim() { run "veltrim-cli decrypt" fresh_veltrim "$cli" decrypt --password-fd 3 "$tree" 3<"$password"; }
    d_ccrypt() { run "ccrypt -r -d" fresh_ccrypt ccrypt -r -d -f -k "$password" "$tree"; }
    d_7z() { run "7z x -p, one archive (other work)" fresh_7z 7z x -bd -p"$passphrase" -o"$work/tree-out" "$work/tree.7z"; }
    d_openssl() { run "openssl enc -d for every file (other work, once)" fresh_openssl find "$tree" -type f -exec sh -c 'for f; do openssl enc -d -aes-256-ctr -pbkdf2 -pass "file:$0" -in "$f" -out "${f%.enc}"; done' "$password" {} +; }
    local r
    for ((r = 0; r < rounds; r++)); do
        # A process and a key stretching for every file: about a minute a pass, timed once.
        if [ "$r" -eq 0 ]; then
            alternate "$r" e_veltrim e_ccrypt e_7z e_openssl
            alternate "$r" d_veltrim d_ccrypt d_7z d_openssl
        else
            alternate "$r" e_veltrim e_ccrypt e_7z
            alternate "$r" d_veltrim d_ccrypt d_7z
        fi
    done
    report "encryption of 10,000 files of 4 KiB in 100 folders" "veltrim-cli encrypt" "veltrim-cli encrypt" \
        "ccrypt -r -e" "7z a -p -mx0, one archive (other work)" "openssl enc for every file (other work, once)"
    report "decryption of the same tree" "veltrim-cli decrypt" "veltrim-cli decrypt" "ccrypt -r -d" \
        "7z x -p, one archive (other work)" "openssl enc -d for every file (other work, once)"
    rm -rf "$tree" "$work/tree-"* "$work/tree.7z"
}

# ---- the wipe: three passes of random bytes, each flushed, where the tool can be told so; srm
# writes two (0xff, then random: its -l), flushing each.
bench_wipe() {
    local plain="$work/wipe-plain"
    head -c "$size" /dev/urandom >"$plain"
    make_tree "$work/wipe-tree"
    victim() { rm -rf "$work/victim"; cp "$plain" "$work/victim"; settle; }
    victims() { rm -rf "$work/victim"; cp -r "$work/wipe-tree" "$work/victim"; settle; }
    f_veltrim() { run "veltrim-cli wipe (file)" victim "$cli" wipe "$work/victim"; }
    f_shred() { run "shred -n 3 -u" victim shred -n 3 -u "$work/victim"; }
    f_wipe() { run "wipe -f -s -q -Q 3" victim wipe -f -s -q -Q 3 "$work/victim"; }
    f_srm() { run "srm -l (two passes)" victim srm -l "$work/victim"; }
    t_veltrim() { run "veltrim-cli wipe (tree)" victims "$cli" wipe "$work/victim"; }
    t_shred() { run "shred -n 3 -u on every file, rm -r" victims bash -c "find '$work/victim' -type f -exec shred -n 3 -u {} + && rm -r '$work/victim'"; }
    t_wipe() { run "wipe -r -f -s -q -Q 3" victims wipe -r -f -s -q -Q 3 "$work/victim"; }
    t_srm() { run "srm -r -l (two passes)" victims srm -r -l "$work/victim"; }
    local r
    for ((r = 0; r < rounds; r++)); do
        alternate "$r" f_veltrim f_shred f_wipe f_srm
        alternate "$r" t_veltrim t_shred t_wipe t_srm
    done
    report "wipe of one file of $size" "veltrim-cli wipe (file)" "veltrim-cli wipe (file)" "shred -n 3 -u" \
        "wipe -f -s -q -Q 3" "srm -l (two passes)"
    report "wipe of 10,000 files of 4 KiB in 100 folders" "veltrim-cli wipe (tree)" "veltrim-cli wipe (tree)" \
        "shred -n 3 -u on every file, rm -r" "wipe -r -f -s -q -Q 3" "srm -r -l (two passes)"
    rm -rf "$plain" "$work/wipe-tree" "$work/victim"
}

for part in "${parts[@]}"; do
    "bench_$part"
done
