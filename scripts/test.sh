#!/usr/bin/env bash
# Installs what is missing, builds Lectoria with the sanitizers and runs the whole test suite inside
# the test session (keyring, accessibility bus, X display, sound server).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"

build="${LECTORIA_TEST_BUILD_DIR:-$root/build-tests}"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLECTORIA_SANITIZE=ON -DLECTORIA_WERROR="$werror" -DLECTORIA_BUILD_TESTS=ON
cmake --build "$build"

# Sanitizer settings: report and stop on the first fault; leaks in system libraries are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

exec bash "$root/scripts/test-session.sh" \
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
