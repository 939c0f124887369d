#!/bin/bash
# End to end under wine on a real X server: the Windows build's window (the
# e2e_window program: the window as Suchprogramm.exe shows it, reporting its
# state on standard output) starts in a folder of XML files under Xvfb with
# a German keyboard, a search text with an umlaut is typed with xdotool, the
# listed names, the status texts and the drive list are checked, a
# screenshot is kept, and the window is closed like a user would. Then the
# native frame's test (tst_WindowFrame) runs on the same display. Last, in a
# folder of names no code page holds (and the name the ANSI calls made of
# one beside it), every name is listed once and a double-click on each hands
# that very file to the shell, the row's menu by keyboard has the shell show
# it in its folder, Ctrl+C puts it on the clipboard as a file drop list,
# and a drag drops it into a second program's window; then the folder list
# is walked down, level by level, to a folder more than 300 characters deep,
# whose file is found and opened too. Wine runs in the German locale the test set-up makes
# (LOCPATH, LANG), so its ANSI code page is windows-1252.
# Usage: run_e2e_wine.sh E2E_WINDOW.exe TST_WINDOWFRAME.exe DROP_WINDOW.exe ARTIFACT_DIR
set -euo pipefail

window_program=$(realpath "$1")
frame_test=$(realpath "$2")
drop_program=$(realpath "$3")
artifacts=$4
mkdir -p "$artifacts"
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
begin_session

source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"

# The fixtures: file contents in the ANSI code page (1252), as Windows
# programs write them, and one in UTF-8, whose characters are found too.
mkdir "$work/folder"
printf '<a>\n<b>N\xe4del im Heuhaufen</b>\n</a>\n' >"$work/folder/eins.xml"
printf '<a>nur Heu</a>\n' >"$work/folder/zwei.xml"
printf 'N\xe4del\r\n' >"$work/folder/Grüße.XML"
printf '<a>N\xc3\xa4del als UTF-8</a>\n' >"$work/folder/utf8.xml"
printf 'N\xe4del, aber kein XML\n' >"$work/folder/anders.txt"

# -noreset: the keyboard layout set below stays when wine's last connection
# closes.
start_xvfb "$work/xvfb.log" -noreset
setxkbmap -layout de || fail "no German keyboard layout"

start_wine_prefix "$work"

(cd "$work/folder" && exec wine "$window_program") >"$work/window.log" 2>"$work/window.err" &
app=$!
pids+=($app)

window=$(find_window 600)
[ -n "$window" ] || fail "no window: $(cat "$work/window.err")"
wait_for 600 grep -qx end "$work/window.log" || fail "the window reports nothing: $(cat "$work/window.err")"

start=$(last_report "$work/window.log" start)
echo "$start"
expect_line "$start" "code page: 1252"
expect_line "$start" "title: Suchprogramm"
expect_line "$start" "icon: 32x32"
expect_line "$start" "header: Dateiname"
expect_line "$start" "panel1: Bereit"
expect_line "$start" "text: "
# Wine's drives: c: (its prefix) and z: (the Linux root), the folder's on z:.
expect_line "$start" "drive: c:"
grep -qx 'drive: z:.*' <<<"$start" || fail "no drive z: listed"
grep -qx 'current drive: z:.*' <<<"$start" || fail "the folder's drive z: is not selected"
folder_windows="Z:$(tr / '\\' <<<"$work/folder")"
expect_line "$start" "folder: $folder_windows"
expect_line "$start" "prefix: $folder_windows\\"

# The folder list has the focus: Tab twice reaches the search field. Without
# a window manager the keys go to the window wine has focused, once it has.
wait_for 600 last_focus_is "$work/window.log" DirectoryListBox1 || fail "the folder list did not get the focus"
xdotool key --clearmodifiers Tab Tab
xdotool type --delay 80 'Nädel'

done_with_text() {
    last_report "$work/window.log" search | grep -qxF 'text: Nädel' &&
        last_report "$work/window.log" search | grep -qxF 'panel1: Suche abgeschlossen'
}
wait_for 600 done_with_text || fail "the search did not end with the typed text: $(last_report "$work/window.log" search)"
import -window root "$artifacts/e2e-wine.png"

found=$(last_report "$work/window.log" search)
echo "$found"
[ "$(grep -c '^row: ' <<<"$found")" -eq 3 ] || fail "three names expected"
expect_line "$found" "row: eins.xml"
expect_line "$found" "row: Grüße.XML"
expect_line "$found" "row: utf8.xml"
expect_line "$found" "panel2: 3 Elemente gefunden"
expect_line "$found" "prefix: $folder_windows\\"

