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

# -a picks a free display number; the screen is 1024x768 as a small laptop's.
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    trayer --edge bottom --align right --widthtype pixel --width 96 --height 28 \
        --SetDockType true --transparent false &
    tray=$!
    trap "kill $tray 2>/dev/null" EXIT
    sleep 1
    LC_ALL=C.UTF-8 "$1" "$2"
' screenshots "$build/tests/ui/ui_screenshots" "$out"
ls -l "$out"/*.png
