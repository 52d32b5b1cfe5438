/*
 * Tests a connection in two steps: it opens the database, then asks the backup check whether a
 * dump could work with the same details. The request is rewritten as a job because that is what
 * the check takes, and a problem found there turns the successful probe into a failed result.
 */
#include "core/connection_test.h"

#include "backup/backup_check.h"
#include "settings/settings_holder.h"

#include <chrono>
#include <filesystem>

namespace vardelo::core {

platform::ProbeResult testaConexao(const platform::ProbeRequest& pedido) {
    const auto inicio = std::chrono::steady_clock::now();
    platform::ProbeResult resultado = platform::probeDatabase(pedido);
    // A failed probe goes back unchanged, with its own reason; the backup check needs a database
    // that answers.
    if (!resultado.connected)
        return resultado;
    model::Job job;
    // The probe knows a kind by its client library.
    job.PROTOCOLO = std::to_string(model::databaseKindCode(
        pedido.kind == platform::DatabaseKind::MySql ? model::DatabaseKind::MySql
                                                     : model::DatabaseKind::Firebird));
    job.IP = pedido.host;
    job.PORTA = std::to_string(pedido.port);
    job.USUARIO = pedido.user;
    job.SENHA = pedido.password;
    job.BASEDADOS = pedido.database;
    const auto configuracao = settings::processSettings().current();
    backup::DumpEnvironment ambiente;
    ambiente.CfgGbak = configuracao->CfgGbak;
    ambiente.CfgMysqldump = configuracao->CfgMysqldump;
    // With an error code, current_path does not throw when the current folder is gone; the working
    // folder is then left empty.
    std::error_code semPasta;
    ambiente.workingFolder = std::filesystem::current_path(semPasta);
    // One bound for the whole test, as before: the check has what the connection left of it.
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(pedido.timeout) -
        (std::chrono::steady_clock::now() - inicio));
    // The check gets at least one second however long the connection took: of a 5000 ms timeout,
    // 1200 ms used leaves 3800 ms, but 4800 ms used would leave 200 ms and is raised to 1000 ms.
    // An empty text means that no problem was found.
    if (std::string problema = backup::problemaNoBackup(
            job, ambiente, std::max(resto, std::chrono::milliseconds(1000)));
        !problema.empty()) {
        resultado.connected = false;
        resultado.reason = std::move(problema);
        // The prefix tells the user that the connection itself opened, so the cause is to be
        // sought in what the backup needs.
        resultado.reason.insert(0, "a conexão abriu, mas o backup não funcionaria: ");
    }
    return resultado;
}

} // namespace vardelo::core
