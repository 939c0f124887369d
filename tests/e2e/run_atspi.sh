#!/bin/bash
# The window as a screen reader sees it: the program on Xvfb and openbox in a
# session with its own session bus and the AT-SPI bus (at-spi-bus-launcher),
# assistive technology switched on, a recording program registered as the
# default for XML files, a file manager on the bus that records what it is
# asked to show (fake_filemanager.py), and a second program's window to drop
# files into (DROP_WINDOW); atspi_check.py reads the window through AT-SPI
# while xdotool types.
# Usage: run_atspi.sh PROGRAM DROP_WINDOW ARTIFACT_DIR
set -euo pipefail

program=$1
drop_program=$2
artifacts=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$artifacts"
source "$here/../support/x_session.sh"
begin_session
source "$here/../support/session_bus.sh"


# The files: four hold "Nadel", one of them "Nadeln"; one subfolder.
folder="$work/Suche"
mkdir -p "$folder/Unterordner" "$work/home" "$work/config" "$work/data/applications" "$work/bin"
mkdir -m 700 "$work/runtime"
printf '<a>Nadel</a>\n' >"$folder/a.xml"
printf '<a>\n<b>Nadel</b>\n</a>\n' >"$folder/b.xml"
printf 'Nadel\r\n' >"$folder/c.xml"
printf '<a>Nadeln</a>\n' >"$folder/d.xml"
printf '<a>Heu</a>\n' >"$folder/e.xml"

# The default program for XML files and for folders (what the empty row of
# a search without result hands on) writes its arguments, each ended by a
# NUL, to a file that appears whole.
record="$work/record.out"
cat >"$work/bin/recorder" <<EOF_RECORDER
#!/bin/sh
for arg in "\$@"; do printf '%s\0' "\$arg"; done >"$record.part"
mv "$record.part" "$record"
EOF_RECORDER
chmod 755 "$work/bin/recorder"
printf '[Desktop Entry]\nType=Application\nName=Rekorder\nExec=%s %%f\nMimeType=application/xml;inode/directory;\n' \
    "$work/bin/recorder" >"$work/data/applications/recorder.desktop"
printf '[Default Applications]\napplication/xml=recorder.desktop\ninode/directory=recorder.desktop\n' >"$work/config/mimeapps.list"

start_xvfb "$work/xvfb.log"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 600 wm_ready || fail "openbox did not start"

# A session bus of its own, on which nothing is started on demand (the
# program asks for a desktop portal there, and finds none), the
# accessibility bus launched on it, and assistive technology switched on as
# a screen reader does.
start_session_bus "$work/dbus.log"
export DBUS_SESSION_BUS_ADDRESS=$session_bus_address
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress; }
wait_for 600 a11y_bus || fail "at-spi-bus-launcher did not start: $(cat "$work/at-spi.log")"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

shown="$work/shown.out"
exec {fm_fd}< <(exec /usr/bin/python3 "$here/fake_filemanager.py" "$shown" 2>"$work/filemanager.log")
pids+=($!)
read -r -t 60 ready <&"$fm_fd" && [ "$ready" = ready ] || fail "the file manager did not start: $(cat "$work/filemanager.log")"

(cd "$folder" && exec env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" XDG_DATA_DIRS=/usr/share XDG_CONFIG_DIRS="$work/config" \
    QT_QPA_PLATFORM=xcb "$program") >"$work/program.log" 2>&1 &
app=$!
pids+=($app)
window=$(find_window 600)
[ -n "$window" ] || fail "no window: $(cat "$work/program.log")"

# The window files are dropped into, beside the program's at the screen's
# top right.
dropped="$work/dropped.out"
QT_QPA_PLATFORM=xcb "$drop_program" >"$dropped" 2>"$work/drop.log" &
pids+=($!)
drop_window() { xdotool search --onlyvisible --name '^Ablage$' | head -n1; }
wait_for 600 drop_window || fail "no window to drop into: $(cat "$work/drop.log")"
xdotool windowsize --sync "$(drop_window)" 200 120 >/dev/null 2>&1 || true
xdotool windowmove --sync "$(drop_window)" 1060 40 >/dev/null 2>&1 || true

xdotool windowactivate "$window" >/dev/null 2>&1 || true
wait_for 600 has_focus "$window" || fail "the window did not get the focus"

status=0
/usr/bin/python3 "$here/atspi_check.py" "$folder" "$work/bin/recorder" "$record" "$shown" "$dropped" "$artifacts" ||
    status=$?
kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$work/program.log")"
[ "$status" -eq 0 ] || fail "the window as AT-SPI shows it: see above; program log: $(cat "$work/program.log")"
echo "PASS: the window a frame, roles, names, folder levels, row pieces, row and status events, the focus while typing, Enter, the row's menu and what its items do, a drag out, all through AT-SPI"
