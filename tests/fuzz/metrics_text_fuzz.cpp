// fuzz-link: vardelo_core
// The metrics text of one job: fields id, description, flags (NUL-separated; the flags' bytes
// choose which figures are known). Every sample line parses back, by the text format's escaping,
// to the job's id and description as UTF-8, and the whole text is UTF-8 (node_exporter drops a
// file that is not); every other line is a HELP or TYPE line.
#include "backup/utf8_text.h"
#include "core/metrics_file.h"
#include "fuzz_support.h"

#include <optional>

namespace {

// A label value from at (just past its opening quote) to its closing quote, unescaped; none when
// the escaping is broken.
std::optional<std::string> labelValue(const std::string& line, std::size_t& at) {
    std::string value;
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"')
            return value;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (at == line.size())
            return std::nullopt;
        const char escaped = line[at++];
        if (escaped == 'n')
            value += '\n';
        else if (escaped == '\\' || escaped == '"')
            value += escaped;
        else
            return std::nullopt;
    }
    return std::nullopt;
}

bool isUtf8(const std::string& text) {
    return vardelo::backup::utf8Lines(text) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> f = vardelo::fuzz::fields(vardelo::fuzz::bytes(data, size), 3);
    const std::string &id = f[0], &descricao = f[1], &flags = f[2];
    vardelo::store::JobHealth saude;
    const auto flag = [&](std::size_t i) { return i < flags.size() && (flags[i] & 1); };
    saude.ultimaExecucao = flag(0) ? "" : "2024-03-05 03:00:00";
    saude.ultimaFalhou = flag(1);
    saude.ultimoSucesso = flag(2) && !flag(0) ? "2024-03-04 03:00:00" : "";
    saude.ultimaConferencia = flag(3) ? "2024-03-01 03:00:00" : "";
    saude.conferenciaOk = flag(4);
    const std::string text =
        vardelo::core::textoDasMetricas({{id, descricao}}, {{id, saude}}, flag(5));
    FUZZ_CHECK(isUtf8(text));
    std::size_t samples = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        FUZZ_CHECK(end != std::string::npos); // every line ends
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("# HELP vardelo_backup_") ||
            line.starts_with("# TYPE vardelo_backup_"))
            continue;
        FUZZ_CHECK(line.starts_with("vardelo_backup_"));
        std::size_t p = line.find("{id=\"");
        FUZZ_CHECK(p != std::string::npos && line.find_first_of(" {") == p);
        p += 5;
        const std::optional<std::string> gotId = labelValue(line, p);
        FUZZ_CHECK(gotId && *gotId == vardelo::backup::utf8Lines(id));
        FUZZ_CHECK(line.compare(p, 11, ",descricao=") == 0 && p + 11 < line.size() &&
                   line[p + 11] == '"');
        p += 12;
        const std::optional<std::string> gotDescricao = labelValue(line, p);
        FUZZ_CHECK(gotDescricao && *gotDescricao == vardelo::backup::utf8Lines(descricao));
        FUZZ_CHECK(line.compare(p, 2, "} ") == 0);
        const std::string value = line.substr(p + 2);
        FUZZ_CHECK(!value.empty() && value.find_first_not_of("0123456789") == std::string::npos);
        ++samples;
    }
    // A job that ran has its five run samples, the last success 0 when it never had one.
    if (!saude.ultimaExecucao.empty())
        FUZZ_CHECK(samples >= 5);
    else if (saude.ultimaConferencia.empty() || !flag(5))
        FUZZ_CHECK(samples == 0);
    return 0;
}
