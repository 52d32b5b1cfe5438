#include "ui/enter_tab_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace vardelo::ui {

void EnterTabDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (auto* botao = qobject_cast<QAbstractButton*>(focusWidget());
            botao && !botao->isCheckable()) {
            botao->click();
        } else {
            focusNextChild();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QLabel* EnterTabDialog::rotulo(const QString& texto, int left, int top, QWidget* campo) {
    auto* label = new QLabel(texto, this);
    label->setBuddy(campo);
    label->move(left, top);
    label->adjustSize();
    return label;
}

void EnterTabDialog::centraNaTela() {
    QScreen* tela = parentWidget() ? parentWidget()->screen() : screen();
    if (!tela)
        return;
    QRect area = frameGeometry();
    area.moveCenter(tela->availableGeometry().center());
    move(area.topLeft());
}

} // namespace vardelo::ui

namespace vardelo::ui {

void EnterTabDialog::semBotaoPadrao() {
    for (QPushButton* botao : findChildren<QPushButton*>()) {
        botao->setAutoDefault(false);
        botao->setDefault(false);
    }
}

void EnterTabDialog::centraSobreAJanelaMae() {
    QWidget* mae = parentWidget() ? parentWidget()->window() : nullptr;
    if (!mae || !mae->isVisible()) {
        centraNaTela();
        return;
    }
    QRect area = frameGeometry();
    area.moveCenter(mae->frameGeometry().center());
    move(area.topLeft());
}

} // namespace vardelo::ui
