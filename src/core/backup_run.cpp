#include "core/backup_run.h"

#include "backup/utf8_text.h"
#include "core/health.h"
#include "core/health_rule.h"
#include "core/local_retention.h"
#include "core/run_log.h"
#include "core/space_check.h"
#include "core/stage_factory.h"
#include "offsite/file_hash.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vardelo::core {

namespace {

constexpr std::chrono::milliseconds kPausa{3000};

// A reason on one line, as notices and health tips carry it.
std::string umaLinha(const std::string& texto) {
    std::string linha;
    for (char c : texto)
        if (c != '\r')
            linha += c == '\n' ? ' ' : c;
    return linha;
}

} // namespace

// Passes a stage's reports on with the time the stage has taken, never waiting.
class BackupRun::Progress final : public model::ProgressSink {
public:
    explicit Progress(BackupRun& run) : run_(run) {}

    void report(const model::Progress& progress) noexcept override {
        const auto elapsed = std::chrono::steady_clock::now() - run_.inicioDaEtapa_;
        RunProgress shown;
        shown.step = progress.step;
        shown.done = progress.done;
        shown.total = progress.total;
        shown.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed);
        const double seconds = std::chrono::duration<double>(elapsed).count();
        if (seconds > 0.2)
            shown.bytesPerSecond = static_cast<double>(progress.done) / seconds;
        run_.eventos_.progresso(run_.plan_, shown);
    }

private:
    BackupRun& run_;
};

BackupRun::BackupRun(RunPlan plan, StageFactory& etapas, RunEvents& eventos)
    : plan_(std::move(plan)), etapas_(etapas), eventos_(eventos) {}

void BackupRun::log(const std::string& line) {
    registro_.push_back(backup::utf8Lines(line));
}

void BackupRun::logDeFora(const std::string& line) {
    registro_.push_back(plan_.semSegredos(backup::utf8Lines(line)));
}

void BackupRun::relata(const Situacao& situacao, std::optional<std::string> motivo) {
    for (std::string& linha : eventos_.relato(plan_, {situacao, false, std::move(motivo)}))
        logDeFora(linha);
}

void BackupRun::paraSePedido() const {
    if (stop_.stop_requested())
        throw Interrompida{};
}

void BackupRun::pausa() {
    if (plan_.contexto.pausa) {
        plan_.contexto.pausa(kPausa);
    } else {
        std::mutex mutex;
        std::condition_variable_any acorda;
        std::unique_lock lock(mutex);
        acorda.wait_for(lock, stop_, kPausa, [] { return false; });
    }
    paraSePedido();
}

// Set before the stage's work begins, so the threads it starts see it.
void BackupRun::comeca(model::Step step) {
    etapa_ = step;
    inicioDaEtapa_ = std::chrono::steady_clock::now();
    eventos_.progresso(plan_, {step, 0, 0, {}, 0});
}

bool BackupRun::registra(model::StageOutcome outcome) {
    for (const std::string& nota : outcome.notes)
        logDeFora(nota);
    const bool ok = outcome.ok;
    resultado_.etapas.push_back(std::move(outcome));
    return ok;
}

