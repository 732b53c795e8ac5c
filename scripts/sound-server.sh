#!/usr/bin/env bash
# The test session's sound server: PulseAudio with one null sink, "lectoria_null", on the socket in
# $XDG_RUNTIME_DIR/pulse. "start" returns once it accepts clients, "stop" once it has gone. Tests that
# take the server away start it again through this script, so it comes back the same.
set -euo pipefail

case "${1:-}" in
start)
    exec pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
        --log-target="file:$XDG_RUNTIME_DIR/pulse.log" \
        --load="module-native-protocol-unix" \
        --load="module-null-sink sink_name=lectoria_null rate=44100" \
        --load="module-always-sink"
    ;;
stop)
    pulseaudio -k 2>/dev/null || true
    for _ in $(seq 1 200); do
        pulseaudio --check 2>/dev/null || exit 0
        sleep 0.05
    done
    echo "the sound server did not stop" >&2
    exit 1
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
