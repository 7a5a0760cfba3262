#!/usr/bin/env bash
# Installs what is missing, builds, starts a private database server with the demo shop,
# prints how to reach it and starts the program. When the program ends (or on Ctrl-C)
# the server stops. With --serve the server stays up after the program until Ctrl-C.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$VELMAR_ROOT/scripts/db.sh"

serve=0
[ "${1:-}" = "--serve" ] && serve=1

run_dir=$VELMAR_BUILD/demo
trap 'velmar_db_stop' EXIT
trap 'exit 130' INT TERM

velmar_phase "install"
"$VELMAR_ROOT/scripts/install-deps.sh"
velmar_phase "build"
velmar_build
velmar_phase "demo database"
rm -rf "$run_dir"
mkdir -p "$run_dir/home"
velmar_db_start "$run_dir/db"
loader_db=velmar_demo
shop_db=velmar_demo_shop
velmar_db_sql -e "CREATE DATABASE $loader_db CHARACTER SET cp1251; CREATE DATABASE $shop_db CHARACTER SET utf8mb4"
velmar_db_sql "$loader_db" < "$VELMAR_ROOT/src/schema/sql/velmar.sql"
velmar_db_sql "$shop_db" < "$VELMAR_ROOT/src/schema/sql/shop.sql"
velmar_db_sql "$loader_db" < "$VELMAR_ROOT/demo/demo-loader.sql"
velmar_db_sql "$shop_db" < "$VELMAR_ROOT/demo/demo-shop.sql"
# The account's password stays in a file only its owner can read.
( umask 077; printf '%s\n' "$VELMAR_DB_PASSWORD" > "$run_dir/db/velmar.password" )
velmar_phase ""

cat <<INFO

Demo database is up (pid $VELMAR_DB_PID), logs in $run_dir/db/server.log
  loader database: $loader_db    shop database: $shop_db
  as root:         mariadb --no-defaults --socket=$VELMAR_DB_SOCKET -uroot $loader_db
  program account: user velmar on 127.0.0.1:$VELMAR_DB_PORT, password in $run_dir/db/velmar.password
  ODBC driver:     $VELMAR_ODBC_DRIVER

INFO

# Without a display the program runs on the offscreen platform.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
export VELMAR_HOME=$run_dir/home
status=0
"$VELMAR_BUILD/src/programs/velmar" || status=$?
echo "velmar ended with status $status"

if ((serve)); then
  echo "the server keeps running; Ctrl-C stops it"
  while kill -0 "$VELMAR_DB_PID" 2>/dev/null; do sleep 1; done
fi
exit $status
