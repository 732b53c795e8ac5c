#!/usr/bin/env bash
# Builds the benchmarks in an optimised build and runs them all (or those matching the arguments).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="${LECTORIA_BENCH_BUILD_DIR:-$root/build-bench}"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLECTORIA_BUILD_TESTS=OFF \
        -DLECTORIA_BUILD_BENCHMARKS=ON
fi
cmake --build "$build"
# Every benchmark runs inside a test session of its own (a display, a sound server, a keyring and a
# session bus), or in the one this script was started in, so that those which need one measure
# rather than skip. Benchmarks whose subject
# spreads its work over the cores (the PDF import extracts pages on every core, the PDF reader draws
# pages on a thread of its own) run unpinned; the PDF import prints its ratio to pdftotext from rounds
# of the same run. So do the application benchmarks: the application's threads (sound, service,
# import) are part of what they measure. The others run on one core, where their figures are
# steadiest.
unpinned=(bench_pdfimport bench_libraryimports bench_pdfreader bench_startup bench_playback bench_pdfmemory)
pin=(taskset -c 0)
if ! taskset -c 0 true 2>/dev/null; then pin=(); fi
session=(bash "$root/scripts/test-session.sh")
if [ -n "${LECTORIA_IN_TEST_SESSION:-}" ]; then session=(); fi
for bench in $(find "$build/bench" -type f -executable -name 'bench_*' | sort); do
    name=$(basename "$bench")
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    if printf '%s\n' "${unpinned[@]}" | grep -qx "$name"; then
        echo "== $name (all cores)"
        "${session[@]}" "$bench"
    else
        echo "== $name"
        "${session[@]}" "${pin[@]}" "$bench"
    fi
done
