/*
 * Takes one backup from its start line to its saved log, leaving the work itself to callbacks.
 * Execute walks through the stages and keeps their state in Situacao, Mensagem, Etapa and
 * ArquivoGerado; an exception ends the stages early. FinalizaExecucao follows either way: it
 * settles the final message, logs the errors, hands out the outcome, saves the log and then calls
 * OnFim. ArquivoGerado is the dividing line: once it names an archive, an exception no longer sets
 * the error status.
 */
#include "backup/tmy_thread.h"

#include "backup/backup_error.h"
#include "platform/secret_mask.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vardelo::backup {

namespace {

constexpr std::chrono::milliseconds kPause{3000};

// The dump stage can report failure through its return value, as an empty name or the word Erro,
// without throwing.
bool archivePublished(const std::string& ArquivoGerado) {
    return !ArquivoGerado.empty() && ArquivoGerado != "Erro";
}

// An exception_ptr can only be looked into by throwing it again, hence the inner try.
std::string messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

} // namespace

TMyThread::TMyThread(int Id, int Protocolo, std::string BaseDados, std::string ArquivoSalvo,
                     std::string Ip, std::string Usuario, std::string Senha, std::string Porta,
                     std::string FtpEnviar)
    : Id(Id), Protocolo(Protocolo), BaseDados(std::move(BaseDados)),
      ArquivoSalvo(std::move(ArquivoSalvo)), Ip(std::move(Ip)), Usuario(std::move(Usuario)),
      Senha(std::move(Senha)), Porta(std::move(Porta)), FtpEnviar(std::move(FtpEnviar)) {}

platform::LocalTime TMyThread::now() const {
    return (clock ? *clock : platform::systemClock()).now();
}

// Exceptions from the callbacks pass through: inside Execute's try they end the stages, in
// FinalizaExecucao they become reportError.
void TMyThread::Report(const std::string& balao) {
    if (OnStatus)
        OnStatus(std::to_string(Id), Situacao, Mensagem);
    if (OnMensagem)
        OnMensagem(utf8Lines(balao.empty() ? Mensagem : balao));
}

void TMyThread::Espera() {
    if (wait) {
        wait(kPause);
    } else {
        // Nothing signals this condition variable; it is there for the wait_for overload that
        // takes a stop token. The predicate stays false, so the wait ends after 3 seconds or at a
        // stop request, whichever comes first.
        std::mutex mutex;
        std::condition_variable_any wakeUp;
        std::unique_lock lock(mutex);
        wakeUp.wait_for(lock, stop, kPause, [] { return false; });
    }
    // Checked after either kind of wait, which makes each pause a point where the run can be
    // broken off.
    stopIfAsked();
}

void TMyThread::stopIfAsked() const {
    // FinalizaExecucao compares against this exact text to avoid logging the interruption twice,
    // so the two strings must change together.
    if (stop.stop_requested())
        throw BackupError("Execução interrompida");
}

