# Sourced by the scripts that make what is shipped, with root set to the top of the source: every
# time they write into it is the commit's, SOURCE_DATE_EPOCH (seconds since 1970) for the tools that
# honour it. A caller's own SOURCE_DATE_EPOCH is kept. Outside a git checkout it has to be given;
# without it the result takes the time of its build, and the caller is told that it is not
# reproducible.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    # A source tree without its own .git may lie inside another checkout, whose time is not its own.
    if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$root" && pwd -P)" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
        export SOURCE_DATE_EPOCH
    else
        echo "$(basename "$0"): $root is no git checkout and SOURCE_DATE_EPOCH is not set: what this" \
            "builds takes the time of the build and is not reproducible" >&2
    fi
fi
