#!/bin/sh
# Writes the C++ source of the Russian words the password estimate knows: the common passwords first,
# then the stems of a Russian spelling dictionary (Hunspell's .dic: a count, then one word a line with
# its affix flags after a "/"), each word once, of four bytes or more (two Cyrillic letters). They are
# written as the estimate compares them, in code page 1251 and lower case, one byte array of words each
# ended by a zero byte and the whole by an empty word: read in place, without a pointer to relocate
# or a copy to make, a word that code page 1251 cannot spell left out.
# Usage: make-words.sh COMMON-PASSWORDS HUNSPELL-DIC OUT
set -eu
common=$1
dictionary=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{ grep -v '^#' "$common"; tail -n +2 "$dictionary" | cut -d/ -f1; } \
    | LC_ALL=C.UTF-8 awk 'length($0) >= 4 && !seen[$0]++ { gsub(/["\\]/, ""); print }' >"$work/words"
# A word stays when it comes back from code page 1251 as it was.
iconv -c -f UTF-8 -t CP1251 "$work/words" | iconv -f CP1251 -t UTF-8 >"$work/back"
paste -d '\n' "$work/words" "$work/back" | LC_ALL=C awk 'NR % 2 { word = $0; next } $0 == word { print word }' \
    | iconv -f UTF-8 -t CP1251 | LC_ALL=C tr 'A-Z\300-\337\250' 'a-z\340-\377\270' >"$work/cp1251"
{
    echo "// Made by make-words.sh from $(basename "$common") and $(basename "$dictionary"); not to be edited."
    echo '#include "strength/RussianWords.h"'
    echo 'namespace veltrim::strength {'
    echo 'extern const unsigned char kRussianWords[] = {'
    tr '\n' '\000' <"$work/cp1251" | od -An -v -tu1 | sed 's/  */,/g; s/^,//; s/$/,/'
    echo '0};'
    echo '} // namespace veltrim::strength'
} >"$out.tmp"
mv "$out.tmp" "$out"
