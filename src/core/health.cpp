/*
 * Keeps a health row for a job in memory and turns those rows plus the clock into attention marks.
 * usa chooses the store and must come before carrega, which fills the rows from it; the marks
 * change only when recalcula runs. registra takes an ended run through one path: build the notice,
 * mask its reason, update the row, write it to the store and the history, then work the marks out
 * again. A store exception is printed to stderr and swallowed, so the rows in memory keep working
 * without it.
 */
#include "core/health.h"

#include "backup/utf8_text.h"
#include "model/strict_int.h"
#include "platform/secret_mask.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vardelo::core {

namespace {

// Bounds both the median's window and the sizes a job's row holds on to.
constexpr std::size_t kTamanhosGuardados = 5;
constexpr std::size_t kTamanhosMinimos = 3;

// The stamp of a moment so many seconds before t (wall-clock arithmetic).
std::string carimboAntes(const platform::LocalTime& t, long long segundos) {
    using namespace std::chrono;
    // Going through sys_seconds makes the subtraction carry across days, months and years:
    // 2024-03-01 00:00:30 less 60 s gives 2024-02-29 23:59:30. No time zone is applied, so a clock
    // change in between is not accounted for.
    const sys_seconds instante =
        sys_days(year_month_day(year(t.year), month(static_cast<unsigned>(t.month)),
                                day(static_cast<unsigned>(t.day)))) +
        hours(t.hour) + minutes(t.minute) + seconds(t.second) - seconds(segundos);
    // floor, unlike a plain cast, rounds down before 1970 too, so the time of day left over is not
    // negative.
    const sys_days dia = floor<days>(instante);
    const year_month_day data(dia);
    const hh_mm_ss hora(instante - dia);
    platform::LocalTime antes;
    antes.year = static_cast<int>(data.year());
    antes.month = static_cast<int>(static_cast<unsigned>(data.month()));
    antes.day = static_cast<int>(static_cast<unsigned>(data.day()));
    antes.hour = static_cast<int>(hora.hours().count());
    antes.minute = static_cast<int>(hora.minutes().count());
    antes.second = static_cast<int>(hora.seconds().count());
    return carimboSaude(antes);
}

std::string textoDaConferencia(const model::StageOutcome* conferencia) {
    // No drill gives an empty text, which linhaDoHistorico shows as a dash.
    if (!conferencia)
        return {};
    return conferencia->ok ? "Cópia igual à origem" : "Falhou";
}

} // namespace

// With earlier sizes 100, 110 and 120 the median is 110; a new size of 50 doubles to 100, which is
// below it, and the result is 100 - 50 * 100 / 110, rounded to 55.
std::optional<int> quedaDeTamanho(const std::vector<std::uint64_t>& anteriores,
                                  std::uint64_t tamanho) {
    // A size of 0 gives no answer instead of a 100 % drop.
    if (anteriores.size() < kTamanhosMinimos || tamanho == 0)
        return std::nullopt;
    // Sorting works on a copy because the row's own order, oldest first, is what registra trims
    // by.
    std::vector<std::uint64_t> ultimos(
        anteriores.end() -
            static_cast<std::ptrdiff_t>(std::min(anteriores.size(), kTamanhosGuardados)),
        anteriores.end());
    std::sort(ultimos.begin(), ultimos.end());
    const std::size_t n = ultimos.size();
    const double mediana =
        n % 2 ? static_cast<double>(ultimos[n / 2])
              : (static_cast<double>(ultimos[n / 2 - 1]) + static_cast<double>(ultimos[n / 2])) / 2;
    // Exactly half the median is not yet a drop. Since tamanho is above 0 here, going past this
    // line also means the median is above 0, so it can be divided by.
    if (static_cast<double>(tamanho) * 2 >= mediana)
        return std::nullopt;
    return static_cast<int>(std::lround(100.0 - static_cast<double>(tamanho) * 100.0 / mediana));
}

Health::Health(const platform::Clock& clock, std::function<void()> changed)
    : clock_(clock), changed_(std::move(changed)) {}

// A null base turns both flags off, so code behind keeps_ or keepsHistory_ may use base_ without
// checking it. The rows already in memory stay until carrega replaces them.
void Health::usa(store::JobStore* base, bool keeps, bool keepsHistory) {
    base_ = base;
    keeps_ = base && keeps;
    keepsHistory_ = base && keepsHistory;
}

std::vector<store::RunHistoryEntry> Health::historico(const std::string& id, int limite) const {
    const auto numero = model::TryStrToInt(id);
    if (!keepsHistory_ || !numero)
        return {};
    // Failures here are printed on each call; avisouFalha_ covers the health table alone.
    try {
        return base_->historico().le(*numero, limite);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Não foi possível ler o histórico do agendamento %s: %s\n", id.c_str(),
                     error.what());
        return {};
    }
}

