/*
 * Gives dialogs their keyboard handling, scaled sizes, labelled fields and placement. A subclass
 * builds its controls with px(), botao() and comRotulo(), sets its layout, and then calls
 * ajustaTamanho(), which reads that layout and needs it to exist.
 */
#include "ui/enter_tab_dialog.h"

#include "ui/window_font.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vardelo::ui {

void EnterTabDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that one is ignored; with Shift or Ctrl held
    // the key goes to QDialog instead.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A check box is a button too, but a checkable one: Enter leaves its mark alone and moves
        // on.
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

double EnterTabDialog::escala() const {
    return escalaDoTexto(*this);
}

int EnterTabDialog::px(int design) const {
    // Rounds to the nearest pixel: a design width of 25 at scale 1.5 gives 37.5, hence 38.
    return static_cast<int>(std::lround(design * escala()));
}

QPushButton* EnterTabDialog::botao(QPushButton* botao, int width, int height) {
    const QSize texto = tamanhoDoTexto(*botao);
    botao->setFixedSize(std::max(px(width), texto.width()), std::max(px(height), texto.height()));
    return botao;
}

QVBoxLayout* EnterTabDialog::comRotulo(const QString& texto, QWidget* campo, QBoxLayout* linha) {
    auto* label = new QLabel(texto, this);
    label->setBuddy(campo);
    // The name a screen reader gives the field, as the label shows it (also to the text field
    // inside an editable list, which the reader may reach on its own).
    const QString nome = label->text().remove(QLatin1Char('&'));
    campo->setAccessibleName(nome);
    if (auto* lista = qobject_cast<QComboBox*>(campo); lista && lista->lineEdit())
        lista->lineEdit()->setAccessibleName(nome);
    auto* bloco = new QVBoxLayout;
    bloco->setSpacing(px(2));
    bloco->addWidget(label);
    // A given row must already contain the field, since the field is not added separately then.
    if (linha)
        bloco->addLayout(linha);
    else
        bloco->addWidget(campo);
    return bloco;
}

void EnterTabDialog::ajustaTamanho(QSize design) {
    // Brings the layout up to date first, so labels just shown or hidden count in the sizes read
    // below.
    layout()->activate();
    const QSize preciso = layout()->totalMinimumSize().expandedTo(layout()->totalSizeHint());
    setFixedSize(preciso.expandedTo(QSize(px(design.width()), px(design.height()))));
}

void EnterTabDialog::centraNaTela() {
    QScreen* tela = parentWidget() ? parentWidget()->screen() : screen();
    if (!tela)
        return;
    QRect area = frameGeometry();
    area.moveCenter(tela->availableGeometry().center());
    move(area.topLeft());
}

void EnterTabDialog::semBotaoPadrao() {
    for (QPushButton* botao : findChildren<QPushButton*>()) {
        // Push buttons in a dialog are auto-default by themselves, so both properties have to be
        // turned off.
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
