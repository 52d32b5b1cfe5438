/*
 * Estimates the room a run needs and compares it with what the file systems have free. Sizes
 * become needs per folder with a margin, the needs are summed per device, and the first folder on
 * a device that falls short comes back as a value the text functions word for the user.
 */
#include "core/space_check.h"

#include "backup/file_names.h"
#include "core/health_rule.h"

#include <map>

namespace vardelo::core {

namespace {

// A dump grows from one day to the next; a quarter more, and a little for the logs.
std::uint64_t comFolga(std::uint64_t bytes) {
    // The fixed part keeps a small size from getting almost no margin: 1,000,000 bytes become
    // 1,000,000 + 250,000 + 65,536 = 1,315,536.
    return bytes + bytes / 4 + 64 * 1024;
}

} // namespace

std::optional<FaltaDeEspaco> faltaDeEspaco(const std::vector<NecessidadeDeEspaco>& necessidades,
                                           const MedeEspaco& mede) {
    // Gets one slot per need, empty ones included, so that index i means the same folder in both
    // lists.
    std::vector<std::optional<platform::FileSystemRoom>> espacos;
    std::map<std::uint64_t, std::uint64_t> porDispositivo;
    for (const NecessidadeDeEspaco& n : necessidades) {
        espacos.push_back(mede(n.pasta));
        if (espacos.back())
            porDispositivo[espacos.back()->dispositivo] += n.bytes;
    }
    // A second pass, because a device's total is complete only after the first: needs of 60 and 50
    // on one device with 100 free each fit alone, but not as 110.
    for (std::size_t i = 0; i < necessidades.size(); ++i) {
        if (!espacos[i])
            continue;
        const std::uint64_t necessario = porDispositivo[espacos[i]->dispositivo];
        if (espacos[i]->livre < necessario)
            return FaltaDeEspaco{necessidades[i].pasta, espacos[i]->livre, necessario};
    }
    return std::nullopt;
}

std::vector<NecessidadeDeEspaco> necessidadesDaExecucao(const std::filesystem::path& trabalho,
                                                        const std::filesystem::path& destino,
                                                        std::uint64_t dump, std::uint64_t arquivo,
                                                        int copias) {
    if (dump == 0 && arquivo == 0)
        return {};
    // copias must not be negative, since the cast to unsigned would make it a huge count.
    return {{trabalho, comFolga(dump + arquivo)},
            {destino, comFolga(arquivo * static_cast<std::uint64_t>(copias))}};
}

std::filesystem::path pastaDoDestino(const std::string& arquivoSalvo,
                                     const std::filesystem::path& trabalho) {
    const std::string pasta = backup::PastaDoCaminho(arquivoSalvo);
    if (pasta.empty())
        return trabalho;
    if (pasta.starts_with('/'))
        return pasta;
    return trabalho / pasta;
}

std::string textoEspacoInsuficiente(const FaltaDeEspaco& falta) {
    return "Espaço insuficiente em " + falta.pasta.string() + ": livre " +
           tamanhoParaExibir(falta.livre) + ", necessário cerca de " +
           tamanhoParaExibir(falta.necessario);
}

std::string textoEspacoCurto(const FaltaDeEspaco& falta) {
    return "Espaço para menos de 2 backups em " + falta.pasta.string();
}

} // namespace vardelo::core
