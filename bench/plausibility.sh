#!/usr/bin/env bash
# How often the judgement of decrypted files errs, on a corpus made from what a Debian machine holds:
# texts (in several encodings, made with iconv, and cut short), compressed man pages, PDFs, icons and
# images, archives, executables, packages, small system files, zeros and random bytes. Each file is
# judged as the right password decrypts it (itself: judged random is an error, the encrypted copy
# would be kept for nothing; for random bytes it is expected) and as wrong passwords decrypt it
# (judged plausible is the error that would destroy the only encrypted copy). Then a few files go the
# whole way through veltrim-cli with a wrong password.
# Usage: bench/plausibility.sh [BUILD-DIR (default build/normal)] [FILES-PER-KIND (default 300)]
#                              [WRONG-PASSWORDS-PER-FILE (default 20)]
set -euo pipefail

build=${1:-$(dirname "$0")/../build/normal}
per=${2:-300}
trials=${3:-20}
for program in bench_plausibility convert_image veltrim-cli; do
    [ -x "$build/bin/$program" ] || { echo "needs $build/bin/$program (cmake --build $build --target $program)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrim-plausibility.XXXXXX")
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
sources=$work/sources
mkdir -p "$corpus" "$sources"

# The same choice of at most N lines of stdin on every run.
pick() { sort -u | shuf -n "$1" --random-source=<(yes); }

# Copies the files named on stdin (at most FILES-PER-KIND of them, or $2) into the corpus as KIND.
take() {
    local kind=$1 count=${2:-$per} i=0 file
    mkdir -p "$corpus/$kind"
    while IFS= read -r file; do
        [ -f "$file" ] && [ -r "$file" ] && [ -s "$file" ] || continue
        cp "$file" "$corpus/$kind/$((i++))-$(basename "$file")" 2>/dev/null || true
    done < <(pick "$count")
}

# Files under the system's folders, never the user's home.
system_files() { find /usr /etc /var/cache/apt/archives /opt -xdev -type f -readable "$@" 2>/dev/null || true; }

echo "building the corpus in $work"

# Texts. English from the packages' documentation; Russian from the Russian manual pages and this
# project's own documents; then the same texts in other encodings and cut short.
system_files -path '/usr/share/doc/*' \( -name copyright -o -name 'README*' -o -name '*.txt' -o -name '*.md' \) \
    ! -name '*.gz' | take text-english
mkdir -p "$sources/ru"
i=0
while IFS= read -r page; do
    zcat "$page" >"$sources/ru/$i.man" 2>/dev/null || true
    i=$((i + 1))
