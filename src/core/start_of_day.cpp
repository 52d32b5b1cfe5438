#include "core/start_of_day.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vardelo::core {

bool backupDoDiaPublicado(const std::string& pasta, const std::string& base,
                          const platform::LocalTime& agora) {
    const std::string prefixo = base + "_" + platform::formatDayDigits(agora) + "_";
    const std::string sufixo = ".zip";
    std::error_code erro;
    std::filesystem::directory_iterator arquivos(pasta.empty() ? "." : pasta, erro);
    if (erro)
        return false;
    for (const auto& entrada : arquivos) {
        const std::string nome = entrada.path().filename().string();
        if (nome.size() <= prefixo.size() + sufixo.size() || !nome.starts_with(prefixo) ||
            !nome.ends_with(sufixo))
            continue;
        const std::string numero =
            nome.substr(prefixo.size(), nome.size() - prefixo.size() - sufixo.size());
        const bool soDigitos = std::all_of(numero.begin(), numero.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        });
        if (soDigitos && entrada.is_regular_file(erro))
            return true;
    }
    return false;
}

} // namespace vardelo::core
