#!/bin/sh
# Writes the C++ source of the Russian words the password estimate knows: the common passwords first,
# then the stems of a Russian spelling dictionary (Hunspell's .dic: a count, then one word a line with
# its affix flags after a "/"), each word once, of four bytes or more (two Cyrillic letters).
# Usage: make-words.sh COMMON-PASSWORDS HUNSPELL-DIC OUT
set -eu
common=$1
dictionary=$2
out=$3
{
    echo "// Made by make-words.sh from $(basename "$common") and $(basename "$dictionary"); not to be edited."
    echo '#include "strength/RussianWords.h"'
    echo 'namespace veltrim::strength {'
    echo 'extern const char* const kRussianWords[] = {'
    { grep -v '^#' "$common"; tail -n +2 "$dictionary" | cut -d/ -f1; } \
        | LC_ALL=C.UTF-8 awk 'length($0) >= 4 && !seen[$0]++ { gsub(/["\\]/, ""); printf "    \"%s\",\n", $0 }'
    echo '    nullptr,'
    echo '};'
    echo '} // namespace veltrim::strength'
} >"$out.tmp"
mv "$out.tmp" "$out"
