#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on a copy of its seeds:
#   scripts/fuzz.sh [seconds per target, default 30]
# A crash or an input that runs over 10 s leaves that input in build-fuzz/ and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build_dir=$root/build-fuzz
targets=(ini_reader query_binder agent_session)
CXX=clang++ cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_SANITIZER=fuzz \
  -DKW_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j2 --target "${targets[@]/#/fuzz_}"
for name in "${targets[@]}"; do
  corpus=$build_dir/corpus/$name
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/$name/"* "$corpus/"
  echo "fuzzing $name for ${seconds}s"
  (cd "$build_dir" && "./fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$corpus" 2>"fuzz-$name.log") ||
    { tail -n 60 "$build_dir/fuzz-$name.log"; exit 1; }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build_dir/fuzz-$name.log" | sed "s/^/  /"
done
