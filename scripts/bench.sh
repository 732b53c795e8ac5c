#!/usr/bin/env bash
# Builds the benchmarks in an optimised build and runs them all (or those matching the arguments).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="${LECTORIA_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLECTORIA_BUILD_TESTS=OFF -DLECTORIA_BUILD_BENCHMARKS=ON
cmake --build "$build"
# Benchmarks whose subject spreads its work over the cores (the PDF import extracts pages on every
# core, the PDF reader draws pages on a thread of its own) run unpinned; the PDF import prints its
# ratio to pdftotext from rounds of the same run. The others run on one core, where their figures
# are steadiest.
parallel_by_design=(bench_pdfimport bench_libraryimports bench_pdfreader)
# The application benchmarks run the application on a display with a sound server, keyring and
# session bus of their own, also unpinned: its threads (sound, service, import) are part of what they
# measure.
needs_session=(bench_startup bench_playback bench_pdfmemory)
for bench in $(find "$build/bench" -type f -executable -name 'bench_*' | sort); do
    name=$(basename "$bench")
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    if printf '%s\n' "${needs_session[@]}" | grep -qx "$name"; then
        echo "== $name (own session, all cores)"
        bash "$root/scripts/test-session.sh" "$bench"
    elif printf '%s\n' "${parallel_by_design[@]}" | grep -qx "$name"; then
        echo "== $name (all cores)"
        "$bench"
    else
        echo "== $name"
        taskset -c 0 "$bench" || "$bench"
    fi
done
