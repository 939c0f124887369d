#!/bin/bash
# The Windows packages under wine, on an X server of their own: the MSI
# installs silently (msiexec /i ... /qn) into Program Files with its
# Start-menu entry and its "Apps & features" entry (name, publisher,
# version, icon); the installed program starts, finds a file by its content
# and opens it through the shell's association for .xml (a recorder here);
# a newer version replaces it and an older one is refused; msiexec /x ... /qn
# leaves no file, shortcut or registry entry behind. The portable .zip holds
# the program alone, which starts as it is.
# Usage: check_msi_wine.sh PACKAGE.msi PORTABLE.zip PACKAGE_DIR VERSION WXS
#   PACKAGE_DIR holds the stripped program and the icon the packages were
#   made of; WXS is res/Suchprogramm.wxs, from which a newer version is made.
set -euo pipefail

msi=$(realpath "$1")
zip=$(realpath "$2")
package_dir=$(realpath "$3")
version=$4
wxs=$(realpath "$5")
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
begin_session

source "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"

upgrade_code=AE597A4A-77D5-4BF9-BFE9-8BF0C5C2020D
# Windows Installer's own spelling of a GUID in its keys: the first three
# groups reversed, the bytes of the last two with their digits swapped.
packed_guid() {
    local g=${1//-/}
    local out="" i
    for part in "${g:0:8}" "${g:8:4}" "${g:12:4}"; do
        out+=$(rev <<<"$part")
    done
    for ((i = 16; i < 32; i += 2)); do
        out+=${g:i+1:1}${g:i:1}
    done
    printf '%s' "$out"
}
packed_upgrade_code=$(packed_guid "$upgrade_code")

start_xvfb "$work/xvfb.log"
start_wine_prefix "$work"
program_dir="$WINEPREFIX/drive_c/Program Files/Suchprogramm"
program='C:\Program Files\Suchprogramm\Suchprogramm.exe'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# Everything the prefix holds that names the program: files and folders,
# shortcuts, and registry entries (the name, the upgrade code as written and
# as Windows Installer packs it).
registry_mentions() {
    local hive
    for hive in HKLM HKCU; do
        wine reg export "$hive" "$work/$hive.reg" /y >/dev/null 2>&1 || fail "reg export $hive"
        iconv -f UTF-16LE -t UTF-8 "$work/$hive.reg" | tr -d '\r' |
            grep -i -e suchprogramm -e "$upgrade_code" -e "$packed_upgrade_code" || true
    done
}
file_mentions() { find "$WINEPREFIX/drive_c" -iname '*suchprogramm*'; }
[ -z "$(file_mentions)" ] || fail "the fresh prefix already holds: $(file_mentions)"
[ -z "$(registry_mentions)" ] || fail "the fresh registry already holds: $(registry_mentions)"

# The products registered under the upgrade code: one "name|version|publisher|icon" line each.
products() {
    local key
    for key in $(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | grep '\\{'); do
        wine reg query "$key" 2>/dev/null | tr -d '\r' | awk '
            $1 == "DisplayName" { name = substr($0, index($0, $3)) }
            $1 == "DisplayVersion" { version = $3 }
            $1 == "Publisher" { publisher = substr($0, index($0, $3)) }
            $1 == "DisplayIcon" { icon = substr($0, index($0, $3)) }
            END { if (name == "Suchprogramm") print name "|" version "|" publisher "|" icon }'
    done
}

wine msiexec /i "$(windows_path "$msi")" /qn || fail "msiexec /i failed"
[ -f "$program_dir/Suchprogramm.exe" ] || fail "no program in Program Files"
cmp -s "$program_dir/Suchprogramm.exe" "$package_dir/Suchprogramm.exe" || fail "the installed program is not the packaged one"
[ "$(products)" = "Suchprogramm|$version|Die Suchprogramm-Entwickler|C:\\Program Files\\Suchprogramm\\Suchprogramm.exe,0" ] ||
    fail "the Apps & features entry: '$(products)'"
# The start menu of all users on Windows; wine puts it into the user's.
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Suchprogramm.lnk')
[ -n "$shortcut" ] || fail "no Start-menu entry"
grep -aqF "$program" "$shortcut" || fail "the Start-menu entry does not name the program"
strings -a -el "$shortcut" | grep -q '\\Suchprogramm\.ico$' || fail "the Start-menu entry lacks the program's icon"
registered=$(registry_mentions)
grep -qi "$packed_upgrade_code" <<<"$registered" || fail "the upgrade code is not registered"
grep -q '^"ProductIcon"=".*\\\\Suchprogramm\.ico"$' <<<"$registered" || fail "no product icon registered"

# The installed program, end to end: a file found by its content and handed
# to the shell, whose association for .xml records what it was given.
mkdir "$work/folder"
printf '<a>\n<b>Nadel im Heuhaufen</b>\n</a>\n' >"$work/folder/eins.xml"
printf '<a>nur Heu</a>\n' >"$work/folder/zwei.xml"
wine reg add 'HKCR\.xml' /ve /d SuchTest.xml /f >/dev/null
wine reg add 'HKCR\SuchTest.xml\shell\open\command' /ve \
    /d "C:\\windows\\system32\\cmd.exe /c echo %1>$(windows_path "$work/opened.txt")" /f >/dev/null
(cd "$work/folder" && exec wine "$program") >"$work/program.log" 2>&1 &
app=$!
pids+=($app)
window=$(find_window 600)
[ -n "$window" ] || fail "the installed program shows no window: $(cat "$work/program.log")"
# Without a window manager the keys go to the window under the pointer,
# which wine has activated by the time it has painted it.
wait_for_still_picture "$window" 600 || fail "the installed program did not paint its window"
before=$(picture "$window")
xdotool key --clearmodifiers Tab Tab
xdotool type --delay 80 'Nadel'
# Once the window shows the result, a double-click anywhere on the result
# grid (the right part of the window) opens its current row, the first.
wait_for_still_picture "$window" 600 "$before" || fail "the installed program did not change after typing"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH * 64 / 100)) $((Y + HEIGHT / 2)) click --repeat 2 --delay 100 1
wait_for 600 test -s "$work/opened.txt" || fail "the installed program opened nothing"
opened=$(tr -d '\r\n' <"$work/opened.txt")
[ "$opened" = "$(windows_path "$work/folder")\\eins.xml" ] || fail "the installed program opened '$opened'"
# The recorder's console may have taken the keyboard: a click on the status
# bar gives it back (wine handles the click before the keys that follow it).
xdotool mousemove $((X + 40)) $((Y + HEIGHT - 6)) click 1
xdotool key --clearmodifiers alt+F4
wait_for 600 eval '! kill -0 $app 2>/dev/null' || fail "the installed program did not end after closing its window"
wine reg delete 'HKCR\.xml' /f >/dev/null
wine reg delete 'HKCR\SuchTest.xml' /f >/dev/null

