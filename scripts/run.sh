#!/usr/bin/env bash
# Installs what is missing, builds Lectoria, installs its desktop entry (so the browser's sign-in
# returns to it) and starts it beside the local reference speech service, which stops when Lectoria
# quits. The service keeps its accounts and sessions in the user's data folder, so the user stays
# signed in from one run to the next.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"

build="${LECTORIA_BUILD_DIR:-$root/build}"
# Configured once; the build configures again by itself when a CMake file changed.
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLECTORIA_BUILD_TESTS=OFF
fi
cmake --build "$build"

service="$build/tools/reference-service/lectoria-reference-service"
app="$build/src/lectoria"
port=8765
service_pid=""
service_log=$(mktemp)
cleanup() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    rm -f "$service_log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bash "$root/scripts/install-desktop.sh" "$app"

if [ -x "$service" ]; then
    "$service" --port "$port" >"$service_log" 2>&1 &
    service_pid=$!
    # Lectoria starts only once the service listens (or says why it cannot).
    until grep -q "Listening on" "$service_log"; do
        if ! kill -0 "$service_pid" 2>/dev/null; then
            cat "$service_log" >&2
            echo "The reference speech service did not start; is port $port in use?" >&2
            service_pid=""
            exit 1
        fi
        sleep 0.1
    done
    echo "Started the reference speech service on http://127.0.0.1:$port/ (sign-in page: /desktop)"
fi

"$app" "$@"
