#!/usr/bin/env bash
# Installs the Debian packages of scripts/deps.txt that are missing, then makes sure the
# MariaDB ODBC driver is registered with unixODBC. Safe to run again and again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

mapfile -t wanted < <(grep -v -e '^#' -e '^[[:space:]]*$' "$here/deps.txt")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages and not root: run as root or install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine has no package lists; an old list may name versions no longer served.
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! odbcinst -q -d -n "MariaDB Unicode" >/dev/null 2>&1; then
  driver=$(find /usr/lib -name libmaodbc.so -print -quit)
  [ -n "$driver" ] || { echo "libmaodbc.so not found" >&2; exit 1; }
  printf '[MariaDB Unicode]\nDriver=%s\nDescription=MariaDB Connector/ODBC(Unicode)\nThreading=0\n' "$driver" \
    | odbcinst -i -d -r >/dev/null
fi