# A newer version replaces this one; this one does not replace the newer.
newer=${version%.*}.$((${version##*.} + 1))
(cd "$package_dir" && wixl --arch x64 -D Version="$newer" -D Program=Suchprogramm.exe -D Icon=Suchprogramm.ico \
    -o "$work/newer.msi" "$wxs") 2>"$work/wixl.log" || fail "wixl: $(cat "$work/wixl.log")"
wine msiexec /i "$(windows_path "$work/newer.msi")" /qn || fail "msiexec /i of the newer version failed"
[ "$(products | cut -d'|' -f2)" = "$newer" ] || fail "after the upgrade: '$(products)'"
[ -f "$program_dir/Suchprogramm.exe" ] || fail "the upgrade left no program"
status=0
wine msiexec /i "$(windows_path "$msi")" /qn || status=$?
[ "$status" -ne 0 ] || fail "the older version was installed over the newer"
[ "$(products | cut -d'|' -f2)" = "$newer" ] || fail "after refusing the older version: '$(products)'"

# Uninstalled, nothing is left.
wine msiexec /x "$(windows_path "$work/newer.msi")" /qn || fail "msiexec /x failed"
[ -z "$(products)" ] || fail "still registered: $(products)"
[ -z "$(file_mentions)" ] || fail "left behind: $(file_mentions)"
[ -z "$(registry_mentions)" ] || fail "left in the registry: $(registry_mentions)"

# The portable .zip: the program alone, as packaged, and it starts.
[ "$(unzip -Z1 "$zip")" = "Suchprogramm.exe" ] || fail "the .zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
mkdir "$work/portable"
unzip -q "$zip" -d "$work/portable"
cmp -s "$work/portable/Suchprogramm.exe" "$package_dir/Suchprogramm.exe" || fail "the .zip's program is not the packaged one"
(cd "$work/folder" && exec wine "$work/portable/Suchprogramm.exe") >"$work/portable.log" 2>&1 &
app=$!
pids+=($app)
window=$(find_window 600)
[ -n "$window" ] || fail "the portable program shows no window: $(cat "$work/portable.log")"
wait_for_still_picture "$window" 600 || fail "the portable program did not paint its window"
xdotool key --clearmodifiers alt+F4
wait_for 600 eval '! kill -0 $app 2>/dev/null' || fail "the portable program did not end after closing its window"

echo "PASS: MSI $version installed into Program Files with its Start-menu and Apps & features entries, the installed program found and opened eins.xml, $newer replaced it and $version was refused over it, uninstalled without a trace; the portable .zip holds the program alone, which starts"
