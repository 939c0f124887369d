#!/bin/sh
# Checks what the desktop sees under an installed prefix (/usr in the
# package): the program the desktop entry starts, the icon it names as SVG
# and at every size launchers ask for, the AppStream metadata with its
# launchable, binary and screenshot, the copyright, the Debian changelog and
# the manual page.
# Usage: check_tree.sh PREFIX
set -eu
prefix=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

entry="$prefix/share/applications/suchprogramm.desktop"
desktop-file-validate "$entry" || fail "desktop entry does not validate"
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$prefix/bin/$program" ] || fail "the desktop entry starts $program, which is not installed"

icon=$(sed -n 's/^Icon=//p' "$entry")
icons="$prefix/share/icons/hicolor"
file -b "$icons/scalable/apps/$icon.svg" | grep -q '^SVG' || fail "no scalable icon $icon.svg"
for n in 16 22 24 32 48 64 128 256; do
    file -b "$icons/${n}x$n/apps/$icon.png" | grep -q "^PNG image data, $n x $n," || fail "no $n x $n icon $icon.png"
done

metainfo="$prefix/share/metainfo/de.suchprogramm.Suchprogramm.metainfo.xml"
[ -f "$metainfo" ] || fail "AppStream metadata not installed"
grep -q '<launchable type="desktop-id">suchprogramm.desktop</launchable>' "$metainfo" || fail "launchable"
grep -q "<binary>$program</binary>" "$metainfo" || fail "the metadata does not provide $program"
# The web site serves share/suchprogramm/ at its root, so every screenshot it names is here too.
shots=$(sed -n 's|.*<image[^>]*>https://suchprogramm\.de/\([^<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$shots" ] || fail "no screenshot under https://suchprogramm.de/"
for shot in $shots; do
    file -b "$prefix/share/suchprogramm/$shot" | grep -q '^PNG image data' || fail "screenshot $shot not installed"
done

[ -s "$prefix/share/doc/suchprogramm/copyright" ] || fail "no copyright file"
gzip -cd "$prefix/share/doc/suchprogramm/changelog.gz" | head -n1 | grep -q '^suchprogramm (' ||
    fail "no Debian changelog"
MANWIDTH=80 man -l "$prefix/share/man/man1/$program.1.gz" 2>/dev/null | grep -q "^NAME" || fail "no manual page $program(1)"
echo "PASS: $program, its desktop entry, icon $icon at every size, metadata and screenshot under $prefix"