// The health marks are advice: a store that cannot keep them leaves the jobs running and says
// so once.
void Health::carrega(const store::Agenda& agenda) {
    if (!keeps_)
        return;
    try {
        store::HealthTable tabela = base_->saude();
        // The jobs are handed to acompanha before le reads the table, so the rows read reflect
        // that step. A job whose ID is not an integer is passed over.
        const std::string agora = carimboSaude(clock_.now());
        for (const model::Job& job : agenda.rows())
            if (const auto id = model::TryStrToInt(job.ID))
                tabela.acompanha(*id, agora);
        // If something above throws, this assignment is not reached and the earlier rows stay in
        // use.
        saude_ = tabela.le();
    } catch (const std::exception& error) {
        if (!avisouFalha_) {
            avisouFalha_ = true;
            std::fprintf(stderr, "Não foi possível ler a saúde dos agendamentos: %s\n",
                         error.what());
        }
    }
}

void Health::recalcula(const store::Agenda& agenda) {
    const platform::LocalTime agora = clock_.now();
    std::vector<Atencao> novas;
    for (const model::Job& job : agenda.rows()) {
        const auto it = saude_.find(job.ID);
        novas.push_back(
            avaliaSaude(job, it == saude_.end() ? std::nullopt : std::optional(it->second), agora));
    }
    // Noted even when the marks come out the same, otherwise the tick would work them out again
    // within the same minute.
    minuto_ = segundosDoCarimbo(carimboSaude(agora)).value_or(0) / 60;
    if (novas == atencoes_)
        return;
    // The new marks are in place before changed_ runs, so a callback that reads atencoes() sees
    // them.
    atencoes_ = std::move(novas);
    changed_();
}

void Health::recalculaSeMudouOMinuto(const store::Agenda& agenda) {
    // minuto_ starts at -1, so the first tick recalculates; comparing for difference also catches
    // a clock set back.
    if (segundosDoCarimbo(carimboSaude(clock_.now())).value_or(0) / 60 != minuto_)
        recalcula(agenda);
}

std::size_t Health::jobsComAtencao() const {
    std::size_t quantos = 0;
    for (const Atencao& atencao : atencoes_)
        quantos += atencao.precisa ? 1 : 0;
    return quantos;
}

bool Health::conferenciaDevida(const std::string& id, int dias) const {
    const store::JobHealth* linha = saude(id);
    if (!linha || linha->ultimaConferencia.empty() || dias <= 0)
        return true;
    // With dias 7 and a last drill on 2024-05-01 at 10:00:00, the next is due from 2024-05-08 at
    // 10:00:00, 604800 s later. A stamp that cannot be read counts as due. A failed drill resets
    // the wait too, because registra stamps it whatever its result.
    const auto ultima = segundosDoCarimbo(linha->ultimaConferencia);
    const auto agora = segundosDoCarimbo(carimboSaude(clock_.now()));
    return !ultima || !agora || *agora - *ultima >= static_cast<long long>(dias) * 86400;
}

// The pointer leads into saude_ and must not be kept across carrega, which replaces the map.
const store::JobHealth* Health::saude(const std::string& id) const {
    const auto it = saude_.find(id);
    return it == saude_.end() ? nullptr : &it->second;
}

