#include "core/offsite_trial.h"

#include "core/offsite_check.h"
#include "core/offsite_settings.h"
#include "offsite/envia_ftp.h"
#include "offsite/ftp_error.h"
#include "offsite/remote_folder.h"
#include "offsite/remote_session.h"
#include "platform/new_file.h"
#include "platform/run_folder.h"
#include "settings/carrega_config.h"

#include <optional>

namespace vardelo::core {

namespace {

using settings::Setting;

offsite::RemoteEndpoint endpointOf(const settings::SettingsText& v, std::string& folder) {
    const settings::ConfigValues cfg = settings::configValues(v);
    const offsite::FtpSettings ftp = ftpSettings(cfg);
    const offsite::DefaultFtpServer padrao = defaultServer(cfg);
    const offsite::FtpEndpoint endpoint =
        offsite::chooseEndpoint(ftp, padrao, offsite::MontaPastaFtp(ftp));
    folder = endpoint.workingFolder;
    return offsite::remoteEndpointOf(endpoint);
}

} // namespace

TesteDeEnvio testaEnvio(const settings::SettingsText& valores,
                        const std::filesystem::path& workFolder, std::stop_token stop) {
    TesteDeEnvio teste;
    // Runs one step; false when it failed, the reason kept as its answer.
    const auto step = [&](const std::string& passo, auto&& work) {
        PassoDoEnvio p{.passo = passo, .ok = false, .resposta = {}};
        try {
            p.resposta = work();
            p.ok = true;
        } catch (const offsite::PinRefused& error) {
            p.resposta = error.what();
            // Offered for pinning only where none is set: a pin that does not match may mean
            // another server answers in its place, so the person compares it by hand.
            if (valores[Setting::FtpImpressao].find_first_not_of(" \t") == std::string::npos)
                teste.impressaoApresentada = error.presented;
        } catch (const std::exception& error) {
            p.resposta = error.what();
        }
        teste.passos.push_back(std::move(p));
        return teste.passos.back().ok;
    };

    // What "Gravar" would refuse is refused here as well, before any server is asked.
    if (!step("Configurações", [&] {
            if (const auto problema = problemaNoEnvio(valores, true))
                throw offsite::FtpError(*problema);
            return std::string("ok");
        }))
        return teste;

    std::string folder;
    std::optional<offsite::RemoteEndpoint> endpoint;
    if (!step("Servidor", [&] {
            endpoint = endpointOf(valores, folder);
            return endpoint->host + ":" + std::to_string(endpoint->port);
        }))
        return teste;

    offsite::RemoteSession session(*endpoint, offsite::UploadBounds{}.upload, stop);
    // One call of the session connects, checks the pin and logs in: one step here.
    if (!step("Conexão, impressão do servidor e login", [&] {
            session.open();
            return std::string("ok");
        }))
        return teste;
    if (!step("Pasta " + folder, [&] {
            session.enterFolder(folder, true);
            const std::string current = session.currentFolder();
            return current.empty() ? std::string("ok") : current;
        })) {
        session.quit();
        return teste;
    }

    // The file to send lives in a folder of its own, made new, removed with it.
    std::optional<platform::RunFolder> local;
    std::filesystem::path file;
    const std::string remoteName = ".vardelo-teste-envio.tmp";
    const bool written = step("Gravar arquivo de teste", [&] {
        local.emplace(workFolder, "teste-envio-");
        file = *local / "teste.tmp";
        platform::UniqueFd fd = platform::createNewFile(file);
        if (fd.get() < 0 || platform::writeAll(fd.get(), "Vardelo Back-Up: teste de envio\n"))
            throw offsite::FtpError("arquivo local de teste não pôde ser criado em " +
                                    workFolder.string());
        if (fd.close() != 0)
            throw offsite::FtpError("arquivo local de teste não pôde ser gravado");
        const offsite::StoreOutcome outcome = session.store(file, remoteName);
        if (!outcome.stored) {
            // A half file is not left behind when the server took the name.
            if (outcome.started && session.usable())
                (void)session.remove(remoteName);
            throw offsite::FtpError(outcome.error);
        }
        return remoteName + ", " + std::to_string(outcome.sent) + " bytes";
    });
    if (written)
        (void)step("Apagar arquivo de teste", [&] {
            if (const auto answer = session.remove(remoteName))
                throw offsite::FtpError(*answer);
            return std::string("ok");
        });
    session.quit();
    teste.ok = teste.passos.back().ok && written;
    return teste;
}

} // namespace vardelo::core
