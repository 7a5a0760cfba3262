#!/usr/bin/env bash
# Builds, starts a private database server and runs every benchmark; they print figures.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$VELMAR_ROOT/scripts/db.sh"
VELMAR_BUILD=$VELMAR_ROOT/build-bench

work=$(mktemp -d "${TMPDIR:-/tmp}/velmar-bench.XXXXXX")
trap 'velmar_db_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

"$VELMAR_ROOT/scripts/install-deps.sh"
VELMAR_BUILD_TYPE=Release velmar_build >/dev/null
velmar_db_start "$work/db"
# Only the programs: the build also leaves bench_*_autogen directories there.
for b in "$VELMAR_BUILD"/bench/bench_*; do
  if [ -f "$b" ] && [ -x "$b" ]; then
    "$b"
  fi
done
