#!/usr/bin/env bash
# Runs a command inside the session the tests need: a private D-Bus session bus with an unlocked
# keyring and an accessibility bus, an X display with a window manager, and a sound server with a
# null sink. Each part starts only when its program is installed; everything stops on exit.
set -euo pipefail

# The application tests serve the build's fixed service port on loopback: a network of its own (only
# loopback, up) keeps sessions that run at once on one machine apart. Without the privilege for it,
# the machine's network is shared.
if [ -z "${LECTORIA_IN_TEST_SESSION:-}" ] && [ -z "${LECTORIA_OWN_NETWORK:-}" ] \
    && command -v unshare >/dev/null && command -v ip >/dev/null && unshare -n ip link set lo up 2>/dev/null; then
    export LECTORIA_OWN_NETWORK=1
    exec unshare -n -- bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
session_dir=$(mktemp -d /tmp/lectoria-session.XXXXXX)
pids=()
sound_server=
cleanup() {
    if [ -n "$sound_server" ]; then bash "$here/sound-server.sh" stop || true; fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$session_dir"
}
trap cleanup EXIT

export HOME="$session_dir/home"
export XDG_RUNTIME_DIR="$session_dir/runtime"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# A private session bus, started after the private home so that it and every service it starts see
# that home. It activates services only from a folder of the session's own, empty unless a test puts
# something there: the machine's desktop portals, dconf and the like never start in a test, so the
# suite runs the same on a bare machine and on a desktop. A session inside another keeps its bus.
if [ -z "${LECTORIA_IN_TEST_SESSION:-}" ]; then
    export LECTORIA_IN_TEST_SESSION=1
    if command -v dbus-daemon >/dev/null; then
        mkdir -p "$session_dir/bus-services"
        cat >"$session_dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$session_dir</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$session_dir/bus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
CONF
        dbus-daemon --config-file="$session_dir/bus.conf" --nofork --nopidfile --print-address=3 \
            3>"$session_dir/bus-address" 2>"$session_dir/bus.log" &
        pids+=($!)
        for _ in $(seq 1 100); do [ -s "$session_dir/bus-address" ] && break; sleep 0.05; done
        DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$session_dir/bus-address")
        export DBUS_SESSION_BUS_ADDRESS
    else
        # Never the desktop's own bus.
        unset DBUS_SESSION_BUS_ADDRESS
    fi
fi

if command -v Xvfb >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do [ -s "$session_dir/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(cat "$session_dir/display")"
    if command -v openbox >/dev/null; then
        # Its stock keys but Super+E, which is Lectoria's global hot key.
        openbox_config=()
        if [ -f /etc/xdg/openbox/rc.xml ]; then
            sed '/<keybind key="W-e">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$session_dir/openbox-rc.xml"
            openbox_config=(--config-file "$session_dir/openbox-rc.xml")
        fi
        openbox --sm-disable "${openbox_config[@]}" >"$session_dir/openbox.log" 2>&1 &
        pids+=($!)
    fi
fi

if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    if command -v gnome-keyring-daemon >/dev/null; then
        # An empty password creates and unlocks the login keyring of this private home.
        eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
        eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
        export GNOME_KEYRING_CONTROL
    fi
    if [ -x /usr/libexec/at-spi-bus-launcher ]; then
        # It keeps "assistive technologies on" as a desktop setting; the session's bus starts no
        # settings store, so the setting lives for this session only.
        GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately >"$session_dir/atspi.log" 2>&1 &
        pids+=($!)
    fi
fi

# A headless GNOME compositor with XWayland for the tests of Wayland sessions (label "wayland"): they
# find its sockets in LECTORIA_WAYLAND_DISPLAY, LECTORIA_XWAYLAND_DISPLAY and LECTORIA_XWAYLAND_AUTHORITY,
# or why there is none in LECTORIA_WAYLAND_UNAVAILABLE. Every other test keeps the X display above and
# sees no Wayland session.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

# The compositor's screen-cast streams, which its remote-desktop pointer needs to move to a point,
# go to a media server of its own under a name of its own in the session's runtime folder: it never
# meets the user's media server or a sound server of the session. Where it cannot start, the tests
# that point find the reason in LECTORIA_SCREENCAST_UNAVAILABLE.
start_screencast_server() {
    command -v pipewire >/dev/null || { echo "pipewire is not installed"; return 1; }
    local name=lectoria-screencast-0
    cat >"$session_dir/screencast.conf" <<CONF
context.properties = {
    core.daemon = true
    core.name = $name
    support.dbus = false
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-access }
]
CONF
    PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR" PIPEWIRE_CONFIG_DIR="$session_dir" \
        pipewire -c "$session_dir/screencast.conf" >"$session_dir/screencast.log" 2>&1 &
    local server=$!
    pids+=("$server")
    for _ in $(seq 1 200); do
        [ -S "$XDG_RUNTIME_DIR/$name" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -S "$XDG_RUNTIME_DIR/$name" ]; then
        echo "pipewire did not start: $(grep -v '^$' "$session_dir/screencast.log" | tail -n 1)"
        return 1
    fi
    screencast_remote=$name
}
screencast_remote=

