#!/bin/bash
# End to end under wine on a real X server: the Windows build's window (the
# e2e_window program: the window as Suchprogramm.exe shows it, reporting its
# state on standard output) starts in a folder of XML files under Xvfb with
# a German keyboard, a search text with an umlaut is typed with xdotool, the
# listed names, the status texts and the drive list are checked, a
# screenshot is kept, and the window is closed like a user would. Then the
# native frame's test (tst_WindowFrame) runs on the same display.
# Usage: run_e2e_wine.sh E2E_WINDOW.exe TST_WINDOWFRAME.exe ARTIFACT_DIR
set -euo pipefail

window_program=$(realpath "$1")
frame_test=$(realpath "$2")
artifacts=$3
mkdir -p "$artifacts"
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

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

# A throw-away prefix with the Tahoma of Debian's wine (it does not load it
# by itself), no offer to install wine's .NET or browser parts.
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot: $(cat "$work/wineboot.log")"
cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

(cd "$work/folder" && exec wine "$window_program") >"$work/window.log" 2>"$work/window.err" &
app=$!
pids+=($app)

window=$(find_window 600)
[ -n "$window" ] || fail "no window: $(cat "$work/window.err")"
wait_for 100 grep -qx end "$work/window.log" || fail "the window reports nothing: $(cat "$work/window.err")"

# The block a report starts with the given line, the last one of its kind.
last_report() {
    awk -v kind="$1" '$0 == kind { block = ""; inside = 1 } inside { block = block $0 "\n" }
        $0 == "end" && inside { last = block; inside = 0 } END { printf "%s", last }' "$work/window.log"
}
expect_line() {
    grep -qxF -- "$2" <<<"$1" || fail "no line '$2' in:
$1"
}

start=$(last_report start)
echo "$start"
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
# a window manager the keys go to the window wine has focused.
sleep 0.5
xdotool key --clearmodifiers Tab Tab
xdotool type --delay 80 'Nädel'

done_with_text() { last_report search | grep -qxF 'text: Nädel' && last_report search | grep -qxF 'panel1: Suche abgeschlossen'; }
wait_for 300 done_with_text || fail "the search did not end with the typed text: $(last_report search)"
import -window root "$artifacts/e2e-wine.png"

found=$(last_report search)
echo "$found"
[ "$(grep -c '^row: ' <<<"$found")" -eq 3 ] || fail "three names expected"
expect_line "$found" "row: eins.xml"
expect_line "$found" "row: Grüße.XML"
expect_line "$found" "row: utf8.xml"
expect_line "$found" "panel2: 3 Elemente gefunden"
expect_line "$found" "prefix: $folder_windows\\"

xdotool key --clearmodifiers alt+F4
for ((i = 0; i < 100; i++)); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end after closing its window"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/window.err")"
closed=$(last_report closed)
expect_line "$closed" "text: Nädel"
expect_line "$closed" "panel1: Suche abgeschlossen"

# The frame on the same display: wine passes no QT_* variable, the platform
# goes on the command line; QT_FORCE_STDERR_LOGGING lets QTest print.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
wine cmd /c "set QT_FORCE_STDERR_LOGGING=1&& $(windows_path "$frame_test") -platform windows" \
    >"$work/frame.log" 2>&1 || fail "tst_WindowFrame: $(cat "$work/frame.log")"
grep -E '^(PASS|FAIL|Totals)' "$work/frame.log"

echo "PASS: window shown with wine's drives and German texts, 'Nädel' typed on a German keyboard, three files listed, closed cleanly, frame checked; screenshot in $artifacts/e2e-wine.png"
