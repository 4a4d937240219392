# Helpers for end-to-end tests in a headless Wayland session: sway with no outputs but a virtual one
# and no input devices, windows found in its tree, keys sent through a virtual keyboard (wtype) and
# screenshots taken with grim. They stand in for lib.sh's X11 helpers of the same names, which
# begin_e2e replaces with these when E2E_SESSION=wayland.

start_wayland_session() {
    unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
    export QT_QPA_PLATFORM=wayland
    # EGL loads a driver for the windows and unloads it before the leak check, leaving stacks of
    # what it kept that the sanitizer's fast unwinder cannot follow; the full walk reaches the frames
    # that tests/lsan.supp names.
    [ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    start_compositor
    # The compositor's events from now to the end, which the waits read on from where they started,
    # so that nothing is missed between a look at the compositor's state and the next event.
    # Subscribing to ticks brings one at once: the subscription is in place once it is there.
    : >"$work/events"
    swaymsg -m -t subscribe '["window", "input", "tick"]' >>"$work/events" &
    grep -qF -m1 '"first": true' < <(events_since 0) || { echo "FAIL: sway ended: $(cat "$work/sway.log")"; exit 1; }
    hold_a_keyboard
}

# The compositor's events from byte $1 on, as they come, until the compositor ends; read through a
# process substitution, which the tail replaces.
events_since() { exec tail -f --pid="$compositor" -c +$(($1 + 1)) "$work/events"; }

# sway refuses to run as root, so under root (CI) it runs as nobody, with a folder of its own that
# nobody may write; the clients, root or not, reach it by the absolute paths of its two sockets.
start_compositor() {
    local home="$work/compositor" as_compositor=()
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    # The configuration's exec runs once the compositor is up, and tells where its sockets are.
    mkfifo "$home/ready"
    cat >"$home/ready.sh" <<EOF
#!/bin/sh
printf '%s/%s %s\n' "\$XDG_RUNTIME_DIR" "\$WAYLAND_DISPLAY" "\$SWAYSOCK" >"$home/ready"
EOF
    chmod 755 "$home/ready.sh"
    cat >"$home/config" <<EOF
xwayland disable
output HEADLESS-1 resolution 1024x768
# Dialogs float where the compositor puts them, as on the desktops of GNOME and Plasma.
for_window [app_id=".*"] floating enable
exec $home/ready.sh
EOF
    if [ "$(id -u)" -eq 0 ]; then
        chmod o+x "$work"
        chown -R nobody:nogroup "$home"
        as_compositor=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    env -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home/runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_compositor[@]}" \
        sway -c "$home/config" >"$work/sway.log" 2>&1 &
    compositor=$!
    # Whichever comes first: the line from the configuration's exec, or the compositor's end.
    (read -r line <"$home/ready" && printf '%s\n' "$line" >"$home/sockets") &
    local reader=$!
    wait -n "$compositor" "$reader" || true
    if [ ! -s "$home/sockets" ]; then
        kill "$reader" 2>/dev/null || true
        echo "FAIL: sway did not start: $(cat "$work/sway.log")"
        exit 1
    fi
    read -r WAYLAND_DISPLAY SWAYSOCK <"$home/sockets"
    export WAYLAND_DISPLAY SWAYSOCK
}

# With no input device the seat has no keyboard: each wtype would bring one and take it away again
# when it ends, and the program, which binds the seat's keyboard only when one appears, would miss the
# first keys of every batch and all of a later one. A virtual keyboard that stays for the whole
# session keeps the seat's keyboard bound; the program starts only once it is there.
hold_a_keyboard() {
    wtype -s 1000000 -s 1000000 -s 1000000 -s 1000000 &
    wait_until seat_has_a_keyboard >/dev/null
}

seat_has_a_keyboard() { swaymsg -t get_inputs | jq -e 'any(.[]; .type == "keyboard")' >/dev/null; }

# Prints the id of a container whose title is exactly $1, that is not $2 and that has the focus.
focused_window() {
    swaymsg -t get_tree | jq -e -r --arg title "$1" --arg other "${2:-}" \
        'first(.. | objects | select(.pid? != null and .name == $title and .focused
                                     and (.id | tostring) != $other)) | .id'
}

# Runs the command "$@" until it succeeds, again after each event of the compositor; prints what it
# printed then. Fails when the compositor ends, or when a minute passes with no event at all and
# the command still fails.
wait_until() {
    local offset events source status=1
    offset=$(stat -c %s "$work/events")
    "$@" && return 0
    exec {events}< <(events_since "$offset")
    source=$!
    while read -r -t 60 -u "$events" _; do
        if "$@"; then
            status=0
            break
        fi
    done
    kill "$source" 2>/dev/null || true
    exec {events}<&-
    [ "$status" -eq 0 ] || "$@"
}

# Waits for a focused window whose title is exactly $1 and that is not $2; prints its id.
wait_window() { wait_until focused_window "$@"; }

# wtype gives its virtual keyboard a layout that has every letter it is to type.
use_keyboard_layout() { :; }

type_into() {
    swaymsg -q "[con_id=$1] focus"
    wtype -- "$2"
}

press_key() {
    swaymsg -q "[con_id=$1] focus"
    wtype -k "$2"
}

# The application id the window announces, by which the desktop finds its entry and icon.
window_application_id() {
    swaymsg -t get_tree | jq -r --argjson id "$1" 'first(.. | objects | select(.id? == $id)) | .app_id'
}

shot() { [ -z "${shots:-}" ] || grim "$shots/$1.png"; }