void TMyThread::Execute() {
    LogExec.clear();
    // Two separate error channels: OnGeraBackup fills MsgErro, a caught exception fills
    // stageError. FinalizaExecucao logs both and prefers MsgErro as the reason for the outcome.
    std::string MsgErro;
    std::string stageError;
    try {
        Etapa = "Início";
        // Reasons left from an earlier Execute on this object would otherwise be reported as this
        // run's.
        MotivoDaEtapa.clear();
        MotivoDoEnvio.clear();
        AvisosDaLimpeza.clear();
        Log("Data: " + platform::formatDateTime(now()));
        for (const std::string& aviso : avisos)
            Log(aviso);
        // Has to be empty before the first callback: with an old name in it, the catch below would
        // take an early failure for a run that has its archive.
        ArquivoGerado.clear();
        if (OnInicio)
            OnInicio();
        Log("Conectado ao servidor");
        Situacao = "N";
        Mensagem = "Executando";
        Report();
        Espera();
        // Thrown only after the start has been reported; the catch below then ends the run like a
        // failed stage, with this text as stageError.
        if (!impedimento.empty())
            throw BackupError(impedimento);

        // When this block is skipped ArquivoGerado stays empty, so the run continues into the
        // error branch below.
        if (OnGeraBackup) {
            stopIfAsked();
            Etapa = "Teste de conexão do servidor";
            Log("Testando conexão da base");
            std::string note;
            bool answered = OnTestaServidor && OnTestaServidor(Ip, note);
            if (!note.empty())
                Log(note);
            if (answered) {
                Log("Conectado ao servidor");
                Situacao = "S";
                Mensagem = "Extraindo dados";
                Log(Mensagem);
                Report();
                stopIfAsked();
                Etapa = "Geração do backup";
                // Success is judged by the returned name alone; MsgErro does not decide which
                // branch comes next.
                ArquivoGerado = OnGeraBackup(MsgErro, Protocolo, BaseDados, ArquivoSalvo, Ip,
                                             Usuario, Senha, Porta);
            } else {
                Log("Erro tentando localizar o servidor");
                Situacao = "E";
                Mensagem = "Endereço Ip :" + Ip + "\r\n" + "Não localizado.";
                // Kept apart because the next branch overwrites Mensagem with the general error
                // text, while the outcome should still name the host.
                MotivoDaEtapa = Mensagem;
                Log(Mensagem);
                Report();
                Espera();
            }
        }

        if (!archivePublished(ArquivoGerado)) {
            Situacao = "E";
            Mensagem = "Executado com Erro";
            Log(Mensagem);
            Report();
            Espera();
        } else if (OnFtpAtivo && OnFtpAtivo() && FtpEnviar == "S") {
            // When no upload is wanted neither branch runs: Situacao stays S, which
            // FinalizaExecucao turns into success.
            Etapa = "Envio para o FTP";
            Situacao = "F";
            Mensagem = "Enviando arquivo para Ftp";
            Log(Mensagem);
            Report();
            PastaFtp = OnPastaFtp ? OnPastaFtp() : std::string();
            Espera();
            stopIfAsked();
            std::string motivo;
            std::vector<std::string> avisosLimpeza;
            if (OnEnviaFtp && OnEnviaFtp(ArquivoGerado, PastaFtp, motivo, avisosLimpeza)) {
                Situacao = "F";
                Mensagem = "Arquivo enviado para FTP";
                Log(Mensagem);
                for (const std::string& aviso : avisosLimpeza)
                    Log("Erro na limpeza do FTP: " + aviso);
                // The step moves on only if the cleanup left errors, since AvisaDesfecho names
                // Etapa when it asks for attention. Situacao remains F, so the run still counts as
                // a success.
                if (!avisosLimpeza.empty())
                    Etapa = "Limpeza do FTP";
                AvisosDaLimpeza = std::move(avisosLimpeza);
                Report();
            } else {
                Mensagem = "Erro enviado arquivo para FTP";
                Log(Mensagem);
                // G is not among the letters FinalizaExecucao treats as success, so the upload
                // error survives as the final message.
                Situacao = "G";
                MotivoDoEnvio = motivo;
                MotivoDaEtapa = motivo;
                Report(motivo.empty() ? Mensagem : Mensagem + "\r\n" + motivo);
            }
            Espera();
        }
    } catch (...) {
        // Once the archive is out the run stands as it is; before that, whatever stopped the
        // stages must not end as a success.
        if (!archivePublished(ArquivoGerado)) {
            // Situacao may still be N or S from the stage that was cut short, and FinalizaExecucao
            // would read either as success.
            Situacao = "E";
            Mensagem = "Executado com Erro";
            stageError = messageOf(std::current_exception());
        }
    }
    FinalizaExecucao(MsgErro, stageError);
}

void TMyThread::FinalizaExecucao(const std::string& MsgErro, const std::string& stageError) {
    std::string reportError;
    // Taken before Mensagem can be replaced below. It serves as the reason when neither MsgErro
    // nor stageError has one.
    const std::string MensagemDaEtapa = MotivoDaEtapa.empty() ? Mensagem : MotivoDaEtapa;
    try {
        // N, S and F mean that no stage reported a failure; E and G keep the message they came
        // with. Situacao then goes back to N in both cases, so from here on only Mensagem tells
        // success from failure.
        if (Situacao == "N" || Situacao == "S" || Situacao == "F")
            Mensagem = "Executado com sucesso";
        Situacao = "N";
        Log(Mensagem);
        Report();
    } catch (...) {
        // A failing callback must not keep the log from being saved, so its text is only noted for
        // the log.
        reportError = messageOf(std::current_exception());
    }
    // Read once, so that the filter and the last log line agree even if a stop arrives in between.
    const bool interrupted = stop.stop_requested();
    // Error texts come from outside (tools, servers, the system) and may echo the password.
    const std::string secrets[] = {Senha};
    const std::string names[] = {Usuario};
    for (const std::string& message : {MsgErro, MotivoDoEnvio, stageError, reportError})
        if (!message.empty() && !(interrupted && message == "Execução interrompida"))
            Log("Erro: " + platform::maskSecrets(message, secrets, names));
    // Whatever the run got to, the log says last that it did not get to its end.
    if (interrupted)
        Log("Execução interrompida");
    else
        AvisaDesfecho(!MsgErro.empty()      ? MsgErro
                      : !stageError.empty() ? stageError
                                            : MensagemDaEtapa);
    // Comes after AvisaDesfecho, whose lines belong in the file. LogExec is emptied afterwards
    // whether or not the save worked.
    const bool logSaved = SaveLog();
    LogExec.clear();
    try {
        if (!logSaved && OnMensagem)
            OnMensagem("Não foi possível gravar o log da execução");
        if (OnFim)
            OnFim();
    } catch (...) {
        // Nothing is left to tell: the run is over.
    }
}

