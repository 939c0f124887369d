#!/bin/bash
# End to end natively on Wayland: weston from Debian with its X11 backend on
# Xvfb (xdotool types into weston's window, weston hands the keys to its
# client), the kiosk shell showing the window full-screen at the output's
# origin; the real window on the wayland platform (e2e_window, which reports
# what it holds). A search text is typed, the names and status texts are
# checked, a double-click in program-choice mode opens our own program
# choice (a session without a bus: no portal), and a row's menu opened with
# Shift+F10 copies its file, read back with wl-paste.
# Usage: run_e2e_wayland.sh E2E_WINDOW ARTIFACT_DIR
set -euo pipefail

window_program=$1
artifacts=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$artifacts"
source "$here/../support/x_session.sh"
begin_session

source "$here/../support/wayland_session.sh"

folder="$work/Suche"
mkdir -p "$folder" "$work/home" "$work/config" "$work/data/applications" "$work/bin"
printf '<a>\n<b>Nadel im Heuhaufen</b>\n</a>\n' >"$folder/eins.xml"
printf '<a>nur Heu</a>\n' >"$folder/zwei.xml"
printf 'Nadel\r\n' >"$folder/DREI.XML"
# A program registered for XML files, for the program choice to offer.
printf '#!/bin/sh\n' >"$work/bin/betrachter"
chmod 755 "$work/bin/betrachter"
printf '[Desktop Entry]\nType=Application\nName=Betrachter\nExec=%s %%f\nMimeType=application/xml;\n' \
    "$work/bin/betrachter" >"$work/data/applications/betrachter.desktop"

start_xvfb "$work/xvfb.log"
wayland_runtime "$work"
start_weston x11-backend.so kiosk-shell.so "$work/weston.log" --use-pixman --width=1024 --height=768
output=""
weston_window() { output=$(xdotool search --class 'Weston Compositor' | head -n1) && [ -n "$output" ]; }
wait_for 600 weston_window || fail "no weston window on the X server: $(cat "$work/weston.log")"
xdotool windowfocus --sync "$output"

(cd "$folder" && exec env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" XDG_DATA_DIRS=/usr/share QT_QPA_PLATFORM=wayland "$window_program") \
    >"$work/window.log" 2>"$work/window.err" &
app=$!
pids+=($app)

# The block a report starts with the given line, the last one of its kind.
last_report() {
    awk -v kind="$1" '$0 == kind { block = ""; inside = 1 } inside { block = block $0 "\n" }
        $0 == "end" && inside { last = block; inside = 0 } END { printf "%s", last }' "$work/window.log"
}
wait_for 600 grep -qx end "$work/window.log" || fail "the window reports nothing: $(cat "$work/window.err")"
grep -q 'platform plugin' "$work/window.err" && fail "not on Wayland: $(cat "$work/window.err")"

# The keys reach the window once weston has given it the keyboard: the
# folder list has the focus then, and Tab twice reaches the search field.
last_line() { grep "^$1: " "$work/window.log" | tail -n 1; }
folders_focused() { [ "$(last_line focus)" = "focus: DirectoryListBox1" ]; }
wait_for 600 folders_focused || fail "the window did not get the keyboard: $(last_line focus)"
xdotool key --clearmodifiers Tab Tab
xdotool type --delay 80 'Nadel'
done_with_text() {
    last_report search | grep -qxF 'text: Nadel' && last_report search | grep -qxF 'panel1: Suche abgeschlossen'
}
wait_for 600 done_with_text || fail "the search did not end with the typed text: $(last_report search; cat "$work/window.err")"
found=$(last_report search)
echo "$found"
rows=$(echo "$found" | sed -n 's/^row: //p' | sort | tr '\n' ' ')
[ "$rows" = "DREI.XML eins.xml " ] || fail "listed: $rows"
echo "$found" | grep -qxF 'panel2: 2 Elemente gefunden' || fail "the count: $found"
echo "$found" | grep -qxF "folder: $folder" || fail "the folder: $found"
import -window root "$artifacts/wayland.png"

# Program-choice mode (the checked radio button is the Tab stop after the
# grid; an arrow key checks the other), then a double-click on the first row.
xdotool key --clearmodifiers Tab Tab Tab Down
read -r x y <<<"$(echo "$found" | sed -n 's/^row1 at: //p')"
xdotool mousemove --window "$output" "$x" "$y" click --repeat 2 --delay 80 1
chooser_up() { [ "$(last_line dialog)" = "dialog: Öffnen mit" ]; }
wait_for 600 chooser_up || fail "no program choice after the double-click: $(tail -n 5 "$work/window.log")"
import -window root "$artifacts/wayland-choice.png"
xdotool key --clearmodifiers Escape
chooser_gone() { [ "$(last_line dialog)" = "dialog: " ]; }
wait_for 600 chooser_gone || fail "the program choice did not close: $(tail -n 3 "$work/window.log")"

# The row's own menu by the keyboard alone, once a click on the first row
# gave the window and the grid the focus back from the program choice:
# Shift+F10, then the letter of "Pfad kopieren"; what it copied is read back
# from the compositor's clipboard by another client.
# The keys are held until the menu shows: the compositor grants a popup
# only for the latest input event, and xdotool lets go of them at once.
xdotool mousemove --window "$output" "$x" "$y" click 1
grid_focused() { [ "$(last_line focus)" = "focus: StringGrid1" ]; }
wait_for 600 grid_focused || fail "the click gave the grid no focus: $(tail -n 3 "$work/window.log")"
xdotool keydown --clearmodifiers shift+F10
menu_up() { [ "$(last_line menu)" = "menu: Öffnen|Öffnen mit …|Im Ordner anzeigen|Pfad kopieren" ]; }
wait_for 600 menu_up || fail "Shift+F10 opened no menu: $(tail -n 3 "$work/window.log")"
xdotool keyup shift+F10
import -window root "$artifacts/wayland-menu.png"
xdotool key --clearmodifiers k
row1=$(echo "$found" | sed -n 's/^row: //p' | head -n1)
copied=""
clipboard_holds_it() {
    copied=$(timeout 5 wl-paste --no-newline --type text/uri-list 2>/dev/null) &&
        [ "$copied" = "file://$folder/$row1"$'\r' ]
}
wait_for 600 clipboard_holds_it || fail "the clipboard holds '$copied', not the file of '$row1'"
kill -0 "$app" 2>/dev/null || fail "the window ended: $(cat "$work/window.err")"
echo "PASS: on Wayland (weston), typed text searched, names and status shown, a double-click opened the program choice, a row's menu by Shift+F10 copied its file to the clipboard; screenshots in $artifacts/wayland*.png"
