#pragma once

#include <QIcon>

namespace vardelo::ui {

// The program's own icon (tray and windows), drawn as SVG.
QIcon programIcon();

} // namespace vardelo::ui
