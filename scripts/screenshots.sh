#!/usr/bin/env bash
# Pictures of the main window, the job editor and the settings window, taken
# under a private Xvfb screen with a system tray beside them (the tray icon
# shows at the bottom right). Usage: scripts/screenshots.sh [output folder]
# (default build/screenshots). Needs a Qt build in build/dev (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vardelo_install_missing "${VARDELO_SCREENSHOT_PACKAGES[@]}"

build=${BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
cmake --build "$build" --target ui_screenshots >/dev/null

# -a picks a free display number; the screen is 1024x768 as a small laptop's,
# and 1.5 times that for the pictures at 144 dpi.
shoot() { # <screen> <scale> <folder>
    mkdir -p "$3"
    xvfb-run -a -s "-screen 0 $1x24 -nolisten tcp" bash -c '
        trayer --edge bottom --align right --widthtype pixel --width $((96 * ${2%.*})) \
            --height 28 --SetDockType true --transparent false &
        tray=$!
        trap "kill $tray 2>/dev/null" EXIT
        sleep 1
        LC_ALL=C.UTF-8 QT_SCALE_FACTOR=$2 "$3" "$4"
    ' screenshots "$1" "$2" "$build/tests/ui/ui_screenshots" "$3"
}
shoot 1024x768 1 "$out"
shoot 1536x1152 1.5 "$out/144dpi"
ls -l "$out"/*.png "$out"/144dpi/*.png
