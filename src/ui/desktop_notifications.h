#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace vardelo::ui {

// Balloons on a desktop without a tray go to its notification service
// (org.freedesktop.Notifications on the session D-Bus), each replacing the last so a run's
// stages do not pile up; where there is no such service, they go to the fallback (a line on
// standard error). Nothing here waits: the answer comes back through the event loop, within
// 10 s. A notice given while the last one is still unanswered follows once it is answered (it
// replaces that one); of several such, only the newest is shown.
class AvisosDaArea : public QObject {
    Q_OBJECT

public:
    using SemServico = std::function<void(const QString& title, const QString& text)>;
    explicit AvisosDaArea(SemServico semServico, QObject* parent = nullptr);

    void mostra(const QString& title, const QString& text);

private:
    void envia(const QString& title, const QString& text);

    SemServico semServico_;
    uint ultimo_ = 0; // the service's number for the notice shown last
    bool esperando_ = false;
    std::optional<std::pair<QString, QString>> proximo_;
};

} // namespace vardelo::ui
