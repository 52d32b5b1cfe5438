#pragma once

class QWidget;

namespace vardelo::ui {

// Over the main window when it is on view (it may live in the tray); else on the screen's
// middle. Never larger than the screen's free area, and whole on it, even when the main window
// stands near an edge. For a window's first show.
void placeOverMainWindow(QWidget& window);

} // namespace vardelo::ui
