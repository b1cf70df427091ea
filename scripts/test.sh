#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build, the address+undefined and the thread
# sanitizer builds, then short fuzzing runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

run_suite() {
  local build_dir=$1
  shift
  "$root/scripts/build.sh" "$build_dir" "$@"
  (cd "$build_dir" && ctest -j2 --output-on-failure --timeout 300)
}

# Warnings are errors in the normal build; g++ 12 warns falsely inside the standard library once
# the sanitizers instrument it, so the sanitizer builds only show them.
run_suite "$root/build" -DKW_WERROR=ON
run_suite "$root/build-asan" -DKW_SANITIZER=address -DKW_WERROR=OFF
run_suite "$root/build-tsan" -DKW_SANITIZER=thread -DKW_WERROR=OFF

# Short fuzzing runs of the parsers that take outside input: the configuration, request queries
# and agent messages. A crash or a hang fails the run.
"$root/scripts/fuzz.sh" 30
