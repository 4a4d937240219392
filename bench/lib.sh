# Shared by the whole-program benchmarks: timing, medians and the common start of every command.

seconds() { # runs a command, prints its wall time in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The median of the times collected for one command, as "t1 t2 t3 ".
median_of() { tr ' ' '\n' <<<"$1" | grep . | median; }

ratio() { echo "$1 / $2" | bc -l; }

# Nothing dirty waiting to be written, the given files in the page cache, a moment of quiet.
settle() {
    sync
    [ $# -eq 0 ] || find "$@" -type f -exec cat {} + >/dev/null
    sleep 1
}
