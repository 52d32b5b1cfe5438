#include "core/run_identity.h"

#include "core/host_test.h"
#include "model/strict_int.h"

#include <cstdint>

namespace vardelo::core {

namespace {

// FNV-1a: stable across builds and machines, which std::hash is not.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string nomeDoTipo(const std::string& codigo) {
    if (codigo == "0")
        return "Firebird";
    if (codigo == "1")
        return "MySQL";
    if (codigo == "2")
        return "PostgreSQL";
    return codigo;
}

} // namespace

RunIdentity identidadeDoJob(const model::Job& job) {
    return {job.ID, job.DESCRICAO};
}

RunIdentity identidadeDescrita(const model::Job& job) {
    const int protocolo = model::TryStrToInt(job.PROTOCOLO).value_or(-1);
    const std::string porta = std::to_string(portaDoBanco(protocolo, job.PORTA));
    // Fields apart by a byte no field of a command line holds, so no two descriptions mix.
    const std::string chave = job.PROTOCOLO + '\0' + job.IP + '\0' + porta + '\0' + job.BASEDADOS +
                              '\0' + job.ARQUIVOSALVO;
    // Negative, never 0: stored jobs are numbered from 1 and 0 is the job row of no job; the
    // health table keeps job numbers as 32-bit integers.
    const long long numero = 1 + static_cast<long long>(fnv1a(chave) % 2147483646ull);
    return {std::to_string(-numero), nomeDoTipo(job.PROTOCOLO) + " " + job.IP + ":" + porta + " " +
                                         job.BASEDADOS + " → " + job.ARQUIVOSALVO};
}

} // namespace vardelo::core
