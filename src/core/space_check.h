#pragma once

#include "platform/free_space.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vardelo::core {

// What a run needs of one folder's file system.
struct NecessidadeDeEspaco {
    std::filesystem::path pasta;
    std::uint64_t bytes = 0;
};

// A folder whose file system has less room than the folders on it need together.
struct FaltaDeEspaco {
    std::filesystem::path pasta;
    std::uint64_t livre = 0;
    std::uint64_t necessario = 0;
};

using MedeEspaco =
    std::function<std::optional<platform::FileSystemRoom>(const std::filesystem::path&)>;

// The first folder, in the order given, whose file system cannot take what all the folders on
// it need; none when each fits or its room cannot be told.
std::optional<FaltaDeEspaco> faltaDeEspaco(const std::vector<NecessidadeDeEspaco>& necessidades,
                                           const MedeEspaco& mede = platform::roomAt);

// What a run of a job needs, from the sizes of a dump and an archive of it, with room for growth:
// the working folder holds the dump and the archive being made, the target folder the archive
// (copias times: the archives that are to stay). Empty when neither size is known.
std::vector<NecessidadeDeEspaco> necessidadesDaExecucao(const std::filesystem::path& trabalho,
                                                        const std::filesystem::path& destino,
                                                        std::uint64_t dump, std::uint64_t arquivo,
                                                        int copias = 1);

// The folder a job's target path (ARQUIVOSALVO) writes into, a relative one inside trabalho.
std::filesystem::path pastaDoDestino(const std::string& arquivoSalvo,
                                     const std::filesystem::path& trabalho);

// "Espaço insuficiente em <pasta>: livre <X>, necessário cerca de <Y>".
std::string textoEspacoInsuficiente(const FaltaDeEspaco& falta);
// "Espaço para menos de 2 backups em <pasta>".
std::string textoEspacoCurto(const FaltaDeEspaco& falta);

} // namespace vardelo::core
