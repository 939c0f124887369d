#!/bin/bash
# Under wine: a folder on a file system whose reads each take 2 s (faultfs,
# the Linux build's FUSE mirror, reached through wine's drive Z:). The
# search's worker waits in the read, never the window: the run waits in
# passes of pending messages, and a cancel given 300 ms into the run ends it
# at once, long before the read could return. search_driver (the Windows
# build's) runs the real window on the offscreen platform and reports.
# Usage: run_stall_wine.sh SEARCH_DRIVER.exe [FAULTFS]
# FAULTFS (else $SUCH_FAULTFS): the Linux build's faultfs; without it, or
# without FUSE, the test is skipped (exit status 77).
set -euo pipefail

driver=$(realpath "$1")
faultfs=${2:-${SUCH_FAULTFS:-}}
if [ -z "$faultfs" ] || [ ! -x "$faultfs" ] || [ ! -e /dev/fuse ]; then
    echo "SKIP: needs the Linux build's faultfs and /dev/fuse"
    exit 77
fi
work=$(mktemp -d)
fs=""
cleanup() {
    if [ -n "$fs" ]; then
        umount -l "$work/mnt" 2>/dev/null || fusermount3 -u -z "$work/mnt" 2>/dev/null || true
        kill "$fs" 2>/dev/null || true
        wait "$fs" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mkdir "$work/src" "$work/mnt"
for i in 1 2 3; do printf '<a>Nadel %s</a>\n' "$i" >"$work/src/f$i.xml"; done
printf 'read-delay * 2000\n' >"$work/rules"
"$faultfs" "$work/src" "$work/mnt" "$work/rules" 2>"$work/faultfs.log" &
fs=$!
for _ in $(seq 100); do
    grep -q " $work/mnt fuse" /proc/self/mounts && break
    sleep 0.05
done
grep -q " $work/mnt fuse" /proc/self/mounts || fail "faultfs did not mount: $(cat "$work/faultfs.log")"

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
fonts=$(windows_path /usr/share/fonts/truetype/dejavu)
wine cmd /c "set QT_QPA_PLATFORM=offscreen&& set QT_QPA_FONTDIR=$fonts&& $(windows_path "$driver") --cancel-after 300 $(windows_path "$work/mnt") Nadel" \
    >"$work/out.crlf" 2>"$work/err.crlf" || fail "search_driver: $(cat "$work/err.crlf")"
# Lines from wine's command interpreter end in CR LF.
tr -d '\r' <"$work/out.crlf" >"$work/out"
tr -d '\r' <"$work/err.crlf" >"$work/err"
cat "$work/err"
value() { awk -v key="$1:" '$1 == key { print $2 }' "$work/err" | tail -n 1; }
run=$(value run_ms)
cancel=$(value cancel_ms)
[ -n "$run" ] && [ -n "$cancel" ] || fail "no run_ms or cancel_ms reported"
grep -qx 'panel1: Suche durch Benutzer abgebrochen' "$work/out" || fail "the run was not cancelled: $(cat "$work/out")"
# The first read returns after 2 s: a run that ended before waited for it
# nowhere but in passes of pending messages.
awk -v r="$run" 'BEGIN { exit !(r < 1500) }' || fail "the run took $run ms: it waited for the stalled read"
echo "PASS: reads stalled 2 s under wine; the cancel after 300 ms ended the run after $run ms ($cancel ms after the cancel)"
