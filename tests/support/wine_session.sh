# Sourced by the scripts that run the Windows build under wine on an X
# server (after x_session.sh): a throw-away prefix, paths as wine names them,
# and the reports the e2e_window program writes.

# A prefix of its own below $1 with the Tahoma of Debian's wine (it does not
# load it by itself), no offer to install wine's .NET or browser parts, and
# no menu entries or icons for the shortcuts a program makes in the Linux
# user's home (winemenubuilder).
start_wine_prefix() {
    export WINEPREFIX="$1/prefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
    wineboot --init >"$1/wineboot.log" 2>&1 || fail "wineboot: $(cat "$1/wineboot.log")"
    cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
}

# The prefix's wine server ends with the session.
end_session_hook() {
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
}

# A Linux path as wine names it: its drive Z: is the Linux root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# The block of the report in file $1 that starts with the line $2, the last
# one of its kind.
last_report() {
    awk -v kind="$2" '$0 == kind { block = ""; inside = 1 } inside { block = block $0 "\n" }
        $0 == "end" && inside { last = block; inside = 0 } END { printf "%s", last }' "$1"
}

# Whether the last "focus" line in the report file $1 names $2: the keys
# typed from then on reach that control.
last_focus_is() {
    [ "$(grep '^focus: ' "$1" | tail -n 1)" = "focus: $2" ]
}

expect_line() {
    grep -qxF -- "$2" <<<"$1" || fail "no line '$2' in:
$1"
}
