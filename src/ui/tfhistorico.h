#pragma once

#include "core/history_text.h"

#include <QString>
#include <QWidget>
#include <vector>

class QPushButton;
class QTableWidget;

namespace vardelo::ui {

// "Histórico": a job's ended runs, newest first, one row each (start, duration, result and
// reason, archive size, where it was sent, what started it, the drill's result), read once when
// it opens. It opens over the main window, closes with "Fechar", Escape or its close box and
// goes away then.
class TFHistorico : public QWidget {
    Q_OBJECT

public:
    TFHistorico(const QString& descricao, const std::vector<core::LinhaDoHistorico>& linhas,
                QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool posicionada_ = false;
    QTableWidget* tabela = nullptr;
    QPushButton* bFechar = nullptr;
};

} // namespace vardelo::ui
