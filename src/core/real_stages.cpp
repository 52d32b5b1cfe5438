/*
 * Supplies the working stages of a backup run: the server test, the local copy, the restore drill,
 * the clean-up of abandoned drill databases and the upload destinations. RealStages has no fields;
 * its methods derive what a stage needs from the plan or the settings, and the copy and the drill
 * also get the run's stop token. Drill and clean-up both build their environment with
 * ambienteDaConferencia, so they look at the same server and login.
 */
#include "backup/database_engine.h"
#include "core/host_test.h"
#include "core/local_retention.h"
#include "core/offsite_settings.h"
#include "core/run_plan.h"
#include "core/stage_factory.h"
#include "offsite/age_recipients.h"
#include "offsite/encrypted_destination.h"
#include "offsite/ftp_destination.h"
#include "offsite/ftp_error.h"

#include <algorithm>
#include <set>

namespace vardelo::core {

namespace {

// Recipients that cannot be read: the copy is refused with the reason, never sent in the clear.
class EncryptionRefused final : public model::Destination {
public:
    EncryptionRefused(std::string label, std::string reason)
        : label_(std::move(label)), reason_(std::move(reason)) {}
    std::string label() const override { return label_; }
    model::Delivery deliver(const std::filesystem::path&, model::ProgressSink&,
                            std::stop_token) override {
        // Neither the file nor the sink is touched: the outcome is a failed Send carrying the
        // reason given at construction.
        model::Delivery delivery;
        delivery.sent = model::StageOutcome::failure(model::Step::Send, reason_);
        return delivery;
    }

private:
    std::string label_, reason_;
};

// The kind's own [CONFERENCIA] rows and tool folder.
backup::DrillEnvironment ambienteDaConferencia(const model::Job& job,
                                               const settings::ConfigValues& cfg,
                                               const std::filesystem::path& pasta) {
    backup::DrillEnvironment ambiente;
    ambiente.workingFolder = pasta.empty() ? std::filesystem::current_path() : pasta;
    // A setting of 0 or less becomes 1 minute, so the limit is never already used up at the start.
    ambiente.limite = std::chrono::minutes(std::max(1, cfg.CfgConferenciaLimiteMinutos));
    if (job.databaseKind() == model::DatabaseKind::MySql) {
        ambiente.servidor = cfg.CfgConfMysqlServidor;
        ambiente.porta = cfg.CfgConfMysqlPorta;
        ambiente.usuario = cfg.CfgConfMysqlUsuario;
        ambiente.senha = cfg.CfgConfMysqlSenha;
        ambiente.toolFolder = cfg.CfgMysqldump;
    } else {
        // Any kind other than MySql lands here. Only this branch sets pasta, and the stop token is
        // left for the caller to add.
        ambiente.servidor = cfg.CfgConfFbServidor;
        ambiente.porta = cfg.CfgConfFbPorta;
        ambiente.usuario = cfg.CfgConfFbUsuario;
        ambiente.senha = cfg.CfgConfFbSenha;
        ambiente.pasta = cfg.CfgConfFbPasta;
        ambiente.toolFolder = cfg.CfgGbak;
    }
    return ambiente;
}

class RealStages final : public StageFactory {
public:
    model::StageOutcome testaServidor(const RunPlan& plan, std::stop_token) override {
        std::string nota;
        // The core:: is needed: without it the name would find this method, not the free function.
        // The call fills nota, so it is read only afterwards.
        const bool respondeu = core::testaServidor(
            plan.job.IP, portaDoBanco(plan.job.databaseKind(), plan.job.PORTA), nota);
        std::vector<std::string> notas;
        if (!nota.empty())
            notas.push_back(nota);
        if (respondeu)
            return model::StageOutcome::success(model::Step::HostTest, std::move(notas));
        model::StageOutcome falhou = model::StageOutcome::failure(
            model::Step::HostTest, "Endereço Ip :" + plan.job.IP + " Não localizado.");
        falhou.notes = std::move(notas);
        return falhou;
    }

