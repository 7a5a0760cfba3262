#!/usr/bin/env bash
# Installs what is missing, checks the folder layers, builds, starts a private database
# server, runs every test, stops the server whatever happened, and exits with ctest's
# status. Without arguments it then runs the install test (scripts/install-test.sh) too.
# Extra arguments go to ctest (for example: ./scripts/test.sh -R schema).
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$VELMAR_ROOT/scripts/db.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/velmar-test.XXXXXX")
cleanup() {
  velmar_db_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

velmar_phase "install"
"$VELMAR_ROOT/scripts/install-deps.sh"
velmar_phase "layers"
"$VELMAR_ROOT/scripts/check-layers.sh"
velmar_phase "build"
velmar_build
velmar_phase "database"
velmar_db_start "$work/db"
velmar_phase "tests"
status=0
mkdir -p "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"
(cd "$VELMAR_BUILD" && QT_QPA_PLATFORM=offscreen TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime" \
   VELMAR_LOCK_DIR="$work/locks" \
   ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@") || status=$?
# The whole suite also installs the programs and runs them as installed.
if [ $# -eq 0 ]; then
  velmar_phase "install test"
  TMPDIR="$work/tmp" "$VELMAR_ROOT/scripts/install-test.sh" || status=1
fi
velmar_phase ""
# Whatever a test left in the temporary directory is a test that does not clean up.
leftovers=$(find "$work/tmp" -mindepth 1 -maxdepth 1 | head -n 5)
if [ -n "$leftovers" ]; then
  echo "tests left these behind:" >&2
  echo "$leftovers" >&2
fi
exit $status
