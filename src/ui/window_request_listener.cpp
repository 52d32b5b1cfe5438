/*
 * Serves a local socket on which a peer sends one fixed request, answered by emitting abrirPedido.
 * escuta opens the socket; atende then takes each connection, checks its owner and collects bytes
 * until they match, cannot match or time runs out. Each socket carries its own buffer and timer,
 * so a slow peer does not hold up the others.
 */
#include "ui/window_request_listener.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace vardelo::ui {

namespace {

constexpr char kPedido[] = "Abrir\n";
constexpr qint64 kTamanhoMaximo = 16;
constexpr int kTempoMaximoMs = 2000;

// The socket is the user's own, but a folder such as /tmp is shared: the peer is checked.
bool doMesmoUsuario(const QLocalSocket& socket) {
    // The kernel supplies the peer's user id, so it does not depend on what the peer sends. A
    // failed query counts as another user.
    ucred credenciais{};
    socklen_t tamanho = sizeof(credenciais);
    return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &credenciais, &tamanho) == 0 &&
           credenciais.uid == ::getuid();
}

} // namespace

PedidosDeAbertura::PedidosDeAbertura(QObject* parent)
    : QObject(parent), servidor_(new QLocalServer(this)) {
    servidor_->setSocketOptions(QLocalServer::UserAccessOption);
    servidor_->setMaxPendingConnections(4);
    connect(servidor_, &QLocalServer::newConnection, this, &PedidosDeAbertura::atende);
}

PedidosDeAbertura::~PedidosDeAbertura() = default;

bool PedidosDeAbertura::escuta(const QString& caminho) {
    if (caminho.isEmpty())
        return false;
    // Only one interactive copy passes the instance guard: a socket already there is stale.
    QLocalServer::removeServer(caminho);
    return servidor_->listen(caminho);
}

void PedidosDeAbertura::atende() {
    while (QLocalSocket* socket = servidor_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!doMesmoUsuario(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket is the timer's context, so the timer lapses if the socket is deleted first.
        QTimer::singleShot(kTempoMaximoMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        auto recebido = std::make_shared<QByteArray>();
        // Bytes may arrive in pieces: "Abr" is a prefix of the request and waits for more, while
        // "Abx" ends the connection without a signal.
        auto le = [this, socket, recebido] {
            recebido->append(socket->read(kTamanhoMaximo - recebido->size()));
            if (recebido->startsWith(kPedido)) {
                emit abrirPedido();
            } else if (recebido->size() < kTamanhoMaximo &&
                       QByteArray(kPedido).startsWith(*recebido)) {
                return; // more to come
            }
            // Disconnected first, so no further readyRead reaches this handler before the deferred
            // deletion.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        };
        connect(socket, &QLocalSocket::readyRead, this, le);
        // Data that came before the connect above may raise no new readyRead, so it is handled at
        // once.
        if (socket->bytesAvailable() > 0)
            le();
    }
}

} // namespace vardelo::ui
