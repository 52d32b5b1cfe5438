#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace vardelo::notify {

// Where notices go; a notice whose server (or URL) is empty is not sent.
struct AvisoConfig {
    std::string smtpServidor;
    int smtpPorta = 25;
    std::string smtpUsuario; // empty: no login
    std::string smtpSenha;   // plain; never part of a notice or of an error text
    bool smtpTls = false;    // STARTTLS before the login
    std::string de;
    std::string para; // one or more addresses, separated by "," or ";"
    // Called with POST on every run's end; "{id}" in it stands for the job's id, so each job
    // can have a check of its own.
    std::string url;
    // The web call follows the health-check convention instead: a GET of "<url>/start" when a
    // run starts, "<url>" when it ends well, a POST of "<url>/fail" with the reason as its body
    // when it fails.
    bool urlPings = false;
    // How long the whole of one notice may take: name lookup, connect and every exchange.
    std::chrono::seconds prazo{10};
};

// One run's outcome as people are told of it. No field ever holds a password.
struct Aviso {
    std::string idJob;
    std::string descricao;
    std::string host;   // the computer the program runs on
    std::string quando; // dd/mm/yyyy hh:mm:ss
    bool sucesso = false;
    bool recuperacao = false; // a good run after a failed one
    bool atencao = false;     // a good run with something to look at (etapa and motivo say what)
    std::string etapa;
    std::string motivo;
    // What failed, as the subject says it ("a cópia externa"); empty when nothing failed.
    std::string falhou;
    bool copiaLocal = false; // the archive was published: only the copy or the drill failed
    bool teste = false;      // a test notice from the settings window
};

struct NotifyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string nomeDoComputador();

// Both throw NotifyError with the reason when the notice could not be delivered.
void enviaEmail(const AvisoConfig& config, const Aviso& aviso);
void chamaUrl(const AvisoConfig& config, const Aviso& aviso);
// The URL of the job's call: "{id}" replaced by its id.
std::string urlDoJob(const std::string& url, const std::string& idJob);
// A health-check ping of the job's URL with the suffix ("/start", "", "/fail") added: a GET, or
// a POST of corpo (plain text) when there is one.
void pingaUrl(const AvisoConfig& config, const std::string& idJob, const std::string& sufixo,
              const std::string& corpo = {});
// The text a failure ping carries: the step and the reason.
std::string corpoDoPing(const Aviso& aviso);

// The texts of the notices, shared by the e-mail and the web call.
std::string assuntoDoAviso(const Aviso& aviso);
std::string textoDoAviso(const Aviso& aviso);
std::string jsonDoAviso(const Aviso& aviso);

// The notices one run's end calls for: the e-mail for a failure, a recovery or a good run that
// needs attention, the web call for every run. Never throws: one line per notice that could not be
// sent, for the run's log.
std::vector<std::string> enviaAvisos(const AvisoConfig& config, const Aviso& aviso);

} // namespace vardelo::notify
