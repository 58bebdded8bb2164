#!/usr/bin/env bash
# Builds halvern-db and the table utility benchmark (Release) and runs it: verify and
# rebuild of a 100,000-record table, each as a ratio to halvern-db dump of that table.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HALVERN_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVERN_BUILD_BENCH=ON -DHALVERN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_tableutility halvern-db --parallel 2
HALVERN_DB_TOOL="$build/platform/dbengine/halvern-db" "$build/bench/tableutility/bench_tableutility" "$@"
