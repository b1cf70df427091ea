# Sourced by the benchmarks: builds the Release binary and runs it in a temporary directory.
# Needs $root (the repository).

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

bench_build() {
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DKW_BUILD_TESTS=OFF >/dev/null
}

# Starts the server in directory $1 with the configuration read from stdin (default-section keys
# first), to which free HTTP and activity ports and a record root in $1 are added; waits until it
# serves. Sets $server, $http_port and $activity_port.
bench_start_server() {
  local work=$1
  cp "$root/build-bench/src/kestrelwatch" "$work/"
  http_port=$(free_port)
  activity_port=$(free_port)
  {
    cat
    printf '[http]\nport = %s\n[activity]\nport = %s\nrecord_root = %s/records/\n' "$http_port" "$activity_port" "$work"
  } >"$work/kestrelwatch.ini"
  "$work/kestrelwatch" >"$work/stdout.txt" 2>"$work/stderr.txt" &
  server=$!
  for _ in $(seq 1 100); do grep -q "log files -->" "$work/stderr.txt" 2>/dev/null && break; sleep 0.1; done
}
