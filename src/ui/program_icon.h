#pragma once

#include <QIcon>

namespace vardelo::ui {

// The program's own icon (tray and windows), drawn as SVG.
QIcon programIcon();
// The same icon with a warning badge, for the tray while some job needs attention.
QIcon attentionIcon();

} // namespace vardelo::ui
