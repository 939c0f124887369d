# Sourced by the Wayland test scripts (after x_session.sh, whose fail and
# wait_for it uses): a compositor of Debian's on a private runtime folder.
# The sourcing script keeps the processes it starts in the array pids and
# kills them on exit.

source "$(dirname "${BASH_SOURCE[0]}")/session_bus.sh"

# Exports XDG_RUNTIME_DIR as a new private folder below $1.
wayland_runtime() {
    export XDG_RUNTIME_DIR="$1/wayland-runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

# Waits for the compositor's socket (named $1, or the first wayland-*
# socket where $1 is empty) and exports WAYLAND_DISPLAY.
wait_for_socket() {
    local name=$1 log=$2
    socket_there() {
        local socket
        for socket in "$XDG_RUNTIME_DIR"/${name:-wayland-*}; do
            [ -S "$socket" ] && WAYLAND_DISPLAY=${socket##*/} && return 0
        done
        return 1
    }
    wait_for 600 socket_there || fail "the compositor did not start: $(cat "$log")"
    export WAYLAND_DISPLAY
}

# weston with the given backend (headless-backend.so, or x11-backend.so on
# the X server in DISPLAY) and shell, logging to $3.
start_weston() {
    local backend=$1 shell=$2 log=$3
    shift 3
    weston --backend="$backend" --shell="$shell" --socket=wayland-such --idle-time=0 "$@" >"$log" 2>&1 &
    pids+=($!)
    wait_for_socket wayland-such "$log"
}

# mutter without any screen (a virtual monitor), on a session bus of its
# own on which nothing is started on demand, logging to $1.
start_mutter() {
    local log=$1
    start_session_bus "$log.dbus"
    DBUS_SESSION_BUS_ADDRESS=$session_bus_address mutter --headless --wayland --no-x11 \
        --wayland-display=wayland-such --virtual-monitor 1024x768 >"$log" 2>&1 &
    pids+=($!)
    wait_for_socket wayland-such "$log"
}

# sway (wlroots) without any screen, with an empty configuration, logging
# to $1; it names its socket itself. sway refuses to run as root: there it
# runs as nobody, in a runtime folder of nobody's (root's clients reach it).
start_sway() {
    local log=$1
    local as=()
    : >"$log.config"
    if [ "$(id -u)" -eq 0 ]; then
        chmod o+x "$(dirname "$XDG_RUNTIME_DIR")"
        chown nobody:nogroup "$XDG_RUNTIME_DIR"
        chmod 644 "$log.config"
        as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
    fi
    "${as[@]}" env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway --config "$log.config" >"$log" 2>&1 &
    pids+=($!)
    wait_for_socket "" "$log"
}