void BackupRun::execute(std::stop_token stop) {
    stop_ = stop;
    registro_.clear();
    resultado_ = {};
    arquivos_ = {};
    testeDoServidor_.reset();
    conferencia_.reset();
    inicio_ = std::chrono::steady_clock::now();
    try {
        comeca(model::Step::Start);
        log("Data: " + platform::formatDateTime(plan_.clock().now()));
        for (const std::string& aviso : plan_.avisosIniciais)
            log(aviso);
        eventos_.inicio(plan_);
        for (const std::string& linha : plan_.avisos.inicio(plan_.identidade.id))
            logDeFora(linha);
        log("Conectado ao servidor");
        relata(situacoes::inicio());
        pausa();
        if (!plan_.impedimento.empty())
            throw std::runtime_error(plan_.impedimento);

        testaServidor();
        if (servidorRespondeu_)
            copiaLocal();
        if (!resultado_.publicado) {
            const Situacao semArquivo = situacoes::semArquivo();
            log(semArquivo.texto);
            relata(semArquivo);
            pausa();
        } else if (plan_.envia) {
            envia();
        } else if (plan_.job.pedeEnvio() && !plan_.settings->CfgEnviaFtp) {
            // Otherwise the missing copy would only show on the server, days later: the run
            // stands, and the job is marked for someone to look at.
            log("Enviar Ftp marcado no agendamento, mas o envio por FTP está desligado nas "
                "configurações: arquivo não enviado");
            resultado_.pendencias.push_back(model::StageOutcome::failure(
                model::Step::Send, "cópia externa não enviada: envio desligado nas configurações"));
        } else if (plan_.contexto.autonomo && plan_.settings->CfgEnviaFtp) {
            // The switch alone never sends an unattended run's copy; whoever reads the log
            // learns how to ask for it.
            log("Execução autônoma: o arquivo não é enviado por FTP sem FTP=S em BDPARANS");
        }
        if (conferencia_ && resultado_.publicado && !resultado_.falha())
            confere();
        if (resultado_.publicado && !resultado_.falha() && plan_.settings->CfgRetencaoLocalDias > 0)
            limpaPastaLocal();
    } catch (const Interrompida&) {
    } catch (const std::exception& error) {
        // Once the archive is out the run stands as it is; before that, whatever stopped the
        // stages must not end as a success.
        if (!resultado_.publicado)
            resultado_.etapas.push_back(model::StageOutcome::failure(etapa_, error.what()));
    }
    resultado_.interrompida = stop_.stop_requested();
    // Whatever the drill got to, its scratch database went with it.
    conferencia_.reset();
    resultado_.duracao = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - inicio_);
    finaliza();
}

void BackupRun::testaServidor() {
    paraSePedido();
    comeca(model::Step::HostTest);
    log("Testando conexão da base");
    testeDoServidor_ = resultado_.etapas.size();
    if (registra(etapas_.testaServidor(plan_, stop_))) {
        servidorRespondeu_ = true;
        log("Conectado ao servidor");
        const Situacao extraindo = situacoes::extraindo();
        log(extraindo.texto);
        relata(extraindo);
    } else {
        log("Erro tentando localizar o servidor");
        const Situacao naoLocalizado = situacoes::servidorNaoLocalizado(plan_.job.IP);
        log(naoLocalizado.texto);
        relata(naoLocalizado);
        pausa();
    }
}

// The local copy goes with this step, its working files with it.
void BackupRun::copiaLocal() {
    paraSePedido();
    comeca(model::Step::Dump);
    // Refused before anything is made: no dump, no placeholder, nothing removed.
    if (std::optional<FaltaDeEspaco> falta = faltaDeEspaco(necessidadesDaExecucao(
            pastaDeTrabalho(), pastaDoDestino(plan_.job.ARQUIVOSALVO, pastaDeTrabalho()),
            plan_.dumpAnterior, plan_.arquivoAnterior))) {
        registra(model::StageOutcome::failure(model::Step::Dump, textoEspacoInsuficiente(*falta)));
        return;
    }
    std::unique_ptr<model::LocalCopy> local = etapas_.copiaLocal(plan_, stop_);
    if (plan_.conferir)
        conferencia_ = etapas_.conferencia(plan_, stop_);
    Progress progresso(*this);
    // The source is read on either side of the dump, each as close to it as the run can get.
    if (conferencia_)
        conferencia_->countSourceBefore();
    if (!registra(local->dump(progresso)))
        return;
    resultado_.tamanhoDump = local->dumpSize();
    if (conferencia_)
        conferencia_->countSource();
    comeca(model::Step::Pack);
    if (!registra(local->pack(progresso)))
        return;
    comeca(model::Step::Verify);
    if (!registra(local->verify(progresso)))
        return;
    comeca(model::Step::Publish);
    if (!registra(local->publish()))
        return;
    resultado_.publicado = true;
    arquivos_.arquivo = local->archive();
    resultado_.arquivo = arquivos_.arquivo.string();
    std::error_code unknown;
    const auto tamanho = std::filesystem::file_size(arquivos_.arquivo, unknown);
    resultado_.tamanhoArquivo = unknown ? 0 : tamanho;
    catalogaArquivo();
    if (std::optional<FaltaDeEspaco> falta = faltaDeEspaco(
            necessidadesDaExecucao(pastaDeTrabalho(), arquivos_.arquivo.parent_path(),
                                   resultado_.tamanhoDump, resultado_.tamanhoArquivo, 2)))
        resultado_.espacoCurto = textoEspacoCurto(*falta);
}

