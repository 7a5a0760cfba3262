#!/usr/bin/env bash
# Installs what is missing, builds, starts a private database server with the demo shop
# and a local authorization site that hands out its account, writes a "Demo" profile,
# registers the demo nomenclature file and price list with mapped lists and loads them
# with velmar-load, prints the outcome, and starts the desktop program when there is a
# display to show it on. When the program ends (or on Ctrl-C) both servers stop. With --serve they stay up
# afterwards until Ctrl-C.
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
# Text files are read with the formats of the program directory's schema.ini; a new file
# is mapped by the header words beside it.
cp "$VELMAR_ROOT/data/schema.ini" "$VELMAR_ROOT/data/headerwords.txt" "$run_dir/home/"
# "Проверить" of the profile dialog tries the database where the private server listens.
export VELMAR_CHECK_DB_PORT=$VELMAR_DB_PORT
# The program's own templates (the replacement chain numbering) in its directory.
cp -r "$VELMAR_ROOT/data/SQLTemplates" "$run_dir/home/"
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

velmar_phase "demo load"
# The supplier file is registered where the demo keeps its own files; the list maps the
# workbook's columns (no header row: F1.., the first row skipped) and loads weights in
# grams, translations in English.
suppliers=$run_dir/suppliers
mkdir -p "$suppliers"
cp "$VELMAR_ROOT/demo/nomenclature.xlsx" "$suppliers/"
list_id=$(velmar_db_sql -N "$loader_db" <<SQL
INSERT INTO datafile (filename) VALUES ('$suppliers/nomenclature.xlsx');
INSERT INTO detaillist (datafile_id, name, tablename, skipstr_num, col_detail_code, col_producer,
                        col_detail_name, col_detail_weight, col_translate, weight_units,
                        for_lng_id, lng_id)
  VALUES (LAST_INSERT_ID(), 'Номенклатура поставщиков', 'Номенклатура\$', 1, 'F1', 'F2', 'F3',
          'F4', 'F5', 1000, 1, 'en');
SELECT LAST_INSERT_ID();
SQL
)
export VELMAR_HOME=$run_dir/home
load_status=0
summary=$(VELMAR_PASSWORD=$site_password "$VELMAR_BUILD/src/programs/velmar-load" \
            "detaillist_id=$list_id,connection=Demo,login=$site_user,mode=0") || load_status=$?

# The demo price list of provider 1, attached to it so that its discount groups get rates.
cp "$VELMAR_ROOT/demo/prices.xlsx" "$suppliers/"
price_id=$(velmar_db_sql -N "$loader_db" <<SQL
INSERT INTO datafile (filename) VALUES ('$suppliers/prices.xlsx');
INSERT INTO pricelist (datafile_id, name, tablename, skipstr_num, col_detail_code, col_producer,
                       col_comment, col_price_prov, col_ppg_name, col_det_exists, provider_id,
                       for_provider, load_mode)
  VALUES (LAST_INSERT_ID(), 'Прайс Автодеталь-Опт', 'Прайс\$', 1, 'F1', 'F2', 'F3', 'F4', 'F5',
          'F6', 1, 1, 0);
SET @price = LAST_INSERT_ID();
INSERT INTO providers_prices (provider_id, pricelist_id) VALUES (1, @price);
SELECT @price;
SQL
)
price_status=0
price_summary=$(VELMAR_PASSWORD=$site_password "$VELMAR_BUILD/src/programs/velmar-load" \
                  "pricelist_id=$price_id,connection=Demo,login=$site_user,mode=0") || price_status=$?
velmar_phase ""
echo
echo "$summary"
echo "$price_summary"
parts=$(velmar_db_sql -N "$loader_db" -e "SELECT COUNT(*) FROM detail")
echo "the shop now has $parts parts"
velmar_db_sql -N "$loader_db" -e "SELECT CONCAT('price list: ', COUNT(*), ' positions, ',
    COUNT(DISTINCT prd_name), ' producers, ', COUNT(DISTINCT prodgrp), ' discount groups, prices ',
    MIN(price_prov), ' to ', MAX(price_prov)) FROM price_raw WHERE pricelist_id = $price_id;
  SELECT CONCAT('discount rates of provider 1: ', COUNT(*), ' (', GROUP_CONCAT(DISTINCT prodgrp
    ORDER BY prodgrp SEPARATOR ', '), ')') FROM provprodgrp_rate;"

status=$load_status
[ "$status" -ne 0 ] || status=$price_status
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  program_status=0
  "$VELMAR_BUILD/src/programs/velmar" || program_status=$?
  echo "velmar ended with status $program_status"
  [ "$program_status" -eq 0 ] || status=$program_status
else
  echo "no display: the desktop program is not started"
fi

if ((serve)); then
  echo "the servers keep running; Ctrl-C stops them"
  while kill -0 "$VELMAR_DB_PID" 2>/dev/null; do sleep 1; done
fi
exit $status
