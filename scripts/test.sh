#!/usr/bin/env bash
# Sets up, builds and runs every test: a normal build, then the address+undefined sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

run_suite() {
  local build_dir=$1
  shift
  "$root/scripts/build.sh" "$build_dir" -DKW_WERROR=ON "$@"
  (cd "$build_dir" && ctest -j2 --output-on-failure --timeout 300)
}

run_suite "$root/build"
run_suite "$root/build-asan" -DKW_SANITIZER=address
