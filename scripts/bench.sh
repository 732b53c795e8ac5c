#!/usr/bin/env bash
# Builds the benchmarks in an optimised build and runs them all (or those matching the arguments).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="${LECTORIA_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLECTORIA_BUILD_TESTS=OFF -DLECTORIA_BUILD_BENCHMARKS=ON
cmake --build "$build"
for bench in $(find "$build/bench" -type f -executable -name 'bench_*' | sort); do
    name=$(basename "$bench")
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    echo "== $name"
    taskset -c 0 "$bench" || "$bench"
done
