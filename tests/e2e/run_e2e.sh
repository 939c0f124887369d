#!/bin/bash
# End to end on a real X server: start the program in a folder of XML files
# under Xvfb and openbox, type a search text, keep a screenshot (one with a
# row's menu open), copy a row's file and read the clipboard back, close the
# window like a user, and require a clean exit. The session is a plain X
# session without a session bus (as under ssh -X): the program must not
# start one, write to its home folder, or leave any process behind.
# Usage: run_e2e.sh PROGRAM ARTIFACT_DIR
set -euo pipefail

program=$1
artifacts=$2
mkdir -p "$artifacts"
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
begin_session
# The program and everything it starts carry a mark in their environment,
# so that what outlives it is found among all the machine's processes.
mark="suchprogramm-e2e-$$-$RANDOM"
marked() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        if grep -qxzF "SUCH_E2E_MARK=$mark" "$environ" 2>/dev/null; then
            pid=${environ#/proc/}
            pid=${pid%/environ}
            echo "$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
        fi
    done
}
end_session_hook() {
    for p in $(marked | cut -d' ' -f1); do kill "$p" 2>/dev/null || true; done
}

mkdir "$work/folder" "$work/home"
mkdir -m 700 "$work/runtime"
printf '<a>\n<b>Nadel im Heuhaufen</b>\n</a>\n' > "$work/folder/eins.xml"
printf '<a>nur Heu</a>\n' > "$work/folder/zwei.xml"
printf 'Nadel\r\n' > "$work/folder/DREI.XML"

start_xvfb "$work/xvfb.log"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 600 wm_ready || fail "openbox did not start"

(cd "$work/folder" && exec env -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    SUCH_E2E_MARK="$mark" QT_QPA_PLATFORM=xcb "$program") >"$work/program.log" 2>&1 &
app=$!
pids+=($app)

window=$(find_window 600)
[ -n "$window" ] || fail "no window: $(cat "$work/program.log" "$work/openbox.log"; xwininfo -root -tree | grep -i such; pgrep -a openbox)"
xdotool windowactivate "$window" >/dev/null 2>&1 || true
wait_for 600 has_focus "$window" || fail "the window did not get the focus"

# What the window manager decided about the frame: maximizing must work;
# whether dragging the border resizes is the window manager's choice.
# openbox allows maximizing only together with resizing, so the program
# withdraws its request for a fixed border (the Motif hints' functions go
# back to "all") and openbox allows maximizing again.
hints() { xprop -id "$window" _MOTIF_WM_HINTS; }
actions() { xprop -id "$window" _NET_WM_ALLOWED_ACTIONS; }
settled() { hints | grep -q '= 0x3, 0x1, 0x1,' && actions | grep -q _NET_WM_ACTION_MAXIMIZE_HORZ; }
wait_for 600 settled || fail "the window cannot be maximized: $(hints; actions)"
echo "allowed actions: $(actions)"

# Where the window manager lets the border be dragged, the window still
# does not shrink below its layout: the controls would overlap. A move
# requested after the resize shows that the window manager has dealt with
# both.
geometry() { xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, w, h }'; }
read -r left width height <<EOF_SIZE
$(geometry)
EOF_SIZE
xdotool windowsize "$window" 200 150 windowmove "$window" $((left + 16)) 0 >/dev/null 2>&1
moved() { [ "$(geometry | cut -d' ' -f1)" != "$left" ]; }
wait_for 600 moved || fail "the window manager did not move the window"
read -r left shrunk_width shrunk_height <<EOF_SIZE
$(geometry)
EOF_SIZE
[ "$shrunk_width" -ge "$width" ] && [ "$shrunk_height" -ge "$height" ] ||
    fail "the window shrank from ${width}x$height to ${shrunk_width}x$shrunk_height"

# The program's own icon on the window: 32 x 32.
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 window icon"

# The folder list has the focus: Tab twice reaches the search field. The
# screenshots wait until the window shows the typed text's result.
before=$(picture "$window")
xdotool key --clearmodifiers Tab Tab
xdotool type --delay 40 'Nadel'
wait_for_still_picture "$window" 600 "$before" || fail "the window did not change after typing"
import -window root "$artifacts/e2e.png"
# Tab twice more reaches the grid, whose first row's menu the menu key opens:
# the window with it, as the AppStream metadata shows it (res/screenshot.png
# is a copy).
xdotool key --clearmodifiers Tab Tab Menu
sleep 0.7
# Cut out of the screen: the menu is a window of its own above the window.
read -r left top width height < <(xwininfo -id "$window" |
    awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
         END { print x, y, w, h }')
import -window root -crop "${width}x$height+$left+$top" +repage "$artifacts/window.png"
xdotool key --clearmodifiers Escape
sleep 0.3

# Ctrl+C: the row's file on the clipboard, as text and as its URL, read back
# from the X server's clipboard while the program serves it.
xdotool key --clearmodifiers ctrl+c
copied=""
clipboard_holds_a_file() { copied=$(xclip -o -selection clipboard -t text/uri-list) && [ -n "$copied" ]; }
wait_for 50 clipboard_holds_a_file || fail "nothing on the clipboard after Ctrl+C"
text=$(xclip -o -selection clipboard -t UTF8_STRING)
case "$text" in "$work/folder/eins.xml" | "$work/folder/DREI.XML") ;; *) fail "the clipboard's text: '$text'" ;; esac
[ "$copied" = "file://$text"$'\r' ] || fail "the clipboard's URL list: '$copied'"

xdotool key --clearmodifiers alt+F4
wait_for 600 eval '! kill -0 $app 2>/dev/null' || fail "the program did not end after closing its window"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/program.log")"

left=$(marked)
[ -z "$left" ] || fail "processes the program started are still running: $left"
written=$(find "$work/home" "$work/runtime" -mindepth 1)
[ -z "$written" ] || fail "the program wrote to its home or runtime folder: $written"
echo "PASS: window shown, text typed, a row's menu opened, its file copied, closed cleanly, no bus started, nothing written or left running; screenshots in $artifacts/e2e.png and window.png"
