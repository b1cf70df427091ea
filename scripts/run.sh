#!/usr/bin/env bash
# Sets up, builds and runs the server on an embedded default: the configuration and the data
# directory lie beside the binary in build/. The first run writes the configuration with fresh
# secrets and prints the login once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null

bin_dir=$root/build/src
conf=$bin_dir/kestrelwatch.ini
data=$root/build/data
if [ ! -f "$conf" ]; then
  password=$(openssl rand -hex 8)
  mkdir -p "$data/www" "$data/records"
  umask 077
  cat >"$conf" <<CONF
data_dir = $data

[http]
port = 10008
default_username = admin
default_password = $password
session_key = $(openssl rand -hex 17)

[user]
default_password = $(openssl rand -hex 8)

[activity]
port = 12345
record_root = $data/records/
CONF
  echo "Configuration written to $conf"
  echo "Console login: admin / $password (shown once; it is in the configuration file)"
fi
exec "$bin_dir/kestrelwatch" "$@"