done < <(system_files -path '/usr/share/man/ru/*' -name '*.gz' | pick "$per")
for document in "$(dirname "$0")"/../README.md "$(dirname "$0")"/../dist/*.[0-9]; do
    [ -f "$document" ] && cp "$document" "$sources/ru/$((i++))-$(basename "$document")"
done
find "$sources/ru" -type f | take text-russian-utf8
for encoding in CP1251 KOI8-R CP866 UTF-16LE UTF-16BE UTF-16; do
    kind=text-russian-$(tr 'A-Z' 'a-z' <<<"$encoding")
    mkdir -p "$corpus/$kind"
    for file in "$sources/ru"/*; do
        iconv -c -f UTF-8 -t "$encoding" "$file" >"$corpus/$kind/$(basename "$file")" 2>/dev/null || true
    done
done
mkdir -p "$corpus/text-english-utf16"
for file in "$corpus/text-english"/*; do
    iconv -c -f UTF-8 -t UTF-16 "$file" >"$corpus/text-english-utf16/$(basename "$file")" 2>/dev/null || true
done
mkdir -p "$corpus/short-text"
for kind in text-english text-russian-utf8 text-russian-cp1251 text-russian-utf-16le; do
    n=0
    for file in "$corpus/$kind"/*; do
        for size in 8 9 12 16 20 24 31 32 40 48 64 100 200; do
            head -c "$size" "$file" >"$corpus/short-text/$kind-$size-$(basename "$file")"
        done
        [ $((++n)) -lt 30 ] || break
    done
done

# Compressed manual pages and documentation, PDFs (those of the documentation, and icons drawn as PDF).
system_files -path '/usr/share/man/*' -name '*.gz' | take man-gzip
system_files -path '/usr/share/doc/*' -name '*.gz' | take doc-gzip
system_files -name '*.pdf' | take pdf
mkdir -p "$corpus/pdf"
n=0
while IFS= read -r svg; do
    rsvg-convert -f pdf -o "$corpus/pdf/icon-$((n++)).pdf" "$svg" 2>/dev/null || true
done < <(system_files -path '/usr/share/icons/*' -name '*.svg' | pick 100)

# Images: PNG and SVG icons, JPEG made from them, and what else the system holds.
system_files -name '*.png' | take png
system_files -name '*.svg' | take svg
mkdir -p "$corpus/jpeg"
n=0
while IFS= read -r image; do
    "$build/bin/convert_image" "$image" "$corpus/jpeg/$((n++)).jpg" 85 2>/dev/null || true
done < <(system_files -name '*.png' -size +4k | pick "$per")
system_files \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.gif' -o -iname '*.webp' -o -iname '*.bmp' \
    -o -iname '*.ico' -o -iname '*.tif' -o -iname '*.tiff' \) | take other-images

# Sound and video, where the system has any.
system_files \( -iname '*.wav' -o -iname '*.ogg' -o -iname '*.oga' -o -iname '*.mp3' -o -iname '*.flac' \
    -o -iname '*.mp4' -o -iname '*.webm' -o -iname '*.mkv' -o -iname '*.avi' \) | take media

# Archives of documentation folders in every compressor the system has.
mkdir -p "$corpus/archives"
n=0
while IFS= read -r folder; do
    name=$corpus/archives/$((n++))-$(basename "$folder")
    tar -C "$(dirname "$folder")" -cf "$name.tar" "$(basename "$folder")" 2>/dev/null || continue
    for compress in "gzip -9" "xz" "bzip2" "zstd -q" "lz4 -q" "lzip" "lzop"; do
        command -v "${compress%% *}" >/dev/null || continue
        $compress -c "$name.tar" >"$name.tar.${compress%% *}" 2>/dev/null || true
    done
    (cd "$(dirname "$folder")" && zip -qr "$name.zip" "$(basename "$folder")") 2>/dev/null || true
done < <(find /usr/share/doc -mindepth 1 -maxdepth 1 -type d | pick $((per / 8 + 1)))
system_files \( -name '*.deb' -o -name '*.jar' -o -name '*.zip' -o -name '*.whl' -o -name '*.xz' \
    -o -name '*.bz2' -o -name '*.zst' -o -name '*.odt' -o -name '*.docx' \) | take packages

# Encrypted files of other programs: gpg with a passphrase and to public keys, in a keyring of its own.
if command -v gpg >/dev/null; then
    export GNUPGHOME=$work/gnupg
    mkdir -m 700 "$GNUPGHOME"
    mkdir -p "$corpus/gpg"
    gpg -q --batch --passphrase '' --quick-gen-key ecc@example.invalid default default never 2>/dev/null || true
    gpg -q --batch --passphrase '' --quick-gen-key rsa@example.invalid rsa2048 cert,sign,encr never 2>/dev/null || true
    n=0
    while IFS= read -r file; do
        gpg -q --batch --pinentry-mode loopback --passphrase secret -c -o "$corpus/gpg/$((n++)).gpg" "$file" || true
        gpg -q --batch --trust-model always -r ecc@example.invalid -e -o "$corpus/gpg/$((n++)).gpg" "$file" || true
        gpg -q --batch --trust-model always -r rsa@example.invalid -e -o "$corpus/gpg/$((n++)).gpg" "$file" || true
    done < <(find "$corpus/text-english" "$corpus/png" -type f | pick 60)
fi

# Executables and libraries, for Linux and for Windows; databases and other binary data files.
system_files -path '/usr/bin/*' | take executables
system_files -path '/usr/lib/*' -name '*.so*' | take libraries
system_files \( -iname '*.dll' -o -iname '*.exe' \) | take windows-executables
system_files \( -path '/usr/share/zoneinfo/*' -o -path '/usr/lib/locale/*' -o -name '*.cache' -o -name '*.pyc' \
    -o -name '*.mo' -o -name '*.ttf' -o -name '*.otf' -o -name '*.pcf.gz' -o -name '*.db' \) | take binary-data
if command -v sqlite3 >/dev/null; then
    sqlite3 "$corpus/binary-data/made.sqlite" \
        "create table t(a, b); insert into t values (1, 'первая строка'), (2, randomblob(3000));"
fi

# Short files of every kind: the system's small files, and the starts of executables.
system_files -size -1024c | take short-files
mkdir -p "$corpus/short-binary"
for file in "$corpus/executables"/*; do
    for size in 8 16 24 32 64 128 256; do
        head -c "$size" "$file" >"$corpus/short-binary/$size-$(basename "$file")"
    done
done

# Zeros and repeated bytes, alone and around text: their blocks repeat, in the file and in its wrong
# decryption alike.
mkdir -p "$corpus/zeros"
for size in 8 16 64 4096 65536 1048576; do
    head -c "$size" /dev/zero >"$corpus/zeros/zero-$size"
    head -c "$size" /dev/zero | tr '\0' 'a' >"$corpus/zeros/letter-$size"
    { head -c 100 "$(find "$corpus/text-english" -type f | head -1)"; head -c "$size" /dev/zero; } \
        >"$corpus/zeros/text-then-zero-$size"
done

# Random bytes of many sizes, some after zeros: as files they are meant to be judged random.
mkdir -p "$corpus/random"
for size in 8 9 15 16 17 24 31 32 40 48 64 100 128 256 512 1000 4096 65536 100000 1048576; do
    for n in 1 2 3 4 5; do
        head -c "$size" /dev/urandom >"$corpus/random/$size-$n"
    done
done
for size in 8 64 4096; do
    { head -c "$size" /dev/zero; head -c 1000 /dev/urandom; } >"$corpus/random/zero-then-random-$size"
done

echo "judging $(find "$corpus" -type f | wc -l) files, each also under $trials wrong passwords"
"$build/bin/bench_plausibility" --trials "$trials" "$corpus"

# The whole way: encrypted and decrypted with a wrong password by veltrim-cli, then judged as files.
echo
whole=$work/whole
mkdir -p "$whole"
n=0
while IFS= read -r file; do
    cp "$file" "$whole/$((n++))-$(basename "$file")"
done < <(find "$corpus" -type f -size +7c | pick 60)
printf 'right\n' | "$build/bin/veltrim-cli" encrypt --password-fd 0 "$whole" >/dev/null
find "$whole" -type f ! -name '*.ciphered' -delete
printf 'wrong\n' | "$build/bin/veltrim-cli" decrypt --password-fd 0 "$whole" >/dev/null
find "$whole" -type f ! -name '*.ciphered' -print0 | xargs -0 "$build/bin/bench_plausibility" --judge >"$work/judged"
echo "veltrim-cli, wrong password: $(grep -vc '^random' "$work/judged" || true) of $(wc -l <"$work/judged") decrypted files judged plausible"
