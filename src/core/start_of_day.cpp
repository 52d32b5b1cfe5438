#include "core/start_of_day.h"

#include "model/archive_name.h"

#include <filesystem>

namespace vardelo::core {

bool backupDoDiaPublicado(const std::string& pasta, const std::string& base,
                          const platform::LocalTime& agora) {
    std::error_code erro;
    std::filesystem::directory_iterator arquivos(pasta.empty() ? "." : pasta, erro);
    if (erro)
        return false;
    for (const auto& entrada : arquivos) {
        // The archive itself, not an encrypted copy on its way out nor a link anyone may plant.
        const auto nome = model::ArchiveName::parse(entrada.path().filename().string());
        if (nome && nome->base == base && nome->sameDay(agora) && !nome->temporary &&
            model::equalIgnoringCase(nome->extensions, ".zip") &&
            entrada.symlink_status(erro).type() == std::filesystem::file_type::regular)
            return true;
    }
    return false;
}

} // namespace vardelo::core
