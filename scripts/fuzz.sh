#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang and runs each for a short time.
#   bash scripts/fuzz.sh [--max-len BYTES] [--timeout SECONDS] [seconds per harness, default 20] [harness names...]
# --max-len is the largest input the fuzzer makes or keeps (default 65536); deep nesting and the small
# archives that inflate far need some 1048576. --timeout is the time one input may take before it
# counts as a hang (default 10 s; larger inputs may need 60); harnesses whose seeds stand at the
# readers' limits get more of their own (seed_timeouts below).
# Seeds are written by lectoria_fuzz_seeds; the growing corpus stays in the build folder between
# runs. A crash, hang or broken property leaves its input in <build>/artifacts/<harness>/ and makes the
# script fail after the remaining harnesses have run. Not part of the CI test command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
max_len=65536
timeout=10
while [ $# -gt 0 ]; do
    case "$1" in
        --max-len) max_len="$2"; shift 2 ;;
        --max-len=*) max_len="${1#*=}"; shift ;;
        --timeout) timeout="$2"; shift 2 ;;
        --timeout=*) timeout="${1#*=}"; shift ;;
        *) break ;;
    esac
done
case "$max_len$timeout" in
    *[!0-9]*) echo "--max-len and --timeout take whole numbers" >&2; exit 2 ;;
esac
seconds="${1:-20}"
shift || true
bash "$root/scripts/install-deps.sh"
build="${LECTORIA_FUZZ_BUILD_DIR:-$root/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DLECTORIA_FUZZ=ON
cmake --build "$build" --target lectoria_fuzzers -j "${LECTORIA_FUZZ_JOBS:-3}"

rm -rf "$build/seeds"
"$build/tests/fuzz/lectoria_fuzz_seeds" "$build/seeds"

export QT_QPA_PLATFORM=offscreen
# Harnesses that unpack files do so in a private folder below TMPDIR; memory is much faster there.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The EPUB seeds unpack a book that inflates past the markup limit and render a chapter of more
# elements than one may have: some 40 s under the sanitizers on a loaded machine.
declare -A seed_timeouts=([fuzz_epub]=120)

failed=()
summary=()
for name in $(sort "$build/tests/fuzz/harnesses.txt"); do
    harness="$build/tests/fuzz/$name"
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
    corpus="$build/corpus/$name"
    artifacts="$build/artifacts/$name"
    mkdir -p "$corpus" "$artifacts" "$build/seeds/$name"
    log="$build/logs/$name.log"
    mkdir -p "$(dirname "$log")"
    harness_timeout=$timeout
    if [ -n "${seed_timeouts[$name]:-}" ] && [ "${seed_timeouts[$name]}" -gt "$timeout" ]; then
        harness_timeout=${seed_timeouts[$name]}
    fi
    echo "== $name (${seconds} s, inputs up to $max_len bytes, $harness_timeout s per input)"
    status=0
    "$harness" -max_total_time="$seconds" -timeout="$harness_timeout" -rss_limit_mb=2048 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$build/seeds/$name" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    line="$name: ${runs:-?} runs, ${rate:-?} exec/s, corpus $(ls "$corpus" | wc -l) inputs"
    if [ "$status" -ne 0 ]; then
        failed+=("$name")
        line="$line — FAILED (exit $status), see $log"
        grep -m1 -E 'ERROR: |runtime error|fuzz property broken' "$log" || true
    fi
    echo "$line"
    summary+=("$line")
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "failing harnesses: ${failed[*]}"
    exit 1
fi