xdotool key --clearmodifiers alt+F4
wait_for 600 eval '! kill -0 $app 2>/dev/null' || fail "the program did not end after closing its window"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/window.err")"
closed=$(last_report "$work/window.log" closed)
expect_line "$closed" "text: Nädel"
expect_line "$closed" "panel1: Suche abgeschlossen"

# The frame on the same display: wine passes no QT_* variable, the platform
# goes on the command line; QT_FORCE_STDERR_LOGGING lets QTest print.
wine cmd /c "set QT_FORCE_STDERR_LOGGING=1&& $(windows_path "$frame_test") -platform windows" \
    >"$work/frame.log" 2>&1 || fail "tst_WindowFrame: $(cat "$work/frame.log")"
grep -E '^(PASS|FAIL|Totals)' "$work/frame.log"

echo "PASS: window shown with wine's drives and German texts, 'Nädel' typed on a German keyboard, three files listed, closed cleanly, frame checked; screenshot in $artifacts/e2e-wine.png"


# Names no code page holds, and beside the Polish one the name the ANSI
# calls made of it, each file holding the text; below them one folder per
# level, until the deepest one's path as wine names it is longer than 300
# characters, with a file that holds the text too.
names=$work/names
mkdir "$names"
listed=('Łódź.xml' 'Lodz.xml' 'Ωμέγα.xml' '日本語.xml' '😀 Gesicht.xml')
for name in "${listed[@]}"; do
    printf '<a>Nadel in %s</a>\n' "$name" >"$names/$name"
done
printf '<a>nur Heu</a>\n' >"$names/heu.xml"
level_name() { printf 'Ebene %d Łódź Ωμέγα 日本' "$1"; }
deep=$names
levels=0
while [ "$(windows_path "$deep" | LC_ALL=C.UTF-8 wc -m)" -le 300 ]; do
    levels=$((levels + 1))
    deep="$deep/$(level_name $levels)"
done
mkdir -p "$deep"
printf '<a>Nadel ganz unten</a>\n' >"$deep/tief.xml"

(cd "$names" && exec wine "$window_program") >"$work/names.log" 2>"$work/names.err" &
app=$!
pids+=($app)
[ -n "$(find_window 600)" ] || fail "no window: $(cat "$work/names.err")"
wait_for 600 grep -qx end "$work/names.log" || fail "the window reports nothing: $(cat "$work/names.err")"
searched() { last_report "$work/names.log" search; }

wait_for 600 last_focus_is "$work/names.log" DirectoryListBox1 || fail "the folder list did not get the focus"
xdotool key --clearmodifiers Tab Tab
xdotool type --delay 80 'Nadel'
done_with_nadel() { searched | grep -qxF 'text: Nadel' && searched | grep -qxF 'panel1: Suche abgeschlossen'; }
wait_for 600 done_with_nadel || fail "the search for 'Nadel' did not end: $(searched)"
import -window root "$artifacts/e2e-wine-names.png"
found=$(searched)
echo "$found"
[ "$(grep -c '^row: ' <<<"$found")" -eq "${#listed[@]}" ] || fail "${#listed[@]} names expected"
for name in "${listed[@]}"; do
    [ "$(grep -cxF "row: $name" <<<"$found")" -eq 1 ] || fail "'$name' is not listed exactly once"
done
expect_line "$found" "panel2: ${#listed[@]} Elemente gefunden"
prefix="$(windows_path "$names")\\"
expect_line "$found" "prefix: $prefix"