// The published archive in the catalog, for the restore and the local retention; a catalog
// that cannot take it is said in the run log and changes nothing else.
void BackupRun::catalogaArquivo() {
    model::ArchiveCatalog* catalogo = plan_.contexto.catalogo;
    if (!catalogo)
        return;
    model::CatalogEntry entrada;
    entrada.owner = plan_.dono();
    entrada.localPath = arquivos_.arquivo.string();
    entrada.size = resultado_.tamanhoArquivo;
    entrada.sha256 = offsite::sha256OfFile(arquivos_.arquivo);
    entrada.publishedAt = carimboSaude(plan_.clock().now());
    try {
        catalogo->published(entrada);
    } catch (const std::exception& error) {
        log(std::string("Erro no catálogo de arquivos: ") + error.what());
    }
}

std::filesystem::path BackupRun::pastaDeTrabalho() const {
    std::error_code semPasta;
    return plan_.dump.workingFolder.empty()
               ? std::filesystem::current_path(semPasta)
               : std::filesystem::absolute(plan_.dump.workingFolder, semPasta);
}

// After the copy left, so a long drill never holds the off-site copy back.
void BackupRun::confere() {
    paraSePedido();
    comeca(model::Step::Drill);
    const Situacao conferindo = situacoes::conferindo();
    relata(conferindo);
    Progress progresso(*this);
    registra(conferencia_->run(arquivos_.arquivo, progresso));
    paraSePedido();
}

void BackupRun::envia() {
    comeca(model::Step::Send);
    const Situacao enviando = situacoes::enviando();
    log(enviando.texto);
    relata(enviando);
    pausa();
    Progress progresso(*this);
    bool enviado = true;
    std::vector<model::StageOutcome> limpezas;
    for (const auto& destino : plan_.destinos) {
        paraSePedido();
        model::Delivery entrega = destino->deliver(arquivos_.arquivo, progresso, stop_);
        enviado = registra(std::move(entrega.sent)) && enviado;
        if (entrega.kept)
            limpezas.push_back(std::move(*entrega.kept));
        std::error_code semArquivo;
        if (!entrega.log.empty() && std::filesystem::exists(entrega.log, semArquivo))
            arquivos_.registroFtp = entrega.log;
    }
    const Situacao envio = situacoes::envio(enviado);
    log(envio.texto);
    // What the retention could not do follows the copy's line: the copy stands.
    for (model::StageOutcome& limpeza : limpezas)
        registra(std::move(limpeza));
    // A failed copy's balloon says why, the server's answer included.
    std::optional<std::string> motivo;
    for (const model::StageOutcome& etapa : resultado_.etapas)
        if (!etapa.ok && etapa.step == model::Step::Send && !etapa.reason.empty())
            motivo = (motivo ? *motivo + "; " : std::string()) +
                     plan_.semSegredos(backup::utf8Lines(etapa.reason));
    relata(envio, std::move(motivo));
    pausa();
}

