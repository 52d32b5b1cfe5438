// The three daily jobs the command line can ask for on an empty table.
#include "store/job_store.h"
#include "store/protocol_code.h"

#include <array>

namespace vardelo::store {

void JobStore::CriaAgendamentosPadrao(int qtdeJobs, const model::Job& jobAtual,
                                      const std::filesystem::path& exeFolder) {
    if (qtdeJobs != 0)
        return;
    const std::string nomeBase = jobAtual.ARQUIVOSALVO.empty() ? "bkp" : jobAtual.ARQUIVOSALVO;

    model::Job job;
    job.PORTA = jobAtual.PORTA;
    job.PROTOCOLO = CodigoProtocolo(jobAtual.PROTOCOLO);
    // Both conversions come before anything is written, so a bad value leaves
    // the table (and the disk) as they were.
    job.numeroPorta();
    job.codigoProtocolo();

    const std::filesystem::path pasta = exeFolder / "backup";
    std::filesystem::create_directories(pasta);

    job.DIA = "Diariamente";
    job.ARQUIVOSALVO = pasta.string() + "/" + nomeBase;
    job.BASEDADOS = jobAtual.BASEDADOS;
    job.IP = jobAtual.IP;
    job.USUARIO = jobAtual.USUARIO;
    job.SENHA = jobAtual.SENHA;

    struct Horario {
        const char* descricao;
        const char* horario;
    };
    constexpr std::array<Horario, 3> horarios{{
        {"Inicio dia", "08:30"},
        {"Meio dia", "12:00"},
        {"Fim dia", "17:30"},
    }};
    for (const auto& [descricao, horario] : horarios) {
        job.DESCRICAO = descricao;
        job.HORARIO = horario;
        InsereJobSemFtp(job);
    }
}

} // namespace vardelo::store
