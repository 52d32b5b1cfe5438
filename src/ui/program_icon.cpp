#include "ui/program_icon.h"

// Resources compiled into a static library are registered by hand: nothing
// else refers to their initialiser, so the linker would drop it.
static void registerIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace vardelo::ui {

namespace {

QIcon icon(const QString& name) {
    static const bool registered = (registerIcons(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/vardelo/") + name);
}

} // namespace

QIcon programIcon() {
    return icon(QStringLiteral("vardelo-backup.svg"));
}

QIcon attentionIcon() {
    return icon(QStringLiteral("vardelo-backup-atencao.svg"));
}

} // namespace vardelo::ui
