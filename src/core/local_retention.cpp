/*
 * Clears old archives from the folder of the one just named, and derives from the settings how
 * many generations to keep. limpaLocal lists the folder, lets offsite::planRetention decide on
 * that listing, then deletes what the plan marks together with its side files. It reports through
 * two lists: registro takes the log lines, and problemas repeats those that tell of a failure.
 */
#include "core/local_retention.h"

#include "model/archive_name.h"
#include "platform/decimal.h"
#include "settings/config_values.h"

#include <algorithm>

namespace vardelo::core {

namespace fs = std::filesystem;

namespace {

int atLeastZero(int value) {
    return std::max(value, 0);
}

// No value means the setting is empty or not a number, which the callers tell apart from a given
// 0; a negative number becomes 0.
std::optional<int> minimoDado(const settings::ConfigValues& cfg) {
    const auto value = platform::parseInt(cfg.CfgRetencaoMinimo);
    if (!value)
        return std::nullopt;
    return atLeastZero(*value);
}

std::vector<offsite::ListingEntry> listaPasta(const fs::path& pasta, std::error_code& erro) {
    std::vector<offsite::ListingEntry> entradas;
    // The error_code forms keep an unreadable folder from throwing. An error midway ends the loop
    // with a partial list, so the caller must look at erro before using it.
    fs::directory_iterator it(pasta, erro);
    for (; !erro && it != fs::directory_iterator(); it.increment(erro)) {
        std::error_code semTipo;
        // Does not follow links, so a link is listed as a link and not as its target. The separate
        // error code lets one unreadable entry become Other without ending the listing.
        const fs::file_status status = it->symlink_status(semTipo);
        offsite::ListingEntry entrada;
        entrada.name = it->path().filename().string();
        entrada.kind = semTipo                       ? offsite::EntryKind::Other
                       : fs::is_regular_file(status) ? offsite::EntryKind::File
                       : fs::is_directory(status)    ? offsite::EntryKind::Folder
                       : fs::is_symlink(status)      ? offsite::EntryKind::Link
                                                     : offsite::EntryKind::Other;
        entradas.push_back(std::move(entrada));
    }
    // The plan and the log read in one order whatever the file system's.
    std::sort(entradas.begin(), entradas.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return entradas;
}

// Removes `nome` in `pasta` when it is a regular file; false, with the reason, when it is there
// and cannot be removed.
bool apaga(const fs::path& pasta, const std::string& nome, std::string& motivo) {
    const fs::path caminho = pasta / nome;
    std::error_code erro;
    const fs::file_status status = fs::symlink_status(caminho, erro);
    // A file that is not there counts as done, because arquivosDo names side files that may not
    // exist.
    if (erro || !fs::exists(status))
        return true;
    if (!fs::is_regular_file(status)) {
        motivo = "não é um arquivo comum";
        return false;
    }
    // remove also returns false, without an error, when the file vanished in the meantime; that
    // counts as done.
    if (!fs::remove(caminho, erro) && erro) {
        motivo = erro.message();
        return false;
    }
    return true;
}

// The archive's own files beside it, itself first.
std::vector<std::string> arquivosDo(const std::string& nome) {
    std::vector<std::string> nomes{nome};
    // For an archive A with stem S the list is A, S.txt, S_ftp.txt and A.age; a name that does not
    // parse gives just A and A.age.
    if (const auto parsed = model::ArchiveName::parse(nome)) {
        nomes.push_back(parsed->stem() + ".txt");
        nomes.push_back(parsed->stem() + "_ftp.txt");
    }
    nomes.push_back(nome + ".age");
    return nomes;
}

} // namespace

offsite::Generations geracoesLocais(const settings::ConfigValues& cfg) {
    // The minimum falls back to 3 when not given, while a given 0 stays 0.
    return {minimoDado(cfg).value_or(3), atLeastZero(cfg.CfgRetencaoSemanais),
            atLeastZero(cfg.CfgRetencaoMensais)};
}

offsite::Generations geracoesRemotas(const settings::ConfigValues& cfg) {
    // A single setting is enough, even a minimum of 0 or the local days, which are not part of the
    // result. With none in use the default minimum of 3 must not apply, hence the empty value.
    const bool emUso = minimoDado(cfg) || cfg.CfgRetencaoLocalDias > 0 ||
                       cfg.CfgRetencaoSemanais > 0 || cfg.CfgRetencaoMensais > 0;
    if (!emUso)
        return {};
    return geracoesLocais(cfg);
}

LimpezaLocal limpaLocal(const fs::path& arquivo, const offsite::CalendarDate& hoje, int dias,
                        const offsite::Generations& geracoes) {
    LimpezaLocal limpeza;
    // A bare file name has no parent path, so the current folder is used.
    const fs::path pasta = arquivo.parent_path().empty() ? fs::path(".") : arquivo.parent_path();
    std::error_code erro;
    const auto entradas = listaPasta(pasta, erro);
    // Stops before planning: a partial listing would give the plan the wrong set of archives to
    // count.
    if (erro) {
        const std::string linha =
            "Limpeza local: não foi possível ler " + pasta.string() + ": " + erro.message();
        limpeza.registro.push_back(linha);
        limpeza.problemas.push_back(linha);
        return limpeza;
    }
    const offsite::RetentionPlan plano =
        offsite::planRetention(entradas, hoje, arquivo.filename().string(),
                               offsite::RetentionRules::local(dias, geracoes));
    int apagados = 0;
    for (const offsite::RetentionItem& item : plano.items) {
        const std::string porque(offsite::reasonText(item.reason));
        if (!item.remove) {
            // Of the kept files, those held back by the generation rules are logged; the others
            // pass silently.
            if (offsite::keptByGenerations(item.reason))
                limpeza.registro.push_back("Limpeza local: mantido " + item.name + " (" + porque +
                                           ")");
            continue;
        }
        limpeza.registro.push_back("Limpeza local: apagando " + item.name + " (" + porque + ", " +
                                   std::to_string(item.ageDays) + " dias)");
        // A file that cannot be removed is reported and the loop goes on with the rest.
        for (const std::string& nome : arquivosDo(item.name)) {
            std::string motivo;
            if (apaga(pasta, nome, motivo))
                continue;
            const std::string linha =
                "Limpeza local: não foi possível apagar " + nome + ": " + motivo;
            limpeza.registro.push_back(linha);
            limpeza.problemas.push_back(linha);
        }
        // Counts the archives the plan marked, even if a deletion failed, so the line below means
        // that nothing was due.
        ++apagados;
    }
    if (apagados == 0)
        limpeza.registro.push_back("Limpeza local: não existem arquivos para limpeza");
    return limpeza;
}

} // namespace vardelo::core
