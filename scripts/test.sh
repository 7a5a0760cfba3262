#!/usr/bin/env bash
# Installs what is missing, builds, starts a private database server, runs every test,
# stops the server whatever happened, and exits with ctest's status.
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
velmar_phase "build"
velmar_build
velmar_phase "database"
velmar_db_start "$work/db"
velmar_phase "tests"
status=0
(cd "$VELMAR_BUILD" && QT_QPA_PLATFORM=offscreen TMPDIR="$work" \
   ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@") || status=$?
velmar_phase ""
exit $status
