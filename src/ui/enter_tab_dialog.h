#pragma once

#include <QDialog>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vardelo::ui {

// A modal window in which Enter moves on to the next control as Tab does; on a button, Enter
// presses it. No button is pressed by Enter from another control. Its controls sit in layouts:
// each field is its design's width times the text's scale, each label and button as large as
// its text needs, and the window as large as its layout, never smaller than its design.
class EnterTabDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;

    // How much larger than the design's (8 pt at 96 dpi) this window's text is; at least 1.
    double escala() const;
    int px(int design) const;
    // A field as wide as the design has it (scaled); its height is its font's.
    template <typename Widget> Widget* largura(Widget* widget, int design) {
        widget->setFixedWidth(px(design));
        return widget;
    }
    // A button at least the design's size (scaled), larger when its text needs it.
    QPushButton* botao(QPushButton* botao, int width, int height);
    // A label standing above its field, tied to it, so a screen reader names the field as the
    // label reads and Alt plus the marked letter reaches it. The field's row (the field and
    // its picker, say) goes below the label when given.
    QVBoxLayout* comRotulo(const QString& texto, QWidget* campo, QBoxLayout* linha = nullptr);
    // Fixes the window's size to what its layout needs, or the design's size when larger.
    void ajustaTamanho(QSize design);
    // Centres the window on the screen that holds it (or its parent).
    void centraNaTela();
    // Enter in a field moves on, so no button may look like the one Enter
    // presses; call once the buttons exist.
    void semBotaoPadrao();
    // Centres the window over its parent; on the screen when it has none.
    void centraSobreAJanelaMae();
};

} // namespace vardelo::ui
