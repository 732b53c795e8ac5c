#!/usr/bin/env bash
# Installs what is missing, builds Lectoria and starts it beside the local reference speech service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"

build="${LECTORIA_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLECTORIA_BUILD_TESTS=OFF
cmake --build "$build"

service="$build/tools/reference-service/lectoria-reference-service"
app="$build/src/lectoria"
service_pid=""
cleanup() { if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

if [ -x "$service" ]; then
    "$service" --port 8765 &
    service_pid=$!
    echo "Started the reference speech service on http://127.0.0.1:8765/"
fi

if [ -x "$app" ]; then
    "$app" "$@"
else
    echo "Built the Lectoria libraries in $build; the application itself is not built yet."
    if [ -n "$service_pid" ]; then
        echo "The reference service runs until you press Ctrl+C."
        wait "$service_pid"
    fi
fi
