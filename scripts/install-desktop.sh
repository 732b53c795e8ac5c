#!/usr/bin/env bash
# Installs Lectoria's desktop entry and icon for the current user, so that the desktop lists the
# application and hands lectoria:// links (the browser's return after signing in) to it.
# Usage: scripts/install-desktop.sh [path of the lectoria program]   (default: build/src/lectoria)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath -m "${1:-$root/build/src/lectoria}")
if [ ! -x "$program" ]; then
    echo "No Lectoria program at $program; build it first." >&2
    exit 1
fi

id=app.lectoria.Lectoria
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
applications="$data_home/applications"
icons="$data_home/icons/hicolor/scalable/apps"
# The tray's glyph, which panels that draw icons by name colour to suit themselves.
symbolic="$data_home/icons/hicolor/symbolic/apps"
mkdir -p "$applications" "$icons" "$symbolic"

# The Exec key's quoting: the path in double quotes with ", `, $ and \ escaped; sed's own
# replacement specials (\, & and the delimiter) escaped once more.
quoted=$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\&/g')
quoted="\"$quoted\""
replacement=$(printf '%s' "$quoted" | sed -e 's/[\\&|]/\\&/g')
entry="$applications/$id.desktop"
sed -e "s|@EXEC@|$replacement|g" "$root/resources/desktop/$id.desktop.in" >"$entry.tmp"
# Run at every start: the desktop's databases are updated only when something changed.
if cmp -s "$entry.tmp" "$entry" && cmp -s "$root/resources/app/$id.svg" "$icons/$id.svg" \
    && cmp -s "$root/resources/app/$id-symbolic.svg" "$symbolic/$id-symbolic.svg"; then
    rm -f "$entry.tmp"
    exit 0
fi
mv -f "$entry.tmp" "$entry"
cp -f "$root/resources/app/$id.svg" "$icons/$id.svg"
cp -f "$root/resources/app/$id-symbolic.svg" "$symbolic/$id-symbolic.svg"

if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$applications" || true
fi
if command -v xdg-mime >/dev/null; then
    xdg-mime default "$id.desktop" x-scheme-handler/lectoria || true
fi
echo "Installed $entry"
