#!/usr/bin/env bash
# Builds and runs the start-up benchmark; prints the launcher's start against a minimal
# Qt program as ratios (launcher / peer). An argument sets the number of runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HALVERN_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVERN_BUILD_BENCH=ON -DHALVERN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_startup
"$build/bench/startup/bench_startup" "$@"
