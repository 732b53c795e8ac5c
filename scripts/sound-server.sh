#!/usr/bin/env bash
# The test session's sound server: one null sink, "lectoria_null" at 44100 Hz, behind the PulseAudio
# socket in $XDG_RUNTIME_DIR/pulse. PulseAudio where it is installed; otherwise PipeWire with its
# PulseAudio service and WirePlumber (a desktop's packages put them in PulseAudio's place), started
# here for the session alone: sockets in $XDG_RUNTIME_DIR, configuration and state in a folder there,
# never the user's running daemons or their settings.
#   start   returns once it accepts clients and has the sink
#   stop    returns once it has gone
#   kind    prints "pulseaudio" or "pipewire", whichever start would use; fails where neither is installed
# Tests that take the server away start it again through this script, so it comes back the same.
set -euo pipefail

sink=lectoria_null
rate=44100

kind() {
    if command -v pulseaudio >/dev/null; then
        echo pulseaudio
    elif command -v pipewire >/dev/null && command -v pipewire-pulse >/dev/null && command -v wireplumber >/dev/null; then
        echo pipewire
    else
        return 1
    fi
}

# Its clients and daemons find only the session's own server.
unset PULSE_SERVER PULSE_RUNTIME_PATH PIPEWIRE_REMOTE PIPEWIRE_CORE PIPEWIRE_RUNTIME_DIR PIPEWIRE_CONFIG_DIR
unset WIREPLUMBER_CONFIG_DIR

pulseaudio_start() {
    exec pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
        --log-target="file:$XDG_RUNTIME_DIR/pulse.log" \
        --load="module-native-protocol-unix" \
        --load="module-null-sink sink_name=$sink rate=$rate" \
        --load="module-always-sink"
}

pulseaudio_stop() {
    pulseaudio -k 2>/dev/null || true
    for _ in $(seq 1 200); do
        pulseaudio --check 2>/dev/null || return 0
        sleep 0.05
    done
    echo "the sound server did not stop" >&2
    return 1
}

pipewire_dir="${XDG_RUNTIME_DIR:-}/lectoria-pipewire"

# The graph runs at the sink's rate, so what the sink's monitor records is what was played, sample for
# sample. No devices, no desktop portal, no bell: only what a stream needs to reach the sink.
pipewire_configure() {
    local config="$pipewire_dir/config"
    mkdir -p "$config/pipewire/pipewire-pulse.conf.d" "$config/wireplumber/main.lua.d" "$pipewire_dir/state"
    cat >"$config/pipewire/pipewire.conf" <<CONF
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    link.max-buffers = 16
    default.clock.rate = $rate
    default.clock.allowed-rates = [ $rate ]
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
        args = { factory.name = support.node.driver node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 } }
    { factory = spa-node-factory
        args = { factory.name = support.node.driver node.name = Freewheel-Driver node.group = pipewire.freewheel priority.driver = 19000 node.freewheel = true } }
]
CONF
    # The PulseAudio service keeps the packaged configuration users have; the sink is loaded as the
    # PulseAudio branch loads it.
    cat >"$config/pipewire/pipewire-pulse.conf.d/lectoria.conf" <<CONF
pulse.cmd = [
    { cmd = "load-module" args = "module-null-sink sink_name=$sink rate=$rate" flags = [ ] }
]
CONF
    # WirePlumber's stock policy links streams to the sink; without the Bluetooth part (which needs a
    # login seat and quits without one), device monitors, or the sandbox portal's permission store.
    cat >"$config/wireplumber/wireplumber.conf" <<'CONF'
context.properties = {
    log.level = 2
    wireplumber.script-engine = lua-scripting
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt flags = [ ifexists nofail ] }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-session-manager }
]
wireplumber.components = [
    { name = libwireplumber-module-lua-scripting, type = module }
    { name = main.lua, type = config/lua }
    { name = policy.lua, type = config/lua }
]
CONF
    cat >"$config/wireplumber/main.lua.d/60-lectoria-test-session.lua" <<'CONF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
CONF
}

# Each daemon in the background, its output in a log beside the sockets (never the caller's pipes,
# which a test runner waits on), its id in a file for stop.
pipewire_spawn() {
    local name=$1
    shift
    XDG_CONFIG_HOME="$pipewire_dir/config" XDG_STATE_HOME="$pipewire_dir/state" \
        setsid "$@" </dev/null >>"$XDG_RUNTIME_DIR/$name.log" 2>&1 &
    echo $! >"$pipewire_dir/$name.pid"
}

pipewire_running() {
    local file
    for file in "$pipewire_dir"/*.pid; do
        [ -e "$file" ] || continue
        if kill -0 "$(cat "$file")" 2>/dev/null; then return 0; fi
    done
    return 1
}

pipewire_start() {
    if pipewire_running; then
        echo "the sound server is running already" >&2
        return 1
    fi
    pipewire_configure
    pipewire_spawn pipewire pipewire
    for _ in $(seq 1 200); do
        [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break
        sleep 0.05
    done
    pipewire_spawn wireplumber wireplumber
    pipewire_spawn pipewire-pulse pipewire-pulse
    # Ready once the PulseAudio socket answers with the sink as its default: the session manager
    # chose it, so it is there to link streams.
    for _ in $(seq 1 400); do
        if [ "$(pactl get-default-sink 2>/dev/null)" = "$sink" ]; then return 0; fi
        local file
        for file in "$pipewire_dir"/*.pid; do
            if ! kill -0 "$(cat "$file")" 2>/dev/null; then
                echo "the sound server did not start: $(basename "$file" .pid) ended (see its log in $XDG_RUNTIME_DIR)" >&2
                pipewire_stop
                return 1
            fi
        done
        sleep 0.05
    done
    echo "the sound server did not start" >&2
    pipewire_stop
    return 1
}

pipewire_stop() {
    local file
    for file in "$pipewire_dir"/*.pid; do
        [ -e "$file" ] || continue
        kill "$(cat "$file")" 2>/dev/null || true
    done
    for _ in $(seq 1 200); do
        if ! pipewire_running; then
            rm -f "$pipewire_dir"/*.pid
            return 0
        fi
        sleep 0.05
    done
    echo "the sound server did not stop" >&2
    return 1
}

case "${1:-}" in
start | stop)
    : "${XDG_RUNTIME_DIR:?names the runtime folder the server lives in}"
    server=$(kind) || {
        echo "neither PulseAudio nor PipeWire (with pipewire-pulse and wireplumber) is installed" >&2
        exit 1
    }
    "${server}_$1"
    ;;
kind)
    kind
    ;;
*)
    echo "usage: $0 start|stop|kind" >&2
    exit 2
    ;;
esac
