/*
 * Chooses the windows' font and measures text against it, so layouts can follow the font really
 * drawn. The measuring functions read the widget's current font, so set the font before calling
 * them.
 */
#include "ui/window_font.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QStringList>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace vardelo::ui {

QFont fonteDaJanela() {
    QFont fonte = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                      ? QFont(QStringLiteral("Tahoma"))
                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fonte.setPointSize(8);
    return fonte;
}

double escalaDoTexto(const QWidget& widget) {
    // 8 pt at 96 dpi is about 10.67 pixels; 12 pt there is 16 pixels, a scale of 1.5.
    constexpr double kPixelsDoProjeto = 8.0 * 96.0 / 72.0;
    const QFont& fonte = widget.font();
    // pointSizeF is not positive when the font was set in pixels; then pixelSize is used.
    const double pixels = fonte.pointSizeF() > 0 ? fonte.pointSizeF() * widget.logicalDpiY() / 72.0
                                                 : static_cast<double>(fonte.pixelSize());
    return std::max(1.0, pixels / kPixelsDoProjeto);
}

} // namespace vardelo::ui

namespace vardelo::ui {

QSize tamanhoDoTexto(const QAbstractButton& botao) {
    const QStyle& estilo = *botao.style();
    const int margem = estilo.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &botao) +
                       estilo.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &botao);
    const QFontMetrics medidas = botao.fontMetrics();
    // The mnemonic mark takes no width: "&Abrir" is measured as "Abrir".
    const QString texto = QString(botao.text()).remove(QLatin1Char('&'));
    return {medidas.horizontalAdvance(texto) + 2 * margem, medidas.height() + 2 * margem};
}

} // namespace vardelo::ui
