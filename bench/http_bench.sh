#!/usr/bin/env bash
# HTTP benchmark on loopback with wrk: a session look-up (/api/v1/userinfo with a logged-in cookie)
# and a static file of the console mount, with nginx serving the same file as this machine's
# reference. Prints the figures; never fails on them.
#   bench/http_bench.sh [--seconds 10] [--connections 50] [--file-kib 64]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=10 connections=50 file_kib=64
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --file-kib) file_kib=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

source "$root/bench/server.sh"
bench_build
# Only this benchmark needs these.
missing=()
for package in wrk nginx-light curl; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /tmp/kw-http-bench-XXXXXX)
server="" nginx_pid=""
cleanup() {
  [ -n "$server" ] && { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  [ -n "$nginx_pid" ] && { kill "$nginx_pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data/www"
head -c "$((file_kib * 1024))" /dev/urandom >"$work/data/www/bundle.js"
password=bench-$$
bench_start_server "$work" <<CONF
data_dir = $work/data
[http]
default_password = $password
session_key = $(head -c 17 /dev/urandom | od -An -tx1 | tr -d ' \n')
CONF
nginx_port=$(free_port)

digest=$(printf '%s' "$password" | md5sum | cut -d' ' -f1)
cookie=$(curl -s -o /dev/null -D - "http://127.0.0.1:$http_port/api/v1/login?username=admin&password=$digest" |
         sed -n 's/^[Ss]et-[Cc]ookie: \(token=[^;]*\).*/\1/p' | tail -n 1)
[ -n "$cookie" ] || { echo "login failed" >&2; exit 1; }
[ "$(curl -s -H "Cookie: $cookie" "http://127.0.0.1:$http_port/api/v1/userinfo" | head -c 1)" = "{" ] ||
  { echo "userinfo does not answer the logged-in account" >&2; exit 1; }

cat >"$work/nginx.conf" <<CONF
master_process off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
daemon off;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx-tmp;
  proxy_temp_path $work/nginx-tmp;
  fastcgi_temp_path $work/nginx-tmp;
  uwsgi_temp_path $work/nginx-tmp;
  scgi_temp_path $work/nginx-tmp;
  types { application/javascript js; }
  server { listen 127.0.0.1:$nginx_port; root $work/data/www; }
}
CONF
mkdir -p "$work/nginx-tmp"
/usr/sbin/nginx -c "$work/nginx.conf" -e "$work/nginx-error.log" &
nginx_pid=$!
sleep 0.5

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
tick=$(getconf CLK_TCK)
# One wrk thread: the generator and the server share the machine's two cores.
measure() {
  local label=$1 pid=$2 url=$3
  shift 3
  local before after out
  before=$(cpu_ticks "$pid")
  out=$(wrk -t1 -c"$connections" -d"${seconds}s" --latency "$@" "$url")
  after=$(cpu_ticks "$pid")
  python3 - "$label" "$before" "$after" "$tick" "$seconds" <<PY
import re, sys
label, before, after, tick, seconds = sys.argv[1:]
out = """$out"""
rps = float(re.search(r"Requests/sec:\s+([0-9.]+)", out).group(1))
p50 = re.search(r"50%\s+(\S+)", out).group(1)
p99 = re.search(r"99%\s+(\S+)", out).group(1)
errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
cpu = (int(after) - int(before)) / int(tick)
print(f"| {label} | {rps:,.0f} | {p50} | {p99} | {100 * cpu / float(seconds):.0f} % | "
      f"{1e6 * cpu / (rps * float(seconds)):.1f} us | {errors.group(1) if errors else 0} |")
PY
}

echo "$connections connections, ${seconds}s each, file ${file_kib} KiB"
echo "| target | requests/s | p50 | p99 | server CPU | CPU per request | non-2xx |"
echo "|---|---|---|---|---|---|---|"
measure "kestrelwatch /api/v1/userinfo" "$server" "http://127.0.0.1:$http_port/api/v1/userinfo" -H "Cookie: $cookie"
measure "kestrelwatch /bundle.js" "$server" "http://127.0.0.1:$http_port/bundle.js"
measure "nginx /bundle.js" "$nginx_pid" "http://127.0.0.1:$nginx_port/bundle.js"
