#pragma once

#include "model/job.h"
#include "platform/clock.h"
#include "store/job_health.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vardelo::core {

// How the job store writes a moment: "yyyy-mm-dd hh:mm:ss", which sorts as time does.
std::string carimboSaude(const platform::LocalTime& t);
// Seconds since an arbitrary origin of a stored moment; none when the text is not one.
std::optional<long long> segundosDoCarimbo(const std::string& carimbo);

// Whether a job needs someone to look at it, and what to tell them.
struct Atencao {
    bool precisa = false;
    std::string dica; // the last good backup and the last failure, one per line
    // The last restore drill's date and result and the last archive's size, one per line; shown
    // whether or not the job needs attention. Empty when nothing is known.
    std::string medidas;

    bool operator==(const Atencao&) const = default;
};

// A job needs attention when its last run failed, or when its last good backup is older than
// its schedule allows: 26 h for a daily job, 8 days for a weekday job. A job that has never
// backed up well counts from when the program first saw it, so a new job is not flagged before
// it had its chance, and one that never once worked is. A job never seen has nothing to say.
// A size for people: "250 bytes", "12,5 KB", "3,4 MB", "1,2 GB".
std::string tamanhoParaExibir(std::uint64_t bytes);

Atencao avaliaSaude(const model::Job& job, const std::optional<store::JobHealth>& saude,
                    const platform::LocalTime& agora);

} // namespace vardelo::core