// The most telling reason first: the stage's own error, else what the run reported last.
void TMyThread::AvisaDesfecho(const std::string& motivo) {
    if (!OnDesfecho)
        return;
    Desfecho desfecho;
    // Success is recognized by the exact text FinalizaExecucao sets; changing one string without
    // the other would turn good runs into failures.
    desfecho.sucesso = Mensagem == "Executado com sucesso";
    desfecho.atencao = desfecho.sucesso && !AvisosDaLimpeza.empty();
    std::string porque = motivo;
    if (desfecho.atencao) {
        // The cleanup errors replace the reason passed in: two of them, a and b, give "a; b".
        porque.clear();
        for (const std::string& aviso : AvisosDaLimpeza)
            porque += (porque.empty() ? "" : "; ") + aviso;
    }
    if (!desfecho.sucesso || desfecho.atencao) {
        desfecho.etapa = Etapa;
        // Makes the reason a single line: carriage returns go, line feeds become spaces, so
        // "Endereço Ip :x\r\nNão localizado." reads "Endereço Ip :x Não localizado."
        for (char c : utf8Lines(porque))
            if (c != '\r')
                desfecho.motivo += c == '\n' ? ' ' : c;
    }
    try {
        for (const std::string& line : OnDesfecho(desfecho))
            Log(line);
    } catch (const std::exception& error) {
        Log(std::string("Erro: ") + error.what());
    } catch (...) {
        // Telling others of the outcome never changes it.
    }
}

// Never over another run's log: two runs of the same job number ending in the same second (two
// unattended copies) each keep theirs, the second under a numbered name. A working folder that
// cannot be written leaves the log in the fallback folder, and stderr says where.
bool TMyThread::SaveLog() {
    std::string contents;
    for (const std::string& line : LogExec)
        contents += line + "\r\n";
    fs::path file;
    std::string why;
    fs::path folder;
    // current_path throws when, for instance, the current directory has been removed. folder then
    // stays empty, the first attempt is skipped and why keeps the reason.
    try {
        folder = (workingFolder.empty() ? fs::current_path() : workingFolder) / "LogBackUp";
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (!folder.empty() && SaveLogIn(folder, false, contents, file, why))
        return true;
    // The second attempt overwrites file and why, so the first failure is set aside for stderr. An
    // empty file means no name had been chosen yet, and the folder is named instead.
    const fs::path unwritable = file.empty() ? folder : file;
    const std::string firstWhy = why;
    if (!fallbackLogFolder.empty() && SaveLogIn(fallbackLogFolder, true, contents, file, why)) {
        std::fprintf(stderr,
                     "Não foi possível gravar o log da execução %s: %s; o log foi gravado em %s\n",
                     unwritable.c_str(), firstWhy.c_str(), file.c_str());
        // A log in the fallback folder counts as saved, so the caller shows no failure message.
        return true;
    }
    std::fprintf(stderr, "Não foi possível gravar o log da execução %s: %s\n", unwritable.c_str(),
                 firstWhy.c_str());
    if (!fallbackLogFolder.empty())
        std::fprintf(stderr, "Não foi possível gravar o log da execução em %s: %s\n",
                     (file.empty() ? fallbackLogFolder : file).c_str(), why.c_str());
    return false;
}

// file returns the last name tried, also on failure, and SaveLog uses it in its messages; why is
// set only on failure.
bool TMyThread::SaveLogIn(const fs::path& folder, bool ownerOnly, const std::string& contents,
                          fs::path& file, std::string& why) const {
    file.clear();
    try {
        // create_directories returns true only if it made the folder, so the permissions of an
        // existing one are left alone.
        if (fs::create_directories(folder) && ownerOnly)
            fs::permissions(folder, fs::perms::owner_all);
        const std::string stem =
            "Log_Id" + std::to_string(Id) + "_" + platform::formatStampDigits(now());
        for (int attempt = 1; attempt < 1000; ++attempt) {
            // The second name gets the number 2: stem.txt, stem_2.txt and so on up to
            // stem_999.txt.
            file = folder / (attempt == 1 ? stem + ".txt"
                                          : stem + "_" + std::to_string(attempt) + ".txt");
            // O_EXCL tests and creates in one step, so two processes finishing together cannot
            // both take the same name.
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                throw std::system_error(errno, std::system_category());
            std::size_t written = 0;
            while (written < contents.size()) {
                const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
                if (n < 0 && errno == EINTR)
                    continue;
                // A result of zero sets no errno and would keep the loop going, so it counts as a
                // full disk. The error is copied first because close and unlink may change errno.
                if (n <= 0) {
                    const int error = n < 0 ? errno : ENOSPC;
                    ::close(fd);
                    ::unlink(file.c_str());
                    throw std::system_error(error, std::system_category());
                }
                written += static_cast<std::size_t>(n);
            }
            if (::close(fd) != 0)
                throw std::system_error(errno, std::system_category());
            return true;
        }
        why = "nomes esgotados";
    } catch (const std::exception& error) {
        why = error.what();
    }
    return false;
}

} // namespace vardelo::backup
