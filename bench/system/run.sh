#!/usr/bin/env bash
# Builds and runs the profile-file benchmark; prints each comparison as a ratio
# (ours / QSettings: below 1 ours is faster).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HALVERN_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVERN_BUILD_BENCH=ON -DHALVERN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_inifile
"$build/bench/system/bench_inifile" "$@"
