#!/usr/bin/env bash
# Installs what is missing, builds Lectoria with the sanitizers and runs the whole test suite inside
# the test session (keyring, accessibility bus, X display, sound server); then runs the application
# scenarios again against the optimised program users run, whose compiler shows faults Debug never does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"

build="${LECTORIA_TEST_BUILD_DIR:-$root/build-tests}"
werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DLECTORIA_SANITIZE=ON -DLECTORIA_WERROR="$werror" -DLECTORIA_BUILD_TESTS=ON
cmake --build "$build"

# The whole suite (no ctest arguments) also covers the optimised program: run.sh's code generation
# (RelWithDebInfo's -O2) without its debug information, which only costs time here. Only the program
# and the coroutine fault test are built, while the Debug suite runs (most of its scenarios wait on
# the one display) and at the lowest priority, so that the tests keep their timing.
optimised=
if [ $# -eq 0 ]; then
    optimised="${LECTORIA_OPTIMISED_BUILD_DIR:-$root/build-optimised}"
    cmake -S "$root" -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DLECTORIA_WERROR="$werror" \
        -DLECTORIA_BUILD_TESTS=ON -DLECTORIA_CHECK_HEADERS=OFF
    rm -f "$optimised/build-status"
    (
        status=0
        nice -n 19 cmake --build "$optimised" --target lectoria tst_coroutinefaults \
            >"$optimised/build.log" 2>&1 || status=$?
        echo "$status" >"$optimised/build-status"
    ) &
fi

# Sanitizer settings: report and stop on the first fault; leaks in system libraries are not ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Arguments are ctest's. The optimised run comes second, and runs even when the first failed.
export LECTORIA_TEST_BUILD="$build" LECTORIA_TEST_OPTIMISED_BUILD="$optimised"
exec bash "$root/scripts/test-session.sh" bash -c '
    status=0
    ctest --test-dir "$LECTORIA_TEST_BUILD" --output-on-failure --parallel "$(nproc)" "$@" || status=1
    optimised=$LECTORIA_TEST_OPTIMISED_BUILD
    [ -n "$optimised" ] || exit "$status"
    echo "== The application scenarios against the optimised program"
    while [ ! -s "$optimised/build-status" ]; do sleep 1; done
    if [ "$(cat "$optimised/build-status")" != 0 ]; then
        cat "$optimised/build.log"
        echo "The optimised program did not build."
        exit 1
    fi
    LECTORIA_PROGRAM="$optimised/src/lectoria" \
        ctest --test-dir "$LECTORIA_TEST_BUILD" --output-on-failure -L "^app\$" || status=1
    ctest --test-dir "$optimised" --output-on-failure -R "^tst_coroutinefaults\$" || status=1
    exit "$status"' test "$@"
