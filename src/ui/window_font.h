#pragma once

#include <QFont>

namespace vardelo::ui {

// The program's windows were drawn for Tahoma 8; Linux desktops rarely have
// it, so the desktop's own sans font takes its place at the same size.
QFont fonteDaJanela();

} // namespace vardelo::ui