    std::unique_ptr<model::LocalCopy> copiaLocal(const RunPlan& plan,
                                                 std::stop_token stop) override {
        // A copy, so the fallback folder and the stop token stay out of the plan, whose dump
        // folder conferencia reads too.
        backup::DumpEnvironment ambiente = plan.dump;
        if (ambiente.workingFolder.empty())
            ambiente.workingFolder = std::filesystem::current_path();
        ambiente.stop = stop;
        return std::make_unique<backup::GeraBackup>(plan.job, std::move(ambiente));
    }

    std::unique_ptr<model::RestoreDrill> conferencia(const RunPlan& plan,
                                                     std::stop_token stop) override {
        backup::DrillEnvironment ambiente =
            ambienteDaConferencia(plan.job, *plan.settings, plan.dump.workingFolder);
        ambiente.stop = stop;
        const backup::DatabaseEngine* engine = backup::engineOf(plan.job);
        // A null result means the job has no engine to drill with.
        return engine ? engine->drill(plan.job, std::move(ambiente)) : nullptr;
    }

    std::vector<std::string> limpaConferencias(const std::vector<model::Job>& jobs,
                                               const settings::ConfigValues& cfg,
                                               const std::filesystem::path& pasta) override {
        std::vector<std::string> linhas;
        if (!cfg.CfgConferenciaAtiva)
            return linhas;
        // One look per drill server and login, however many jobs share it.
        std::set<std::string> vistos;
        for (const model::Job& job : jobs) {
            const backup::DrillEnvironment ambiente = ambienteDaConferencia(job, cfg, pasta);
            std::vector<std::string> feitas;
            try {
                const backup::DatabaseEngine* engine = backup::engineOf(job);
                // The place is recorded before the clean-up is tried, so if that throws, later
                // jobs with the same place do not repeat the attempt. With three jobs, two of them
                // sharing a place, dropAbandonedScratch runs twice.
                if (engine && vistos.insert(engine->scratchPlace(job, ambiente)).second)
                    feitas = engine->dropAbandonedScratch(job, ambiente);
            } catch (const std::exception& error) {
                // One job's error becomes a line of the result, and the loop goes on to the next
                // job.
                feitas.push_back("Não foi possível procurar bases de conferência abandonadas: " +
                                 std::string(error.what()));
            }
            linhas.insert(linhas.end(), feitas.begin(), feitas.end());
        }
        return linhas;
    }

    std::vector<std::unique_ptr<model::Destination>> destinos(const RunPlan& plan) override {
        std::vector<std::unique_ptr<model::Destination>> lista;
        auto ftp = std::make_unique<offsite::FtpDestination>(
            ftpSettings(*plan.settings), defaultServer(*plan.settings), plan.clock());
        // Done while ftp is still held here; further down it is moved into the list or into the
        // encrypting wrapper.
        ftp->useCatalog(plan.contexto.catalogo, plan.dono());
        std::vector<std::string> recipients;
        try {
            recipients = offsite::parseRecipients(plan.settings->CfgDestinatarios);
        } catch (const offsite::FtpError& error) {
            // Returning here keeps the FTP destination out of the list. Only its label is used, so
            // the refusal is shown under the name the upload would have had.
            lista.push_back(std::make_unique<EncryptionRefused>(ftp->label(), error.what()));
            return lista;
        }
        // The plain upload is chosen only when the setting parsed to no recipients; otherwise the
        // wrapper takes over both the recipients and the FTP destination.
        if (recipients.empty())
            lista.push_back(std::move(ftp));
        else
            lista.push_back(std::make_unique<offsite::EncryptedDestination>(
                std::move(recipients), std::move(ftp), "age", plan.contexto.pastaDeTrabalho));
        return lista;
    }
};

} // namespace

StageFactory& realStages() {
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // but do not own it.
    static RealStages etapas;
    return etapas;
}

} // namespace vardelo::core
