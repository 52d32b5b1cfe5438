#!/usr/bin/env bash
# Pictures of the main window, the job editor and the settings window, taken
# under a private Xvfb screen with a system tray beside them (the tray icon
# shows at the bottom right), three times: at 96 dpi on a 1024x768 screen, at
# 144 dpi with the text grown and the windows not scaled (QT_FONT_DPI=144,
# QT_ENABLE_HIGHDPI_SCALING=0) on a 1920x1080 screen, and scaled by 1.5 as a
# whole (QT_SCALE_FACTOR=1.5) on a 1366x768 screen.
# Usage: scripts/screenshots.sh [output folder] (default build/screenshots;
# one subfolder per setting). Needs a Qt build in build/dev (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vardelo_install_missing "${VARDELO_SCREENSHOT_PACKAGES[@]}"

build=${BUILD_DIR:-build/dev}
out=$(realpath -m "${1:-build/screenshots}")
cmake --build "$build" --target ui_screenshots >/dev/null

# shoot <subfolder> <screen> [VAR=value...]: one set of pictures.
shoot() {
    local folder=$out/$1 screen=$2
    shift 2
    mkdir -p "$folder"
    # -a picks a free display number.
    xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" env "$@" bash -c '
        trayer --edge bottom --align right --widthtype pixel --width 96 --height 28 \
            --SetDockType true --transparent false &
        tray=$!
        trap "kill $tray 2>/dev/null" EXIT
        sleep 1
        LC_ALL=C.UTF-8 "$1" "$2"
    ' screenshots "$build/tests/ui/ui_screenshots" "$folder"
}

shoot 96dpi 1024x768
shoot 144dpi 1920x1080 QT_FONT_DPI=144 QT_ENABLE_HIGHDPI_SCALING=0
shoot escala-1.5 1366x768 QT_SCALE_FACTOR=1.5
ls -l "$out"/*/*.png
