#!/bin/sh
# Makes the German locale (de_DE.UTF-8) in a folder of the build, from the
# definitions of Debian's locales package, without touching the system's
# locales: the wine tests name the folder in LOCPATH and run with
# LANG=de_DE.UTF-8, so that wine's ANSI code page is windows-1252 and its
# locale German, as on a German Windows.
# Usage: german_locale.sh DIR
set -eu

dir=$1/de_DE.UTF-8
[ -f "$dir/LC_CTYPE" ] && exit 0
[ -f /usr/share/i18n/locales/de_DE ] || { echo "no locale definitions: install the locales package" >&2; exit 1; }
mkdir -p "$1"
localedef -i de_DE -f UTF-8 "$dir"
