#pragma once

#include "backup/utf8_text.h"
#include "platform/clock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace vardelo::backup {

// How a run ended, for whoever keeps track of the jobs' health and tells people of failures.
struct Desfecho {
    bool sucesso = false;
    // A good run that left something for people to look at: the archive went off-site, but
    // removing old archives there failed.
    bool atencao = false;
    std::string etapa;  // the step the run was in when it failed (or needed attention)
    std::string motivo; // why; empty on a plain success
};

// One backup run: host test, dump stage, optional upload and the end step, each reported to the
// main window through the callbacks. Every callback is optional: an unbound Boolean counts as
// false, an unbound text as empty, an unbound notice does nothing, and without OnGeraBackup the
// host test and the dump stage are skipped.
class TMyThread {
public:
    TMyThread(int Id, int Protocolo, std::string BaseDados, std::string ArquivoSalvo,
              std::string Ip, std::string Usuario, std::string Senha, std::string Porta,
              std::string FtpEnviar);

    // True when the archive reached the server whole. Else motivo says why (the server's
    // answer, when there was one). Errors of the retention after a good upload go into
    // avisosLimpeza: the copy still counts as sent.
    std::function<bool(const std::string& arquivo, const std::string& pastaRemota,
                       std::string& motivo, std::vector<std::string>& avisosLimpeza)>
        OnEnviaFtp;
    std::function<std::string(std::string& MsgErro, int Protocolo, const std::string& BaseDados,
                              const std::string& ArquivoSalvo, const std::string& Ip,
                              const std::string& Usuario, const std::string& Senha,
                              const std::string& Porta)>
        OnGeraBackup;
    std::function<bool()> OnFtpAtivo;
    std::function<std::string()> OnPastaFtp;
    // True when the host answered. When no test can be made at all the binder answers true and
    // puts the reason into note, which the run logs before going on.
    std::function<bool(const std::string& host, std::string& note)> OnTestaServidor;
    std::string Mensagem;
    std::string PastaFtp;
    std::string ArquivoGerado;
    // The four hand-overs: the binder runs them on the main thread and returns afterwards; an
    // exception they throw travels on into Execute.
    std::function<void()> OnInicio;
    std::function<void(const std::string& texto)> OnMensagem;
    std::function<void()> OnFim;
    std::function<void(const std::string& id, const std::string& situacao,
                       const std::string& mensagem)>
        OnStatus;
    // Runs on the run's thread once the outcome is known, before the log is saved; the lines it
    // gives end the log. Not called for a run stopped by the quit.
    std::function<std::vector<std::string>(const Desfecho&)> OnDesfecho;
    int Id;
    int Protocolo;
    std::string BaseDados;
    std::string ArquivoSalvo;
    std::string Ip;
    std::string Usuario;
    std::string Senha;
    std::string Porta;
    std::string Situacao;
    std::vector<std::string> LogExec;
    // Problems found before the run began (a stored password that could not
    // be opened), logged right after the start line.
    std::vector<std::string> avisos;
    // Why the run cannot work at all (a value of an unattended run that no stage can use): the
    // run reports its start, then fails with this as its error; no stage runs.
    std::string impedimento;
    std::string FtpEnviar;

    // Where the folder LogBackUp is made; empty: the process's current directory.
    std::filesystem::path workingFolder;
    // Where the log goes when LogBackUp cannot be written (the user's state folder); empty:
    // nowhere else. Made owner-only when missing; stderr says where the log went.
    std::filesystem::path fallbackLogFolder;
    const platform::Clock* clock = nullptr; // nullptr: the system clock
    // The fixed pauses between stages; empty: really wait, cut short by a stop.
    std::function<void(std::chrono::milliseconds)> wait;
    // Set when the program quits: the run skips its remaining stages, its log ends with the
    // interruption line, and the stages it is in (the dump tool, packing, the upload) give up.
    std::stop_token stop;

    // The whole run, on the calling thread. Never throws; always ends by handing OnFim over.
    void Execute();

private:
    // Tools and servers may answer in Latin-1: the log is UTF-8 whatever they send.
    void Log(const std::string& line) { LogExec.push_back(utf8Lines(line)); }
    // The balloon carries balao when given, else the status text.
    void Report(const std::string& balao = {});
    void Espera();
    platform::LocalTime now() const;
    void FinalizaExecucao(const std::string& MsgErro, const std::string& stageError);
    bool SaveLog();
    bool SaveLogIn(const std::filesystem::path& folder, bool ownerOnly, const std::string& contents,
                   std::filesystem::path& file, std::string& why) const;
    void stopIfAsked() const;
    void AvisaDesfecho(const std::string& motivo);

    std::string Etapa;         // the step under way, named for the failure notices
    std::string MotivoDaEtapa; // why that step failed, when no error text says it
    std::string MotivoDoEnvio; // why the upload failed, as the uploader said it
    // The retention's errors after a good upload.
    std::vector<std::string> AvisosDaLimpeza;
};

} // namespace vardelo::backup