// Only after a good run: a run whose copy or drill failed may have made the archive others
// have to fall back on.
void BackupRun::limpaPastaLocal() {
    paraSePedido();
    comeca(model::Step::LocalRetain);
    LimpezaLocal limpeza =
        limpaLocal(arquivos_.arquivo, offsite::dateOf(plan_.clock().now()),
                   plan_.settings->CfgRetencaoLocalDias, geracoesLocais(*plan_.settings));
    std::string motivo;
    for (const std::string& problema : limpeza.problemas)
        motivo += (motivo.empty() ? "" : "; ") + problema;
    model::StageOutcome etapa =
        motivo.empty() ? model::StageOutcome::success(model::Step::LocalRetain)
                       : model::StageOutcome::failure(model::Step::LocalRetain, motivo);
    etapa.notes = std::move(limpeza.registro);
    registra(std::move(etapa));
}

void BackupRun::finaliza() {
    const model::StageOutcome* falha = resultado_.falha();
    RunReport ultimo{situacoes::final(resultado_), true, std::nullopt};
    // For the balloon: which step, and why, without any password; a good local copy says
    // where it is.
    if (!resultado_.sucesso())
        ultimo.motivo = plan_.semSegredos(
            falha ? umaLinha(backup::utf8Lines(motivoComEtapa(resultado_, *falha)))
                  : std::string("Execução interrompida"));
    else if (const model::StageOutcome* atencao = resultado_.atencao())
        ultimo.motivo =
            plan_.semSegredos(umaLinha(backup::utf8Lines(motivoComEtapa(resultado_, *atencao))));
    std::string erroDoRelato;
    try {
        log(ultimo.situacao.texto);
        if (falha && resultado_.publicado &&
            (falha->step == model::Step::Send || falha->step == model::Step::Drill))
            logDeFora(umaLinha(motivoDoDesfecho(resultado_, *falha)));
        else if (const model::StageOutcome* pendencia =
                     resultado_.pendencias.empty() ? nullptr : &resultado_.pendencias.front())
            log("Atenção: " + pendencia->reason);
        for (std::string& linha : eventos_.relato(plan_, ultimo))
            logDeFora(linha);
    } catch (const std::exception& error) {
        erroDoRelato = error.what();
    }
    // The host's failure is already in the log in its own words, and the retention's follow the
    // copy's line.
    for (std::size_t i = 0; i < resultado_.etapas.size(); ++i) {
        const model::StageOutcome& etapa = resultado_.etapas[i];
        if (etapa.ok || i == testeDoServidor_ || etapa.step == model::Step::Retain ||
            etapa.step == model::Step::LocalRetain)
            continue;
        logDeFora("Erro: " + etapa.reason);
    }
    if (!erroDoRelato.empty())
        logDeFora("Erro: " + erroDoRelato);
    // Whatever the run got to, the log says last that it did not get to its end.
    if (resultado_.interrompida) {
        log("Execução interrompida");
    } else {
        comeca(model::Step::Notify);
        try {
            const notify::Aviso aviso = eventos_.desfecho(plan_, resultado_);
            // What health found besides the stages (a dump much smaller than usual).
            if (aviso.atencao && !resultado_.atencao())
                logDeFora("Atenção: " + aviso.motivo);
            for (const std::string& linha : plan_.avisos.envia(aviso))
                logDeFora(linha);
        } catch (const std::exception& error) {
            // Telling others of the outcome never changes it.
            logDeFora(std::string("Erro: ") + error.what());
        }
    }
    arquivos_.registro = salvaRegistro(plan_.contexto.pastaDeTrabalho, plan_.numero, registro_,
                                       plan_.clock().now(), plan_.contexto.pastaReserva);
    registro_.clear();
    try {
        eventos_.fim(plan_, arquivos_);
    } catch (...) {
        // Nothing is left to tell: the run is over.
    }
}

} // namespace vardelo::core
