# Sourced by the end-to-end scripts: a private X server and the waits on it.
# The sourcing script calls begin_session first, and keeps the processes it
# starts in the array pids.

# Makes $work, a temporary folder, and the array pids. On exit the processes
# in pids are killed, newest first, the function end_session_hook runs where
# the script or another sourced file defines one, and $work is removed.
begin_session() {
    work=$(mktemp -d)
    pids=()
    trap end_session EXIT
}

end_session() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    if declare -F end_session_hook >/dev/null; then end_session_hook; fi
    rm -rf "$work"
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits up to $1 tenths of a second for the command that follows.
wait_for() {
    local tries=$1 i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Starts Xvfb on a free display (it reports the number it took) with the
# options given, logging to $1, and exports DISPLAY.
start_xvfb() {
    local log=$1 fd display
    shift
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" "$@" -screen 0 1280x800x24 -nolisten tcp >"$log" 2>&1 &
    pids+=($!)
    read -r -t 60 display <&"$fd" || fail "Xvfb did not start: $(cat "$log")"
    export DISPLAY=":$display"
}

# The id of the visible window titled Suchprogramm, waiting up to $1 tenths
# of a second for it; empty when none came.
find_window() {
    local window="" i
    for ((i = 0; i < $1; i++)); do
        window=$(xdotool search --onlyvisible --name '^Suchprogramm$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    echo "$window"
}

# Whether the X input focus is on window $1: the keys typed from then on
# reach it, after the focus change.
has_focus() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

# The picture window $1 shows, as a checksum of its pixels.
picture() {
    import -window "$1" rgb:- 2>/dev/null | md5sum
}

# Waits up to $2 looks (about a tenth of a second apart) until window $1
# shows the same picture three looks in a row, one other than $3 where that
# is given (a picture taken before input was sent to it): the window painted
# once it has come up, or the input handled and painted.
wait_for_still_picture() {
    local window=$1 looks=$2 before=${3:-} now last="" same=0 i
    for ((i = 0; i < looks; i++)); do
        now=$(picture "$window")
        if [ "$now" != "$before" ] && [ "$now" = "$last" ]; then
            same=$((same + 1))
            [ "$same" -ge 2 ] && return 0
        else
            same=0
        fi
        last=$now
        sleep 0.1
    done
    return 1
}
