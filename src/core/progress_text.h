#pragma once

#include "core/backup_run.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vardelo::core {

// The progress of a run in words, for the tray's tooltip, the status cell's description and the
// headless lines: "Loja: compactando 45 %", "Loja: enviando 120 MB de 900 MB (13 %), 11 MB/s",
// "Loja: extraindo dados, 35 MB em 2 min 18 s".
std::string textoDoProgresso(const std::string& nome, const RunProgress& progress);

// The part of the stage that is done, from 0 to 1; none while the whole is not known.
std::optional<double> fracaoDoProgresso(const RunProgress& progress);

// "12 MB", "1,5 MB", "0,3 MB": decimal megabytes as people read them here.
std::string megabytes(double bytes);

// Headless, the progress goes to standard error as lines: one when a run enters a stage, one when
// the stage's size becomes known, and between those at most one every interval, so a log stays
// readable however long a run takes.
class LinhasDeProgresso {
public:
    using Agora = std::function<std::chrono::steady_clock::time_point()>;
    explicit LinhasDeProgresso(std::chrono::seconds intervalo = std::chrono::seconds(10),
                               Agora agora = std::chrono::steady_clock::now);

    // The line to print for this report, or nothing.
    std::optional<std::string> linha(const std::string& id, const std::string& nome,
                                     const RunProgress& progress);
    // The run has ended: its next report starts afresh.
    void termina(const std::string& id);

private:
    struct Ultima {
        model::Step step;
        bool comTotal; // the line gave the stage's size
        std::chrono::steady_clock::time_point quando;
    };
    std::chrono::seconds intervalo_;
    Agora agora_;
    std::map<std::string, Ultima> ultimas_;
};

} // namespace vardelo::core
