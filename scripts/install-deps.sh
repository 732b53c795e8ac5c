#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Lectoria needs.
# Used by both README commands; safe to run again (apt skips what is present).
set -euo pipefail

packages=(
    # toolchain; ccache and lld make rebuilds and links cheaper where present
    build-essential cmake ninja-build pkg-config git clang ccache lld
    # Qt and coroutines
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev qcoro-qt6-dev
    libgl-dev
    # interface face, and colour emoji for the voices' flags
    fonts-inter fonts-noto-color-emoji
    # reader faces of their own design: a serif for "New York", Charter's design for "Charter", a
    # geometric sans for "Avenir"
    fonts-noto-core fonts-sil-charis fonts-manrope
    # documents
    libpoppler-qt6-dev libpoppler-private-dev libzip-dev zlib1g-dev libxml2-dev libicu-dev libfontconfig-dev
    libhunspell-dev libexttextcat-dev
    # line-end hyphens: a dictionary for each language of the voice catalogue that Debian has
    hunspell-en-us hunspell-en-gb hunspell-es hunspell-fr hunspell-hi hunspell-it hunspell-pt-br
    # PDF fixtures with Hebrew and Arabic text
    fonts-dejavu-core
    libreoffice-writer-nogui bubblewrap
    # audio
    libmpg123-dev libsoundtouch-dev libpulse-dev lame
    # speech service
    libespeak-ng-dev espeak-ng-data libmp3lame-dev
    # keyring and desktop
    libsecret-1-dev gnome-keyring dbus dbus-x11 at-spi2-core
    # the hang watchdog follows the GUI thread's GLib main loop
    libglib2.0-dev
    # the desktop entry and the lectoria:// link handler (scripts/install-desktop.sh)
    desktop-file-utils xdg-utils
    # software updates: Ed25519 signatures
    libssl-dev
    libx11-dev libx11-xcb-dev libxcb1-dev libxtst-dev libxfixes-dev libxres-dev
    # test display; the sound server's tools work with either server (below)
    xvfb xauth openbox pulseaudio-utils
    # a terminal outside accessibility, for the selection tests
    xterm
    # window tests: activating other applications' windows
    xdotool
    # Wayland session tests: a headless GNOME compositor with XWayland, GNOME's keyboard-settings
    # schemas, and a text editor that is a native Wayland client
    mutter xwayland gnome-settings-daemon-common gedit
    # a web browser whose document holds each paragraph as an embedded object (X11 and Wayland)
    firefox-esr
    # the media server of the compositor's screen-cast stream, through which its pointer goes to a
    # point; only the daemon, which leaves the machine's sound server as it is
    pipewire-bin
    # fuzz harnesses (libFuzzer for clang)
    libclang-rt-14-dev
    # benchmarks
    libbenchmark-dev poppler-utils
)

# The test session's sound server: PulseAudio, unless the machine has PipeWire's PulseAudio service,
# which conflicts with it (a desktop's packages bring it); then the session runs a private PipeWire with
# WirePlumber instead (scripts/sound-server.sh). Never one server swapped for the other, nor the older
# session manager, which conflicts with WirePlumber: with it the sound tests skip.
is_installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" = "install ok installed" ]; }
if ! is_installed pipewire-pulse; then
    packages+=(pulseaudio)
elif ! is_installed pipewire-media-session; then
    packages+=(pipewire-bin wireplumber)
else
    echo "PipeWire runs with pipewire-media-session here: the tests that need a sound server will skip." >&2
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# One query for all: the commands run this at every start.
declare -A installed=()
while read -r name want ok state; do
    if [ "$want $ok $state" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    if [ -z "${installed[$p]:-}" ]; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update
    # Through env: sudo drops the caller's environment, so a plain assignment would not reach apt-get.
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
