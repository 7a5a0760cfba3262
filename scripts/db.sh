# Private MariaDB server for tests, the demo and benchmarks. Source this file, then:
#   velmar_db_start DIR   starts a server with its data, socket, pid and log under DIR,
#                         creates the program's account and exports VELMAR_DB_* for it;
#   velmar_db_stop        stops that server by its pid and waits until it is gone.
# The server is a plain process, never a system service, on 127.0.0.1 and a free port.

velmar_db_free_port() {
  local port tries
  for tries in $(seq 1 50); do
    port=$((20000 + RANDOM % 20000))
    # A refused connection means nobody listens there.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

velmar_db_start() {
  local dir=$1 port i
  # The server's temporary files (internal work tables of big queries) stay in its own
  # directory: /tmp is shared with other programs that clean it.
  mkdir -p "$dir/tmp"
  VELMAR_DB_DIR=$dir
  if ! mariadb-install-db --no-defaults --datadir="$dir/data" --user="$(id -un)" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1; then
    cat "$dir/install.log" >&2
    return 1
  fi
  port=$(velmar_db_free_port) || { echo "no free port for the database" >&2; return 1; }
  # The server's own default (strict) sql_mode, as a shop's server would have it: the
  # program makes its sessions lenient itself. Durability is traded for speed: this
  # server only ever holds throw-away data. Its temporary files stay in its own
  # directory: a server starting deletes every "#sql" file of its tmpdir, so servers
  # sharing /tmp would delete each other's on-disk temporary tables mid-statement.
  mkdir -p "$dir/tmp"
  mariadbd --no-defaults --user="$(id -un)" --datadir="$dir/data" --tmpdir="$dir/tmp" \
    --socket="$dir/mysqld.sock" --pid-file="$dir/mysqld.pid" \
    --port="$port" --bind-address=127.0.0.1 --log-error="$dir/server.log" \
    --tmpdir="$dir/tmp" \
    --local-infile=1 \
    --max-allowed-packet=256M --max-connections=500 \
    --innodb-flush-log-at-trx-commit=2 --innodb-buffer-pool-size=512M \
    --innodb-log-file-size=256M --innodb-doublewrite=0 --sync-binlog=0 \
    --skip-name-resolve >/dev/null 2>&1 &
  VELMAR_DB_PID=$!
  for i in $(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$VELMAR_DB_PID" 2>/dev/null; then
      echo "the database server did not start; its log:" >&2
      cat "$dir/server.log" >&2
      VELMAR_DB_PID=
      return 1
    fi
    sleep 0.1
  done
  if ! mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; then
    echo "the database server does not answer after 30 s; its log:" >&2
    cat "$dir/server.log" >&2
    velmar_db_stop
    return 1
  fi

  # The program's account: a fresh random password each time, never a built-in one.
  VELMAR_DB_PASSWORD=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
  mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot <<SQL || { velmar_db_stop; return 1; }
CREATE USER 'velmar'@'127.0.0.1' IDENTIFIED BY '$VELMAR_DB_PASSWORD';
CREATE USER 'velmar'@'localhost' IDENTIFIED BY '$VELMAR_DB_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO 'velmar'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'velmar'@'localhost' WITH GRANT OPTION;
SQL
  export VELMAR_DB_DIR VELMAR_DB_PID VELMAR_DB_PASSWORD
  export VELMAR_DB_HOST=127.0.0.1 VELMAR_DB_PORT=$port VELMAR_DB_SOCKET="$dir/mysqld.sock"
  export VELMAR_DB_USER=velmar VELMAR_ODBC_DRIVER="MariaDB Unicode"
}

# Runs the mariadb client as root on the private server: velmar_db_sql [DB] < file.sql
velmar_db_sql() {
  mariadb --no-defaults --socket="$VELMAR_DB_SOCKET" -uroot --default-character-set=utf8mb4 "$@"
}

velmar_db_stop() {
  local pid=${VELMAR_DB_PID:-} i
  [ -n "$pid" ] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  fi
  VELMAR_DB_PID=
}