# A double-click on a row hands that very file to the shell.
opened_count() { grep -c '^opened: ' "$work/names.log" || true; }
double_click_row() {
    local x y before
    read -r x y < <(sed -n "s/^cell $1 at: //p" <<<"$2")
    before=$(opened_count)
    xdotool mousemove "$x" "$y" click --repeat 2 --delay 100 1
    wait_for 600 eval '[ "$(opened_count)" -gt "$before" ]' || fail "row $1: nothing opened"
    grep '^opened: ' "$work/names.log" | tail -n 1
}
for ((row = 1; row <= ${#listed[@]}; row++)); do
    name=$(grep '^row: ' <<<"$found" | sed -n "${row}s/^row: //p")
    opened=$(double_click_row $row "$found")
    [ "$opened" = "opened: $prefix$name" ] || fail "row $row: '$opened' instead of '$prefix$name'"
done

# The last row's own menu by the keyboard alone: Shift+F10, then the letter
# of "Im Ordner anzeigen"; the shell is asked to show that very file in its
# folder. Ctrl+C puts it on the system's clipboard as a file drop list.
xdotool key --clearmodifiers shift+F10
wait_for 50 grep -qxF 'menu: Öffnen|Öffnen mit …|Im Ordner anzeigen|Pfad kopieren' "$work/names.log" ||
    fail "Shift+F10 opened no menu: $(tail -n 3 "$work/names.log")"
import -window root "$artifacts/e2e-wine-menu.png"
xdotool key --clearmodifiers o
wait_for 50 grep -qxF "shown: $prefix$name" "$work/names.log" ||
    fail "'Im Ordner anzeigen' did not show '$prefix$name': $(grep '^shown: ' "$work/names.log")"
xdotool key --clearmodifiers ctrl+c
wait_for 50 grep -qxF "clipboard file: $prefix$name" "$work/names.log" ||
    fail "the clipboard holds no file '$prefix$name': $(grep '^clipboard' "$work/names.log")"

# The same row dragged into a second program's window (drop_window): the
# drop carries the file as its URL and its path.
(exec wine "$drop_program") >"$work/dropped.log" 2>"$work/dropped.err" &
pids+=($!)
drop_window() { xdotool search --onlyvisible --name '^Ablage$' | head -n1; }
wait_for 300 drop_window || fail "no window to drop into: $(cat "$work/dropped.err")"
xdotool windowmove "$(drop_window)" 1020 40
sleep 1
read -r x y < <(sed -n "s/^cell ${#listed[@]} at: //p" <<<"$found")
# A click first, as the new window took the focus; then, past the double
# click's time, the press the drag starts with.
xdotool mousemove "$x" "$y" click 1
sleep 1
xdotool mousedown 1
sleep 0.2
for ((step = 1; step <= 10; step++)); do
    xdotool mousemove $((x + (1100 - x) * step / 10)) $((y + (100 - y) * step / 10))
    sleep 0.1
done
sleep 0.5
xdotool mouseup 1
wait_for 100 grep -qx end "$work/dropped.log" || fail "nothing was dropped: $(cat "$work/dropped.err")"
grep -qx 'dropped copy' "$work/dropped.log" || fail "not dropped as a copy: $(cat "$work/dropped.log")"
grep -qxF "text: $prefix$name" "$work/dropped.log" || fail "the drop's text: $(cat "$work/dropped.log")"
url=$(sed -n 's/^uri-list: //p' "$work/dropped.log" |
    python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(bytes.fromhex(sys.stdin.read()).decode().strip()))')
[ "$url" = "file:///$(tr '\\' / <<<"$prefix$name")" ] || fail "the drop's URL: '$url'"
# The program's window takes the keys again.
xdotool mousemove "$x" "$y" click 1
sleep 1

# Down the folder list level by level: a click on its current item, then
# Down and Return for each level; every level's search runs there.
read -r x y < <(sed -n 's/^current folder item at: //p' <<<"$found")
xdotool mousemove "$x" "$y" click 1
path=$names
for ((level = 1; level <= levels; level++)); do
    path="$path/$(level_name $level)"
    entered="folder: $(windows_path "$path")"
    xdotool key --clearmodifiers Down Return
    wait_for 600 eval 'searched | grep -qxF -- "$entered"' || fail "level $level not entered: $(searched)"
done
wait_for 600 eval 'searched | grep -qxF "panel1: Suche abgeschlossen"' || fail "no search at the deepest level"
found=$(searched)
echo "$found"
expect_line "$found" "folder: $(windows_path "$deep")"
expect_line "$found" "row: tief.xml"
expect_line "$found" "panel2: 1 Elemente gefunden"
opened=$(double_click_row 1 "$found")
[ "$opened" = "opened: \\\\?\\$(windows_path "$deep")\\tief.xml" ] || fail "the deep file: '$opened'"

xdotool key --clearmodifiers alt+F4
wait_for 600 eval '! kill -0 $app 2>/dev/null' || fail "the program did not end after closing its window"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/names.err")"

echo "PASS: ${#listed[@]} names no code page holds listed once each and opened as themselves, shown in their folder, copied as a file drop list and dragged into another window; a folder $(windows_path "$deep" | LC_ALL=C.UTF-8 wc -m) characters deep entered level by level, searched and its file opened; screenshot in $artifacts/e2e-wine-names.png"
