#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace vardelo::ui {

// Listens where a second start of the program, refused by the instance guard, asks the running
// copy to show its window. Only processes of this user are heard, each for one short message
// and at most two seconds.
class PedidosDeAbertura : public QObject {
    Q_OBJECT

public:
    explicit PedidosDeAbertura(QObject* parent = nullptr);
    ~PedidosDeAbertura() override;

    // Takes over the path (a socket left by a copy that died is removed first). False when it
    // cannot listen there; the program then runs on without it.
    bool escuta(const QString& caminho);

signals:
    void abrirPedido();

private:
    void atende();

    QLocalServer* servidor_;
};

} // namespace vardelo::ui
