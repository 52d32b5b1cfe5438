#include "ui/program_icon.h"

// Resources compiled into a static library are registered by hand: nothing
// else refers to their initialiser, so the linker would drop it.
static void registerIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace vardelo::ui {

QIcon programIcon() {
    static const bool registered = (registerIcons(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/vardelo/vardelo-backup.svg"));
}

} // namespace vardelo::ui
