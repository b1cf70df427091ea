#!/usr/bin/env bash
# A throwaway MariaDB server on 127.0.0.1:3306 for the tests, holding the database
# "ovirt_development" and the account kwtest / kwtest-pass.
#   scripts/mariadb-test-server.sh start   starts it (does nothing when it already runs)
#   scripts/mariadb-test-server.sh stop    stops the server that start started
set -euo pipefail
dir=${KW_MARIADB_DIR:-/tmp/kestrelwatch-mariadb}
socket=$dir/mysqld.sock

create_account() {
  "$@" <<'SQL'
CREATE DATABASE IF NOT EXISTS ovirt_development;
CREATE USER IF NOT EXISTS 'kwtest'@'127.0.0.1' IDENTIFIED BY 'kwtest-pass';
GRANT ALL ON ovirt_development.* TO 'kwtest'@'127.0.0.1';
SQL
}

port_taken() { (exec 3<>/dev/tcp/127.0.0.1/3306) 2>/dev/null; }

case "${1:-start}" in
start)
  if [ -S "$socket" ] && mariadb-admin --socket="$socket" -uroot ping >/dev/null 2>&1; then
    exit 0
  fi
  if port_taken; then
    # Another server holds the port: use it when root may create the account there.
    if create_account mariadb -uroot 2>/dev/null; then exit 0; fi
    echo "port 3306 is held by a server this script cannot use" >&2
    exit 1
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  mariadb-install-db --user=root --datadir="$dir/data" --skip-test-db >"$dir/install.log" 2>&1
  setsid mariadbd --user=root --datadir="$dir/data" --socket="$socket" --pid-file="$dir/mysqld.pid" \
    --port=3306 --bind-address=127.0.0.1 --skip-name-resolve --log-error="$dir/error.log" \
    </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 150); do
    mariadb-admin --socket="$socket" -uroot ping >/dev/null 2>&1 && break
    sleep 0.2
  done
  create_account mariadb --socket="$socket" -uroot
  ;;
stop)
  if [ -f "$dir/mysqld.pid" ]; then
    pid=$(cat "$dir/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
