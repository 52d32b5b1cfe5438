#include "core/host_test.h"

#include "backup/database_engine.h"
#include "platform/decimal.h"
#include "platform/icmp_echo.h"
#include "platform/tcp_connect.h"

#include <algorithm>
#include <optional>

namespace vardelo::core {

int portaDoBanco(std::optional<model::DatabaseKind> tipo, const std::string& porta) {
    if (const std::optional<int> numero = platform::parseInt(porta); numero && *numero > 0)
        return *numero;
    const backup::DatabaseEngine* engine = tipo ? backup::engineFor(*tipo) : nullptr;
    return (engine ? *engine : *backup::engineFor(model::DatabaseKind::Firebird)).defaultPort();
}

bool testaServidor(const std::string& host, int porta, std::string& nota,
                   std::chrono::milliseconds limite) {
    const auto inicio = std::chrono::steady_clock::now();
    const platform::EchoResult eco = platform::icmpEcho(host, limite);
    if (eco.unavailable.empty())
        return eco.answered;
    // Where ICMP cannot be used (an unprivileged user whose group is outside
    // net.ipv4.ping_group_range) the database port tells whether the host is there: a
    // connection made or refused is an answer, silence is not. Same bound as the echo.
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(
        limite - (std::chrono::steady_clock::now() - inicio));
    const platform::TcpConnectResult tcp =
        platform::tcpConnect(host, porta, std::max(resto, std::chrono::milliseconds(0)));
    const bool respondeu = tcp.outcome != platform::TcpConnectResult::Outcome::NoAnswer;
    nota =
        "Teste de ICMP indisponível (" + eco.unavailable +
        "); servidor testado por conexão TCP à porta " + std::to_string(porta) + ": " +
        (tcp.outcome == platform::TcpConnectResult::Outcome::Connected ? "conectado" : tcp.reason);
    return respondeu;
}

} // namespace vardelo::core
