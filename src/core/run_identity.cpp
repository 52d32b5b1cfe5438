#include "core/run_identity.h"

#include "core/host_test.h"
#include "model/database_kind.h"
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

// A stored code names its kind; anything else (a word no kind has) stands as it was given.
std::string nomeDoTipo(const std::string& codigo) {
    for (model::DatabaseKind tipo : model::kDatabaseKinds)
        if (codigo == std::to_string(model::databaseKindCode(tipo)))
            return std::string(model::databaseKindName(tipo));
    return codigo;
}

} // namespace

RunIdentity identidadeDoJob(const model::Job& job) {
    return {job.ID, job.DESCRICAO};
}

RunIdentity identidadeDescrita(const model::Job& job) {
    const std::optional<int> codigo = model::TryStrToInt(job.PROTOCOLO);
    const std::string porta = std::to_string(
        portaDoBanco(codigo ? model::databaseKindOfCode(*codigo) : std::nullopt, job.PORTA));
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
