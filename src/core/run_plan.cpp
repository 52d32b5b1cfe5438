/*
 * Gathers what one run needs into a single plan before any stage starts. The job is checked first,
 * then moved into the plan with the settings snapshot, and everything after is derived from those
 * two. The finished plan also masks its own secrets and names itself for messages.
 */
#include "core/run_plan.h"

#include "backup/compression.h"
#include "core/stage_factory.h"
#include "model/strict_int.h"
#include "platform/secret_mask.h"

namespace vardelo::core {

notify::AvisoConfig avisoConfig(const settings::ConfigValues& cfg) {
    return {
        .smtpServidor = cfg.CfgAvisoSmtpServidor,
        .smtpPorta = cfg.CfgAvisoSmtpPorta,
        .smtpUsuario = cfg.CfgAvisoSmtpUsuario,
        .smtpSenha = cfg.CfgAvisoSmtpSenha,
        .smtpTls = cfg.CfgAvisoSmtpTls,
        .de = cfg.CfgAvisoDe,
        .para = cfg.CfgAvisoPara,
        .url = cfg.CfgAvisoUrl,
        .urlPings = cfg.CfgAvisoUrlPings,
    };
}

RunPlan planeja(model::Job job, std::shared_ptr<const settings::ConfigValues> settings,
                StageFactory& etapas, RunContext contexto) {
    RunPlan plan;
    if (std::optional<model::JobProblem> problema = job.problemaParaExecutar()) {
        if (!contexto.autonomo)
            throw model::ConversionError(problema->message);
        plan.impedimento = problema->message;
    }
    // Read before the job is moved from; an ID that does not parse gives 0.
    plan.numero = model::TryStrToInt(job.ID).value_or(0);
    plan.job = std::move(job);
    plan.identidade = identidadeDoJob(plan.job);
    plan.settings = std::move(settings);
    plan.contexto = std::move(contexto);
    // Refers to the plan's own pointer, as the parameter has just been moved from.
    const settings::ConfigValues& cfg = *plan.settings;

    plan.dump.CfgGbak = cfg.CfgGbak;
    plan.dump.CfgMysqldump = cfg.CfgMysqldump;
    plan.dump.compression = backup::compressionFromSetting(cfg.CfgCompressao);
    plan.dump.workingFolder = plan.contexto.pastaDeTrabalho;
    plan.dump.clock = plan.contexto.clock;

    plan.envia = plan.impedimento.empty() && cfg.CfgEnviaFtp && plan.job.pedeEnvio();
    // The factory is handed the plan itself, so the job, settings, context and dump fields must be
    // filled in by now. A plan with an impediment never gets here.
    if (plan.envia)
        plan.destinos = etapas.destinos(plan);
    plan.avisos = Notifier(cfg);
    // Every password row of the settings, by construction: a new one is masked with no edit here.
    plan.segredos = settings::passwords(cfg);
    plan.segredos.insert(plan.segredos.begin(), plan.job.SENHA);
    plan.usuarios = settings::userNames(cfg);
    plan.usuarios.insert(plan.usuarios.begin(), plan.job.USUARIO);
    return plan;
}

std::string RunPlan::semSegredos(const std::string& texto) const {
    return platform::maskSecrets(texto, segredos, usuarios);
}

std::string RunPlan::nome() const {
    if (!job.DESCRICAO.empty())
        return job.DESCRICAO;
    if (!identidade.descricao.empty())
        return identidade.descricao;
    // An identity without a description falls back to its number, then to the job's: ID 7 gives
    // "agendamento 7", and no ID at all gives "agendamento 0".
    const std::string& id = identidade.id.empty() ? job.ID : identidade.id;
    return "agendamento " + (id.empty() ? std::string("0") : id);
}

} // namespace vardelo::core