start_compositor() {
    command -v mutter >/dev/null || { echo "mutter is not installed"; return 1; }
    command -v Xwayland >/dev/null || { echo "Xwayland is not installed"; return 1; }
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "there is no session bus"; return 1; }
    # mutter wants the X socket folder world-writable and sticky, as X servers make it; made by mutter
    # itself under the usual umask it is not.
    if [ ! -d /tmp/.X11-unix ]; then
        mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix || { echo "/tmp/.X11-unix cannot be made"; return 1; }
    fi
    if [ "$(stat -c %a /tmp/.X11-unix)" != 1777 ]; then
        if [ -O /tmp/.X11-unix ] || [ "$(id -u)" -eq 0 ]; then chmod 1777 /tmp/.X11-unix; fi
        [ "$(stat -c %a /tmp/.X11-unix)" = 1777 ] || { echo "/tmp/.X11-unix is not world-writable"; return 1; }
    fi
    # The command mutter runs once its displays are up tells them, then waits until the session ends.
    mkfifo "$session_dir/compositor-hold"
    exec 8<>"$session_dir/compositor-hold"
    local screencast=()
    if start_screencast_server >"$session_dir/screencast-failure"; then
        screencast=(env PIPEWIRE_REMOTE="$screencast_remote")
    else
        export LECTORIA_SCREENCAST_UNAVAILABLE="$(cat "$session_dir/screencast-failure")"
    fi
    "${screencast[@]}" mutter --headless --wayland --virtual-monitor 1280x800 --sm-disable -- bash -c \
        'printf "%s\n" "$WAYLAND_DISPLAY" "$DISPLAY" "$XAUTHORITY" >"$1.tmp" && mv "$1.tmp" "$1" && exec cat "$2"' \
        bash "$session_dir/compositor" "$session_dir/compositor-hold" >"$session_dir/mutter.log" 2>&1 &
    local compositor=$!
    pids+=("$compositor")
    for _ in $(seq 1 200); do
        [ -s "$session_dir/compositor" ] && break
        kill -0 "$compositor" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -s "$session_dir/compositor" ]; then
        echo "mutter did not start: $(grep -v '^$' "$session_dir/mutter.log" | tail -n 1)"
        return 1
    fi
    local lines
    mapfile -t lines <"$session_dir/compositor"
    case "${lines[0]}" in
    /*) export LECTORIA_WAYLAND_DISPLAY="${lines[0]}" ;;
    *) export LECTORIA_WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/${lines[0]}" ;;
    esac
    export LECTORIA_XWAYLAND_DISPLAY="${lines[1]}" LECTORIA_XWAYLAND_AUTHORITY="${lines[2]}"
}
if ! start_compositor >"$session_dir/compositor-failure"; then
    export LECTORIA_WAYLAND_UNAVAILABLE="$(cat "$session_dir/compositor-failure")"
    echo "No Wayland session for the tests: $LECTORIA_WAYLAND_UNAVAILABLE" >&2
fi

# PulseAudio or PipeWire, whichever the machine has (sound-server.sh). Clients reach it through its
# socket in the session's runtime folder, never through a server the caller's environment names.
unset PULSE_SERVER PULSE_RUNTIME_PATH
if bash "$here/sound-server.sh" kind >/dev/null; then
    sound_server=1
    bash "$here/sound-server.sh" start
    export PULSE_SINK=lectoria_null
fi

"$@"
