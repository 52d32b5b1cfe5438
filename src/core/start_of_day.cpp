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
        const auto nome = model::ArchiveName::parse(entrada.path().filename().string());
        if (nome && nome->base == base && nome->sameDay(agora) && entrada.is_regular_file(erro))
            return true;
    }
    return false;
}

} // namespace vardelo::core