notify::Aviso Health::registra(const std::string& id, const std::string& descricao,
                               const std::vector<std::string>& segredos,
                               const std::vector<std::string>& usuarios, const RunResult& resultado,
                               const store::Agenda& agenda, const ExecucaoParaHistorico& execucao) {
    const platform::LocalTime agora = clock_.now();
    const std::string carimbo = carimboSaude(agora);
    // Creates an empty row on the job's first run; the reference stays good because the map is not
    // replaced in this method.
    store::JobHealth& saude = saude_[id];
    notify::Aviso aviso;
    aviso.idJob = id;
    aviso.descricao = descricao;
    aviso.host = notify::nomeDoComputador();
    aviso.quando = platform::formatDateTime(agora);
    aviso.sucesso = resultado.sucesso();
    const model::StageOutcome* atencao = resultado.atencao();
    aviso.atencao = atencao != nullptr;
    // Must be read before ultimaFalhou is overwritten below: a recovery is a clean run right after
    // one that failed or needed attention.
    aviso.recuperacao = aviso.sucesso && !aviso.atencao && saude.ultimaFalhou;
    // A stage that needs attention takes precedence over a failed one for the notice's details.
    if (const model::StageOutcome* etapa = atencao ? atencao : resultado.falha()) {
        aviso.etapa = std::string(model::stepName(etapa->step));
        aviso.falhou = oQueFalhou(etapa->step);
        aviso.copiaLocal = resultado.publicado;
        aviso.motivo = backup::utf8Lines(motivoDoDesfecho(resultado, *etapa));
    }
    // A good dump much smaller than the usual ones: the run stands, people look.
    std::optional<int> queda;
    // Compared before this run's own size joins the row, so that it does not pull the median
    // towards itself.
    if (aviso.sucesso && !aviso.atencao)
        queda = quedaDeTamanho(saude.tamanhos, resultado.tamanhoDump);
    if (queda) {
        // The run still counts as a success, but it can no longer be announced as a recovery.
        aviso.atencao = true;
        aviso.recuperacao = false;
        aviso.etapa = std::string(model::stepName(model::Step::Dump));
        aviso.falhou.clear();
        aviso.motivo = "Backup " + std::to_string(*queda) + " % menor que o habitual";
    }
    // The disk fills up: the next backups will fail, people make room now.
    if (aviso.sucesso && !aviso.atencao && !resultado.espacoCurto.empty()) {
        // Reached when neither a stage nor the size drop has claimed the notice, so an earlier
        // reason is not overwritten.
        aviso.atencao = true;
        aviso.recuperacao = false;
        aviso.etapa = std::string(model::stepName(model::Step::Publish));
        aviso.motivo = resultado.espacoCurto;
    }
    // Runs after the last change to the reason and before it is copied to the row, the store and
    // the history; later, those copies would hold unmasked text.
    aviso.motivo = platform::maskSecrets(aviso.motivo, segredos, usuarios);

    if (saude.desde.empty())
        saude.desde = carimbo;
    saude.ultimaExecucao = carimbo;
    // Attention counts as a failure here, which is what makes avaliaSaude mark the job; such a run
    // still moves ultimoSucesso forward.
    saude.ultimaFalhou = !aviso.sucesso || aviso.atencao;
    if (aviso.sucesso)
        saude.ultimoSucesso = carimbo;
    if (saude.ultimaFalhou) {
        saude.ultimaFalha = carimbo;
        saude.etapaFalha = aviso.etapa;
        saude.motivoFalha = aviso.motivo;
    }
    if (aviso.sucesso && resultado.tamanhoDump > 0) {
        // A size flagged as a drop is added as well, so a lasting change becomes the usual one:
        // after five runs of 1000, runs of 400 are flagged three times, and the fourth meets a
        // median of 400.
        saude.tamanhos.push_back(resultado.tamanhoDump);
        if (saude.tamanhos.size() > kTamanhosGuardados)
            saude.tamanhos.erase(saude.tamanhos.begin(),
                                 saude.tamanhos.end() -
                                     static_cast<std::ptrdiff_t>(kTamanhosGuardados));
    }
    // A run that published nothing leaves the last known archive size alone.
    if (resultado.publicado)
        saude.ultimoArquivoBytes = resultado.tamanhoArquivo;
    saude.ultimaDuracao = resultado.duracao.count();
    if (const model::StageOutcome* conferencia = resultado.conferencia()) {
        saude.ultimaConferencia = carimbo;
        saude.conferenciaOk = conferencia->ok;
    }
    if (keeps_) {
        try {
            if (const auto numero = model::TryStrToInt(id)) {
                store::HealthTable tabela = base_->saude();
                // Attention is tested first because such a run may also have sucesso set and would
                // otherwise be stored as a plain success.
                if (aviso.atencao)
                    tabela.gravaAtencao(*numero, carimbo, aviso.etapa, aviso.motivo);
                else if (aviso.sucesso)
                    tabela.gravaSucesso(*numero, carimbo);
                else
                    tabela.gravaFalha(*numero, carimbo, aviso.etapa, aviso.motivo);
                tabela.gravaMedidas(*numero, saude);
            }
        } catch (const std::exception& error) {
            if (!avisouFalha_) {
                avisouFalha_ = true;
                std::fprintf(stderr, "Não foi possível gravar a saúde do agendamento %s: %s\n",
                             id.c_str(), error.what());
            }
        }
    }
    if (keepsHistory_) {
        store::RunHistoryEntry entrada;
        // The start is worked back from the end: a run ending at 10:05:00 after 300 s began at
        // 10:00:00.
        entrada.inicio = carimboAntes(agora, resultado.duracao.count());
        entrada.duracao = resultado.duracao.count();
        entrada.resultado = std::string(aviso.atencao   ? resultados::kAtencao
                                        : aviso.sucesso ? resultados::kSucesso
                                                        : resultados::kFalha);
        if (aviso.atencao || !aviso.sucesso)
            entrada.motivo = aviso.etapa.empty() ? aviso.motivo : aviso.etapa + ": " + aviso.motivo;
        entrada.tamanhoArquivo = resultado.publicado ? resultado.tamanhoArquivo : 0;
        entrada.destino = execucao.destino;
        entrada.origem = std::string(textoDaOrigem(execucao.origem));
        entrada.conferencia = textoDaConferencia(resultado.conferencia());
        try {
            // The last argument is the stamp of kDiasDoHistorico days ago, 400 * 86400 = 34560000
            // s back.
            if (const auto numero = model::TryStrToInt(id))
                base_->historico().grava(*numero, entrada,
                                         carimboAntes(agora, kDiasDoHistorico * 86400LL));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Não foi possível gravar o histórico do agendamento %s: %s\n",
                         id.c_str(), error.what());
        }
    }
    // Needs the updated row, and may call changed_ before the caller has the notice.
    recalcula(agenda);
    return aviso;
}

} // namespace vardelo::core
