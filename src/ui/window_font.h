#pragma once

#include <QFont>

class QAbstractButton;
class QWidget;

namespace vardelo::ui {

// The program's windows were drawn for Tahoma 8; Linux desktops rarely have
// it, so the desktop's own sans font takes its place at the same size.
QFont fonteDaJanela();

// How much larger than the design's text (8 pt at 96 dpi) the widget's font is drawn; at
// least 1. The design's sizes are multiplied by it, so a window grows with its text (a desktop
// at 144 dpi that does not scale the whole window gives 1.5).
double escalaDoTexto(const QWidget& widget);

// The smallest size that shows a button's whole text: the text, the style's margins and frame.
// Unlike the style's size hint, no minimum width for buttons with text (80 pixels in some
// styles), so a "...." picker stays small.
QSize tamanhoDoTexto(const QAbstractButton& botao);

} // namespace vardelo::ui
