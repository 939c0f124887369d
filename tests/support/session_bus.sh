# Sourced by the test scripts (after x_session.sh, whose $work, pids and
# fail it uses): a session bus of the test's own. Its configuration names
# only the service folders the test gives, never the system's: on a desktop
# the system's would start the real desktop portal and its back ends on
# the test's bus (the C++ tests' PrivateBus does the same).

# Starts the bus daemon, listening in $work, with the service folders given
# after the log file $1 (none: nothing is started on demand), and sets
# session_bus_address to its address.
start_session_bus() {
    local log=$1 config fd dir
    shift
    config=$(mktemp "$work/session-bus-XXXXXX.conf")
    {
        echo '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"'
        echo ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
        echo '<busconfig>'
        echo '  <type>session</type>'
        echo "  <listen>unix:dir=$work</listen>"
        echo '  <auth>EXTERNAL</auth>'
        for dir in "$@"; do echo "  <servicedir>$dir</servicedir>"; done
        echo '  <policy context="default">'
        echo '    <allow send_destination="*" eavesdrop="true"/>'
        echo '    <allow eavesdrop="true"/>'
        echo '    <allow own="*"/>'
        echo '  </policy>'
        echo '</busconfig>'
    } >"$config"
    exec {fd}<> <(:)
    dbus-daemon --config-file="$config" --nofork --nopidfile --print-address="$fd" >"$log" 2>&1 &
    pids+=($!)
    read -r -t 60 session_bus_address <&"$fd" || fail "no session bus: $(cat "$log")"
}
