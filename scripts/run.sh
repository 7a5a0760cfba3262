#!/usr/bin/env bash
# Installs what is missing, builds, starts a private database server with the demo shop
# and a local authorization site that hands out its account, writes a "Demo" profile,
# prints how to reach them and starts the program. When the program ends (or on Ctrl-C)
# both stop. With --serve they stay up after the program until Ctrl-C.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$VELMAR_ROOT/scripts/db.sh"

serve=0
[ "${1:-}" = "--serve" ] && serve=1

run_dir=$VELMAR_BUILD/demo
authsite_pid=
stop_authsite() {
  [ -n "$authsite_pid" ] || return 0
  kill -TERM "$authsite_pid" 2>/dev/null || true
  wait "$authsite_pid" 2>/dev/null || true
  authsite_pid=
}
cleanup() {
  stop_authsite
  velmar_db_stop
}
trap cleanup EXIT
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

velmar_phase "authorization site"
# The operator's login at the site: "demo" with a password made for this run, kept where
# only its owner can read it. The site hands the database account out only to that login.
site_user=demo
site_password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
( umask 077; printf '%s\n' "$site_password" > "$run_dir/site.password" )
VELMAR_AUTHSITE_USER_PASSWORD=$site_password \
VELMAR_AUTHSITE_DB_LOGIN=$VELMAR_DB_USER VELMAR_AUTHSITE_DB_PASSWORD=$VELMAR_DB_PASSWORD \
VELMAR_AUTHSITE_DB_HOST=$VELMAR_DB_HOST VELMAR_AUTHSITE_DB_PORT=$VELMAR_DB_PORT \
VELMAR_AUTHSITE_DB_DRIVER=$VELMAR_ODBC_DRIVER VELMAR_AUTHSITE_DB_VELMAR_DB=$loader_db \
VELMAR_AUTHSITE_DB_KORVEL_DB=$shop_db VELMAR_AUTHSITE_DB_CODEPAGE=- \
  "$VELMAR_BUILD/tests/support/authsite/velmar-authsite" --user "$site_user" \
  >"$run_dir/site.port" 2>"$run_dir/site.log" &
authsite_pid=$!
site_port=
for i in $(seq 1 100); do
  site_port=$(head -n 1 "$run_dir/site.port" 2>/dev/null || true)
  [ -n "$site_port" ] && break
  kill -0 "$authsite_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$site_port" ]; then
  echo "the authorization site did not start; its log:" >&2
  cat "$run_dir/site.log" >&2
  exit 1
fi
printf 'name\tUrl\r\nDemo\t127.0.0.1:%s\r\n' "$site_port" > "$run_dir/home/connect.ini"
velmar_phase ""

cat <<INFO

Demo database is up (pid $VELMAR_DB_PID), logs in $run_dir/db/server.log
  loader database: $loader_db    shop database: $shop_db
  as root:         mariadb --no-defaults --socket=$VELMAR_DB_SOCKET -uroot $loader_db
  program account: user velmar on 127.0.0.1:$VELMAR_DB_PORT, password in $run_dir/db/velmar.password
  ODBC driver:     $VELMAR_ODBC_DRIVER

Authorization site on http://127.0.0.1:$site_port/velmar/auth.html (pid $authsite_pid), log $run_dir/site.log
  profile "Demo":  login $site_user, password in $run_dir/site.password

INFO

# Without a display the program runs on the offscreen platform.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  echo "no display: the program's dialogs cannot be seen or answered; Ctrl-C ends it"
fi
export VELMAR_HOME=$run_dir/home
status=0
"$VELMAR_BUILD/src/programs/velmar" || status=$?
echo "velmar ended with status $status"

if ((serve)); then
  echo "the servers keep running; Ctrl-C stops them"
  while kill -0 "$VELMAR_DB_PID" 2>/dev/null; do sleep 1; done
fi
exit $status
