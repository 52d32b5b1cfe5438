/*
 * Builds the job that a command-line run executes, from the described values or from a stored job.
 * Both functions work on copies, so neither the caller's job nor the schedule changes, and both
 * give the run number 0 and a protocol code.
 */
#include "core/command_modes.h"

#include "core/start_of_day.h"
#include "store/protocol_code.h"

namespace vardelo::core {

model::Job jobAutonomo(model::Job JobAtual, const std::filesystem::path& pastaDosDados) {
    if (JobAtual.ARQUIVOSALVO.empty())
        JobAtual.ARQUIVOSALVO = pastaDosDados.string() + "/backup/bkp";
    JobAtual.ID = "0";
    JobAtual.PROTOCOLO = store::CodigoProtocolo(JobAtual.PROTOCOLO);
    return JobAtual;
}

std::optional<ExecucaoDoComando> jobDoInicioDoDia(const ParametrosLinha& parametros,
                                                  const model::Job& JobAtual,
                                                  const store::Agenda& agenda,
                                                  const std::filesystem::path& pastaDosDados,
                                                  const platform::LocalTime& agora) {
    // The described values stand unless the ID finds a stored job, which then replaces them whole;
    // the two are never mixed field by field.
    model::Job job = JobAtual;
    int indice = -1;
    if (parametros.ParamIdJob >= 1) {
        indice = agenda.LocalizaJob(parametros.ParamIdJob);
        if (indice >= 0)
            job = agenda.CarregaJobAtual(static_cast<std::size_t>(indice));
    }
    if (indice < 0 && !parametros.ParamBdParans)
        return std::nullopt;
    if (job.ARQUIVOSALVO.empty())
        job.ARQUIVOSALVO = pastaDosDados.string() + "/backup/bkp_iniciar";
    // Only the folder of the saved path is kept: "/srv/bkp/erp" gives "/srv/bkp/", and later
    // "/srv/bkp/bkp_iniciar". A path without "/" gives an empty folder.
    const auto barra = job.ARQUIVOSALVO.find_last_of('/');
    const std::string pasta =
        barra == std::string::npos ? std::string() : job.ARQUIVOSALVO.substr(0, barra + 1);
    if (backupDoDiaPublicado(pasta, "bkp_iniciar", agora))
        return std::nullopt;
    // Taken before ID, protocol and path are overwritten below, while the job still carries its
    // stored values.
    const std::optional<RunIdentity> doJob =
        indice >= 0 ? std::optional(identidadeDoJob(job)) : std::nullopt;
    job.ID = "0";
    job.PROTOCOLO = store::CodigoProtocolo(job.PROTOCOLO);
    job.ARQUIVOSALVO = pasta + "bkp_iniciar";
    return ExecucaoDoComando{job, doJob ? *doJob : identidadeDescrita(job)};
}

} // namespace vardelo::core
