/*
 * Turns the stored health of each job into Prometheus gauge text and writes it through the
 * settings code's file replacement. textoDasMetricas walks kSeries and asks valor for one number
 * per job, and valor passes the stored stamps through unixTime. A series is tied to its figure by
 * its position in kSeries alone, so that table, the switch in valor and the count of 5 for runs
 * without drills have to change together. Nothing is kept between calls.
 */
#include "core/metrics_file.h"

#include "backup/utf8_text.h"
#include "settings/replace_file.h"

#include <cstdio>
#include <ctime>
#include <optional>

namespace vardelo::core {

namespace {

// A stored local moment as Unix time.
std::optional<long long> unixTime(const std::string& carimbo) {
    std::tm t{};
    char resto = 0;
    // The last %c catches text left after the seconds: "2024-1-02 03:04:05x" has 19 characters but
    // converts seven fields, so it is refused. An empty stamp fails on its length.
    if (carimbo.size() != 19 ||
        std::sscanf(carimbo.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &resto) != 6)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2024-03 is held as 124 and 2.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // A negative value makes mktime work out whether daylight saving held at that moment; 0 would
    // put summer stamps an hour off in zones that have it.
    t.tm_isdst = -1;
    const std::time_t segundos = std::mktime(&t);
    if (segundos == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<long long>(segundos);
}

struct Serie {
    const char* nome;
    const char* ajuda;
};

// Order matters: the first five entries are written for all callers, the drill's two must stay
// last.
constexpr Serie kSeries[] = {
    {"vardelo_backup_last_run_timestamp_seconds", "When the job's last run ended (Unix time)."},
    {"vardelo_backup_last_success_timestamp_seconds",
     "When the job's last good run ended (Unix time)."},
    {"vardelo_backup_last_run_success", "1 when the job's last run succeeded, else 0."},
    {"vardelo_backup_last_archive_bytes", "Size of the job's last published archive in bytes."},
    {"vardelo_backup_last_duration_seconds", "How long the job's last run took."},
    {"vardelo_backup_last_drill_success",
     "1 when the job's last restore drill found the copy equal to the source, else 0."},
    {"vardelo_backup_last_drill_timestamp_seconds",
     "When the job's last restore drill ended (Unix time)."},
};

// The value of series i for one job's health; none when there is nothing to say yet.
std::optional<long long> valor(std::size_t i, const store::JobHealth& s) {
    switch (i) {
    case 0:
        // An empty stamp needs no test here, since unixTime gives none for it.
        return unixTime(s.ultimaExecucao);
    case 1:
        if (s.ultimoSucesso.empty())
            return s.ultimaExecucao.empty() ? std::nullopt : std::optional(0LL);
        return unixTime(s.ultimoSucesso);
    case 2:
        return s.ultimaExecucao.empty() ? std::nullopt : std::optional(s.ultimaFalhou ? 0LL : 1LL);
    case 3:
        return s.ultimaExecucao.empty()
                   ? std::nullopt
                   : std::optional(static_cast<long long>(s.ultimoArquivoBytes));
    case 4:
        return s.ultimaExecucao.empty() ? std::nullopt : std::optional(s.ultimaDuracao);
    case 5:
        return s.ultimaConferencia.empty() ? std::nullopt
                                           : std::optional(s.conferenciaOk ? 1LL : 0LL);
    case 6:
        return unixTime(s.ultimaConferencia);
    }
    return std::nullopt;
}

} // namespace

std::string valorDeRotulo(const std::string& valor) {
    std::string escapado;
    // One pass over the input, so a backslash added for a quote is not itself escaped again.
    for (char c : valor) {
        if (c == '\\')
            escapado += "\\\\";
        else if (c == '"')
            escapado += "\\\"";
        else if (c == '\n')
            escapado += "\\n";
        else
            escapado += c;
    }
    return escapado;
}

std::string arquivoDeMetricasDe(const std::string& id) {
    std::string nome = "vardelo-backup";
    // An id that brings its own hyphen gets no second one: "-7" gives "vardelo-backup-7.prom".
    if (!id.starts_with('-'))
        nome += '-';
    // Anything but digits and hyphens becomes '_', so no separator in an id can lead out of the
    // folder: "a/7" ends as "__7".
    for (char c : id)
        nome += (c >= '0' && c <= '9') || c == '-' ? c : '_';
    return nome + ".prom";
}

std::string textoDasMetricas(const std::vector<RunIdentity>& jobs,
                             const std::map<std::string, store::JobHealth>& saude,
                             bool conferencias) {
    std::string texto;
    const std::size_t series = conferencias ? std::size(kSeries) : 5;
    // Series outside, jobs inside: the format wants all samples of a metric together under its
    // HELP and TYPE lines.
    for (std::size_t i = 0; i < series; ++i) {
        texto += std::string("# HELP ") + kSeries[i].nome + " " + kSeries[i].ajuda + "\n";
        texto += std::string("# TYPE ") + kSeries[i].nome + " gauge\n";
        for (const RunIdentity& job : jobs) {
            const auto it = saude.find(job.id);
            if (it == saude.end())
                continue;
            // Tests whether there is a value, not whether it is nonzero: a 0 is still written.
            if (const auto v = valor(i, it->second))
                texto += std::string(kSeries[i].nome) + "{id=\"" +
                         valorDeRotulo(backup::utf8Lines(job.id)) + "\",descricao=\"" +
                         valorDeRotulo(backup::utf8Lines(job.descricao)) + "\"} " +
                         std::to_string(*v) + "\n";
        }
    }
    return texto;
}

void gravaMetricas(const std::filesystem::path& pasta, const std::string& texto,
                   const std::string& nome) {
    settings::replaceFile(pasta / nome, texto);
}

} // namespace vardelo::core
