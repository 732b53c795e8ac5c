#!/usr/bin/env bash
# Builds lectoria-gallery and draws every screen of the interface, light and dark, into
# build-shots/ (offscreen, en_US), so a person can look at the whole interface at once; then writes
# build-shots/index.html, which shows every picture under its name. A run without names draws
# everything and first removes the pictures of earlier runs, so the folder and its index show one run.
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
gallery="$build/tools/gallery/lectoria-gallery"

mkdir -p "$out"
if [ $# -eq 0 ]; then
    rm -f "$out"/*.png "$out/index.html"
fi
LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen "$gallery" --out "$out" "$@"

# The index: the screens in the gallery's order, each with the pictures found for it.
html_escape() {
    local text=$1
    text=${text//&/&amp;}
    text=${text//</&lt;}
    text=${text//>/&gt;}
    text=${text//\"/&quot;}
    printf '%s' "$text"
}
index="$out/index.html"
count=0
{
    cat <<'HEAD'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Lectoria — every screen</title>
<style>
body { font: 14px/1.4 Inter, sans-serif; margin: 24px; background: #f4f4f2; color: #1d1d1b; }
h1 { font-size: 22px; }
nav { columns: 4 220px; margin-bottom: 32px; font-size: 12px; }
nav a { display: block; color: #35558a; text-decoration: none; }
section { margin: 0 0 40px; }
h2 { font: 600 15px/1.4 ui-monospace, monospace; margin: 0 0 8px; }
.pictures { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
figure { margin: 0; }
figure img { display: block; max-width: 100%; border: 1px solid #d0d0cc; zoom: 0.5; }
figcaption { font-size: 12px; color: #6b6b66; margin-top: 4px; }
</style>
</head>
<body>
<h1>Lectoria — every screen</h1>
<p>Drawn by <code>scripts/screenshots.sh</code> (the gallery tool in <code>tools/gallery</code>), offscreen at
twice the logical resolution. Each screen is shown in the colour schemes it has.</p>
HEAD
    names=()
    while IFS= read -r name; do
        [ -n "$name" ] || continue
        if [ -f "$out/$name-light.png" ] || [ -f "$out/$name-dark.png" ]; then
            names+=("$name")
        fi
    done < <(QT_QPA_PLATFORM=offscreen "$gallery" --list)
    echo "<nav>"
    for name in "${names[@]}"; do
        printf '<a href="#%s">%s</a>\n' "$(html_escape "$name")" "$(html_escape "$name")"
    done
    echo "</nav>"
    for name in "${names[@]}"; do
        escaped=$(html_escape "$name")
        printf '<section id="%s">\n<h2>%s</h2>\n<div class="pictures">\n' "$escaped" "$escaped"
        for scheme in light dark; do
            if [ -f "$out/$name-$scheme.png" ]; then
                printf '<figure><img src="%s-%s.png" alt="%s, %s" loading="lazy"><figcaption>%s</figcaption></figure>\n' \
                    "$escaped" "$scheme" "$escaped" "$scheme" "$scheme"
                count=$((count + 1))
            fi
        done
        printf '</div>\n</section>\n'
    done
    echo "</body>"
    echo "</html>"
} > "$index.tmp"
mv "$index.tmp" "$index"
echo "$index: ${#names[@]} screens, $count pictures"
