#!/bin/sh
# Builds the Debian package with CPack into a temporary folder and checks it
# as apt would install it: everything under /usr and owned by root, no
# maintainer scripts, the program stripped, hardened and its libraries found,
# Depends holding the package of every library the program links and Qt's
# translations, Recommends the Wayland plugin, the desktop files and the
# AppStream metadata valid in the unpacked tree, and lintian without an error
# or a warning. The hardening is checked in a hardened build only (the
# sanitizer build is not).
# Usage: check_package.sh BUILD_DIR VERSION hardened|plain
set -eu
build=$1
version=$2
hardening=$3
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb="$work/out/suchprogramm_${version}_$arch.deb"
[ -f "$deb" ] || fail "no suchprogramm_${version}_$arch.deb, but: $(ls "$work/out")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = suchprogramm ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture)"
[ "$(field Section)" = utils ] || fail "section $(field Section)"
field Maintainer | grep -q '^[^<]* <[^@>]*@[^>]*>$' || fail "maintainer $(field Maintainer)"

dpkg-deb --contents "$deb" | awk '{ print $2, $6 }' >"$work/contents"
outside=$(awk '$2 != "./" && $2 !~ /^\.\/usr\// { print $2 }' "$work/contents")
[ -z "$outside" ] || fail "files outside /usr: $outside"
owners=$(awk '$1 != "root/root" { print }' "$work/contents")
[ -z "$owners" ] || fail "files not owned by root: $owners"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -vx './\|\./control\|\./md5sums' || true)
[ -z "$control" ] || fail "more than control and md5sums in the control archive: $control"

dpkg -x "$deb" "$work/root"
program="$work/root/usr/bin/Suchprogramm"
file -b "$program" | grep -q ', stripped' || fail "the program is not stripped"
ldd "$program" >"$work/ldd"
! grep -q 'not found' "$work/ldd" || fail "libraries not found: $(grep 'not found' "$work/ldd")"

# Each library the program links comes from a package that Depends names.
depends=$(field Depends)
echo "Depends: $depends"
for soname in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(readlink -f "$(awk -v so="$soname" '$1 == so { print $3 }' "$work/ldd")")
    owner=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "${path#/usr}") || fail "no package holds $soname ($path)"
    owner=${owner%%:*}
    echo "$depends" | tr ',' '\n' | grep -q "^ *$owner\( \|$\)" || fail "Depends lacks $owner, which holds $soname"
done
echo "$depends" | grep -q 'libqt6widgets6 (>= ' || fail "Depends lacks a versioned libqt6widgets6"
echo "$depends" | tr ',' '\n' | grep -qx ' *qt6-translations-l10n' || fail "Depends lacks qt6-translations-l10n"
echo "$depends" | tr ',' '\n' | grep -qx ' *qt6-base-abi (= [0-9.]*)' || fail "Depends lacks the exact qt6-base-abi"
field Recommends | tr ',' '\n' | grep -qx ' *qt6-wayland' || fail "Recommends lacks qt6-wayland"

if [ "$hardening" = hardened ]; then
    # Hardened as Debian's own packages are: bound at once, relro, fortified calls.
    readelf -d "$program" | grep -q 'FLAGS.*\bNOW\b' || fail "the program is not linked with BIND_NOW"
    readelf -l "$program" | grep -q GNU_RELRO || fail "the program has no RELRO segment"
    readelf --dyn-syms -W "$program" | grep -q '__[a-z_]*_chk@' || fail "the program imports no fortified (_chk) call"
    # CET: our objects are compiled for it on x86-64; the program as linked
    # carries no marks, as Debian 12's crt1.o and crti.o have none.
    if [ "$arch" = amd64 ]; then
        readelf -n "$build/src/CMakeFiles/Suchprogramm.dir/main.cpp.o" | grep -q 'x86 feature: IBT, SHSTK' ||
            fail "the program's objects are not compiled for CET (-fcf-protection)"
    fi
fi

lintian -EvIL +pedantic --no-cfg --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"

"$here/check_tree.sh" "$work/root/usr"
appstreamcli validate-tree --no-net --strict "$work/root" || fail "the unpacked tree does not validate"
newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$work/root/usr/share/metainfo/"*.metainfo.xml | head -n1)
[ "$newest" = "$version" ] || fail "the metadata's newest release is $newest, the package's $version"
echo "PASS: $(basename "$deb") installs under /usr without maintainer scripts, Depends from the program's libraries"
