/*
 * Sends notices over the session bus one at a time. A notice given while a reply is outstanding
 * waits in a single slot, where a newer one overwrites it, and the reply's handler empties that
 * slot by sending again.
 */
#include "ui/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace vardelo::ui {

namespace {
constexpr int kEsperaMaximaMs = 10000;
}

AvisosDaArea::AvisosDaArea(SemServico semServico, QObject* parent)
    : QObject(parent), semServico_(std::move(semServico)) {}

void AvisosDaArea::mostra(const QString& title, const QString& text) {
    if (esperando_)
        proximo_.emplace(title, text);
    else
        envia(title, text);
}

void AvisosDaArea::envia(const QString& title, const QString& text) {
    QDBusConnection barramento = QDBusConnection::sessionBus();
    if (!barramento.isConnected()) {
        // Without a bus the fallback gets the notice at once and esperando_ stays false, so the
        // next notice is not held back.
        semServico_(title, text);
        return;
    }
    QDBusMessage chamada = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    chamada << QStringLiteral("Vardelo Back-Up") << ultimo_ << QStringLiteral("vardelo-backup")
            << title << text << QStringList() << QVariantMap() << qint32(-1);
    esperando_ = true;
    auto* espera =
        new QDBusPendingCallWatcher(barramento.asyncCall(chamada, kEsperaMaximaMs), this);
    // The title and text are captured by value, as the reply arrives after envia() has returned.
    connect(espera, &QDBusPendingCallWatcher::finished, this, [this, espera, title, text] {
        const QDBusPendingReply<uint> resposta = *espera;
        espera->deleteLater();
        // Cleared before the slot is looked at, because envia() may set it again for the waiting
        // notice.
        esperando_ = false;
        if (resposta.isError())
            semServico_(title, text);
        else
            ultimo_ = resposta.value();
        if (proximo_) {
            const auto [titulo, texto] = *std::exchange(proximo_, std::nullopt);
            envia(titulo, texto);
        }
    });
}

} // namespace vardelo::ui
