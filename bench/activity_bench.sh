#!/usr/bin/env bash
# Activity channel benchmark on loopback: throughput with 1,000 reporting agents, and resident
# memory per idle identified connection with 10,000 agents. Prints the figures; never fails on them.
#   bench/activity_bench.sh [--agents 1000] [--rate 40] [--seconds 20] [--idle 10000]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
agents=1000 rate=40 seconds=20 idle=10000
while [ $# -gt 0 ]; do
  case "$1" in
    --agents) agents=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

source "$root/bench/server.sh"
bench_build
work=$(mktemp -d /tmp/kw-bench-XXXXXX)
server=""
trap '[ -n "$server" ] && { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }; rm -rf "$work"' EXIT
bench_start_server "$work" </dev/null

# One desk per agent, each with a directory of its own.
python3 - "$work/kestrelwatch.db" "$agents" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=10)
db.executemany("INSERT INTO t_desks (id, deskname, username, deskkey) VALUES (?, ?, ?, ?)",
               [("id%05d" % i, "desk%d" % i, "user%d" % i, "KEY%d" % i) for i in range(int(sys.argv[2]))])
db.commit()
PY
keys=$(python3 -c "print(','.join('KEY%d' % i for i in range($agents)))")

cpu_ticks() { awk '{print $14 + $15}' "/proc/$server/stat"; }
rss_kib() { awk '/VmRSS/ {print $2}' "/proc/$server/status"; }
tick=$(getconf CLK_TCK)

echo "== throughput: $agents agents, $rate reports/s each, ${seconds}s"
before=$(cpu_ticks)
result=$("$root/build-bench/tools/agent-sim/agent-sim" --port "$activity_port" --keys "$keys" --agents "$agents" \
         --rate "$rate" --seconds "$seconds")
after=$(cpu_ticks)
sleep 1
rows=$(find "$work/records" -name '*.csv' -exec cat {} + | wc -l)
written=$(cat "$work"/logs/*.log | grep -c ': writerecord is start$' || true)
echo "$result"
reports=$(sed -E 's/.*reports=([0-9]+).*/\1/' <<<"$result")
expected=$(sed -E 's/.*expected_rows=([0-9]+).*/\1/' <<<"$result")
elapsed=$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$result")
python3 - "$reports" "$elapsed" "$before" "$after" "$tick" "$rows" "$expected" "$written" <<'PY'
import sys
reports, elapsed, before, after, tick, rows, expected, written = sys.argv[1:]
elapsed = float(elapsed)
cpu = (int(after) - int(before)) / int(tick)
print(f"reports/s: {int(reports) / elapsed:.0f}")
print(f"server CPU: {cpu:.1f} s over {elapsed:.1f} s ({100 * cpu / elapsed:.0f}% of one core), "
      f"{1e6 * cpu / int(reports):.0f} us per report")
print(f"spans the agents closed: {expected}; spans the server wrote: {written}; rows on disk: {rows}")
print(f"rows lost: {int(written) - int(rows)}; reports that TCP delivered together with another: "
      f"{int(expected) - int(written)}")
PY

echo "== memory: $idle idle identified connections"
base=$(rss_kib)
"$root/build-bench/tools/agent-sim/agent-sim" --port "$activity_port" --keys "$keys" --agents "$idle" --idle \
  --seconds 15 >"$work/idle.txt" &
sim=$!
peak=$base
for _ in $(seq 1 28); do
  sleep 0.5
  now=$(rss_kib)
  [ "$now" -gt "$peak" ] && peak=$now
done
wait "$sim" || true
cat "$work/idle.txt"
python3 - "$base" "$peak" "$idle" <<'PY'
import sys
base, peak, idle = map(int, sys.argv[1:])
print(f"resident memory: {base} KiB before, {peak} KiB with the connections open: "
      f"{(peak - base) * 1024 / idle:.0f} bytes per idle connection")
PY
