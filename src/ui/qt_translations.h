#pragma once

class QCoreApplication;

namespace vardelo::ui {

// Qt's own texts (the buttons of its message boxes, its file dialogs, a field's context menu)
// in Portuguese, as every other text of the program is: the system's Portuguese when the system
// speaks it, else Brazilian Portuguese. They come from Debian's qt6-translations-l10n; without
// it they stay in English. False when none could be loaded.
bool instalaTraducoesDoQt(QCoreApplication& application);

} // namespace vardelo::ui
