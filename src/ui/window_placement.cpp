/*
 * Fits a window to the free area of a screen, centres it, then pushes it back inside the edges.
 */
#include "ui/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vardelo::ui {

void placeOverMainWindow(QWidget& window) {
    QWidget* mae = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    QScreen* tela = mae && mae->isVisible() ? mae->screen() : window.screen();
    if (!tela)
        return;
    const QRect livre = tela->availableGeometry();
    window.resize(window.size().boundedTo(livre.size()));
    QRect area = window.frameGeometry();
    area.moveCenter(mae && mae->isVisible() ? mae->frameGeometry().center() : livre.center());
    // QRect's right edge is inclusive: on 0 to 1919, a frame 800 wide may start at 1120 at most.
    // The max keeps clamp's bounds in order when the frame is wider than the area.
    area.moveLeft(std::clamp(area.left(), livre.left(),
                             std::max(livre.left(), livre.right() - area.width() + 1)));
    area.moveTop(std::clamp(area.top(), livre.top(),
                            std::max(livre.top(), livre.bottom() - area.height() + 1)));
    window.move(area.topLeft());
}

} // namespace vardelo::ui
