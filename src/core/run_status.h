#pragma once

#include "model/stage.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardelo::core {

// A run's status as the grid, the balloons and the run log show it: one letter and its text.
struct Situacao {
    std::string letra;
    std::string texto;

    bool operator==(const Situacao&) const = default;
};

// What a run came to, stage by stage.
struct RunResult {
    std::vector<model::StageOutcome> etapas; // in the order they ran
    bool publicado = false;                  // the archive is in the target folder
    bool interrompida = false;               // the program quit while it ran
    std::uint64_t tamanhoDump = 0;           // the dump's bytes (0: no dump)
    std::uint64_t tamanhoArquivo = 0;        // the published archive's bytes
    std::chrono::seconds duracao{};          // from the run's start to its notices
    // A good run that left less room than two more backups need: why ("Espaço para menos de 2
    // backups em <pasta>"); empty otherwise. Health marks the job, the notice says it.
    std::string espacoCurto;
    std::string arquivo; // the published archive, when publicado
    // What a good run left undone that no stage failed for (a copy the job asks for while the
    // settings' switch is off): people look, as for a retention that could not prune.
    std::vector<model::StageOutcome> pendencias;

    // The first failed stage that counts against the run, or none. Notices are only logged, and
    // a retention that could not prune leaves the copy standing: neither fails a run.
    const model::StageOutcome* falha() const;
    bool sucesso() const { return !interrompida && falha() == nullptr; }
    // A good run that left something for people to look at (the retention, or the copy's log,
    // failed): its first such outcome, or none. Health marks the job, the notice says why.
    const model::StageOutcome* atencao() const;
    // The copy was tried and did not reach every destination.
    bool envioFalhou() const;
    // The restore drill's outcome, when one ran.
    const model::StageOutcome* conferencia() const;
};

// What people are told of a failed or doubtful outcome: its reason on one line, without the step's
// name when the stage already began with it, and, when the archive was published before the
// copy or the drill failed, where the good local copy is.
std::string motivoDoDesfecho(const RunResult& resultado, const model::StageOutcome& etapa);
// The same after the step's name ("Compactação: disco cheio"), or alone when it names the local
// copy: the text of a run's last balloon.
std::string motivoComEtapa(const RunResult& resultado, const model::StageOutcome& etapa);
// What failed, as a mail's subject says it: "a cópia externa", "a geração do backup"...
std::string oQueFalhou(model::Step step);

// The one place where a run's outcomes become the letters and texts people see; nothing reads a
// status back from its text.
namespace situacoes {
Situacao inicio();    // ("N", "Executando")
Situacao extraindo(); // ("S", "Extraindo dados")
Situacao
servidorNaoLocalizado(const std::string& host); // ("E", "Endereço Ip :<host>\r\nNão localizado.")
Situacao semArquivo();                          // ("E", "Executado com Erro")
Situacao enviando();                            // ("F", "Enviando arquivo para Ftp")
Situacao conferindo();                          // ("S", "Conferência por restauração")
Situacao
envio(bool enviado); // ("F", "Arquivo enviado para FTP") or ("G", "Erro enviado arquivo para FTP")
// The last report of every run: "N" with "Executado com sucesso", or with the text of the run's
// last failure report.
Situacao final(const RunResult& resultado);
} // namespace situacoes

} // namespace vardelo::core
