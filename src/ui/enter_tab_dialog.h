#pragma once

#include <QDialog>

class QLabel;
class QWidget;

namespace vardelo::ui {

// A modal window of fixed size in which Enter moves on to the next control
// as Tab does; on a button, Enter presses it. No button is pressed by Enter
// from another control.
class EnterTabDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;

    // A label standing above its field at the given place, tied to it so a
    // screen reader names the field and Alt plus the marked letter reaches it.
    QLabel* rotulo(const QString& texto, int left, int top, QWidget* campo);
    // Puts a control at its place and size.
    template <typename Widget>
    Widget* posiciona(Widget* widget, int left, int top, int width, int height) {
        widget->setGeometry(left, top, width, height);
        return widget;
    }
    // Centres the window on the screen that holds it (or its parent).
    void centraNaTela();
    // Enter in a field moves on, so no button may look like the one Enter
    // presses; call once the buttons exist.
    void semBotaoPadrao();
    // Centres the window over its parent; on the screen when it has none.
    void centraSobreAJanelaMae();
};

} // namespace vardelo::ui
