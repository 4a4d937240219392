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

# The folders a benchmark runs in: those of $PLACES, or else a folder NAME of the build tree and
# /dev/shm where it is writable. Sets `places`.
choose_places() {
    if [ -n "${PLACES:-}" ]; then
        read -r -a places <<<"$PLACES"
    else
        places=("$here/../build/$1")
        [ -w /dev/shm ] && places+=(/dev/shm)
    fi
}

# run NAME MASTER COMMAND...: a fresh copy of MASTER as $work/tree, then the command timed; the times
# gather in the caller's `declare -A times`, one string of them for each name (see median_of).
run() {
    local name=$1 master=$2
    shift 2
    rm -rf "$work/tree" "$work/copy"
    cp -r "$master" "$work/tree"
    settle "$work/tree"
    times[$name]+="$(seconds "$@") "
}
