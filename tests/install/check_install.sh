#!/bin/sh
# Installs the build into a temporary prefix and checks the desktop
# integration: the program, its desktop entry, its icon in the hicolor
# theme and its AppStream metadata. Usage: check_install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$prefix/bin/Suchprogramm" ] || fail "program not installed"
entry="$prefix/share/applications/suchprogramm.desktop"
[ -f "$entry" ] || fail "desktop entry not installed"

desktop-file-validate "$entry" || fail "desktop entry does not validate"
grep -qx 'Categories=Utility;' "$entry" || fail "category"
grep -qx 'Icon=suchprogramm' "$entry" || fail "icon name"
grep -qx 'Exec=Suchprogramm' "$entry" || fail "command"
grep -q '^Name\[de\]=' "$entry" || fail "German name"
grep -q '^Comment\[de\]=' "$entry" || fail "German comment"
grep -q '^Keywords=' "$entry" && grep -q '^Keywords\[de\]=' "$entry" || fail "keywords"
"$(dirname "$0")/check_tree.sh" "$prefix"
echo "PASS: program, desktop entry, icons and metadata installed under $prefix"
