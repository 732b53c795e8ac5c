#!/usr/bin/env bash
# Builds lectoria-gallery and draws every screen of the interface, light and dark, into
# build-shots/ (offscreen, en_US), so a person can look at the whole interface at once.
# Usage: scripts/screenshots.sh [NAME-PREFIX...]   (for example: scripts/screenshots.sh kit-buttons)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${LECTORIA_SHOTS_BUILD_DIR:-$root/build-gallery}"
out="${LECTORIA_SHOTS_DIR:-$root/build-shots}"

bash "$root/scripts/install-deps.sh"
# The tests' fakes (scripted speech, a silent audio engine) drive the player's pictures: the tests
# are configured, though only the gallery is built.
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLECTORIA_BUILD_TESTS=ON
else
    cmake -S "$root" -B "$build" -DLECTORIA_BUILD_TESTS=ON > /dev/null
fi
cmake --build "$build" --target lectoria-gallery

mkdir -p "$out"
LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    "$build/tools/gallery/lectoria-gallery" --out "$out" "$@"
