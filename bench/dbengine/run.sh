#!/usr/bin/env bash
# Builds and runs the grid model benchmark (the model over a Paradox table against
# QSqlQueryModel over SQLite); prints each figure as a ratio (model / peer: below 1 the
# model is faster).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HALVERN_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVERN_BUILD_BENCH=ON -DHALVERN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_datasetmodel --parallel 2
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/dbengine/bench_datasetmodel" "$@"
