#include "ui/window_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace vardelo::ui {

QFont fonteDaJanela() {
    QFont fonte = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                      ? QFont(QStringLiteral("Tahoma"))
                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fonte.setPointSize(8);
    return fonte;
}

} // namespace vardelo::ui
