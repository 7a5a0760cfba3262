#!/usr/bin/env bash
# Installs the build tree into a temporary root (DESTDIR, prefix /usr) and runs the
# installed programs as an installed program runs: no VELMAR_HOME, a user with nothing but
# a home directory, the program's files in that user's XDG directories and the shipped
# ones in share/velmar. Checks the desktop entry and the man pages. Removes everything it
# made; exits 1 when a check failed. scripts/test.sh runs it after the tests; alone, it
# needs a build (VELMAR_BUILD, build/ by default).
set -euo pipefail
source "$(dirname "$0")/common.sh"

root=$(mktemp -d "${TMPDIR:-/tmp}/velmar-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "install test: $*" >&2
  failures=$((failures + 1))
}

DESTDIR=$root/dest cmake --install "$VELMAR_BUILD" --prefix /usr >/dev/null
usr=$root/dest/usr
for f in bin/velmar bin/velmar-load bin/velmar-dump \
         share/velmar/schema.ini share/velmar/headerwords.txt share/velmar/sql/velmar.sql share/velmar/sql/shop.sql \
         share/applications/velmar.desktop share/icons/hicolor/scalable/apps/velmar.svg \
         share/man/man1/velmar.1 share/man/man1/velmar-load.1 share/man/man1/velmar-dump.1 \
         share/doc/velmar/examples/velmar-load.service share/doc/velmar/examples/velmar-load.timer; do
  [ -f "$usr/$f" ] || fail "$f is not installed"
done

home=$root/home
mkdir -p "$home" "$root/tmp" "$root/suppliers"
mkdir -m 700 "$root/runtime"
# The installed programs with the environment of such a user: whatever this shell's user
# has set for the tests does not reach them.
installed() {
  local program=$1
  shift
  env -u VELMAR_HOME -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME -u VELMAR_PASSWORD \
    HOME="$home" XDG_DATA_DIRS="$root/no-shared-data" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
    VELMAR_LOCK_DIR="$root/locks" \
    QT_QPA_PLATFORM=offscreen "$usr/bin/$program" "$@"
}

out=$(installed velmar-load --version) || fail "velmar-load --version: status $?"
[[ $out =~ ^velmar-load\ [0-9.]+\ \( ]] || fail "velmar-load --version printed: $out"
out=$(installed velmar --version) || fail "velmar --version: status $?"
[[ $out =~ ^Velmar\ [0-9.]+\ \( ]] || fail "velmar --version printed: $out"

# A text file needs the named formats shipped in share/velmar.
cp "$VELMAR_ROOT/tests/data/nomenclature.csv" "$root/suppliers/"
out=$(installed velmar-dump --rows 1 "$root/suppliers/nomenclature.csv") || fail "velmar-dump: status $?"
expected=$(printf 'Код\tПроизводитель\tНаименование\tВес\tПеревод\nOC-100\tORVAN\tФильтр масляный\t1500\tOil filter')
[ "$out" = "$expected" ] || fail "velmar-dump printed: $out"

# A load run starts up: its log and profiles are the user's own.
(umask 077 && echo secret >"$root/password")
status=0
out=$(installed velmar-load --password-file "$root/password" detaillist_id=1,connection=Nowhere,login=op) ||
  status=$?
[ "$status" -eq 2 ] || fail "velmar-load without the profile: status $status, not 2"
[[ $out == *"no connection profile \"Nowhere\" in $home/.config/velmar/connect.ini"* ]] ||
  fail "velmar-load without the profile printed: $out"
grep -q 'Завершение приложения' <(iconv -f cp1251 -t utf-8 "$home/.local/state/velmar/velmar.log" 2>/dev/null) ||
  fail "no application log in $home/.local/state/velmar"
extra=$(find "$usr/bin" -mindepth 1 -not \( -name velmar -o -name velmar-load -o -name velmar-dump \))
[ -z "$extra" ] || fail "files written beside the installed programs: $extra"

desktop-file-validate "$usr/share/applications/velmar.desktop" || fail "the desktop entry is not valid"
for page in "$usr"/share/man/man1/velmar*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

if ((failures)); then
  echo "install test: $failures check(s) failed" >&2
  exit 1
fi
echo "install test: passed"
