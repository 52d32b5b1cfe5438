#pragma once

#include "model/progress.h"
#include "model/stage.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace vardelo::model {

// What one off-site copy came to.
struct Delivery {
    StageOutcome sent = StageOutcome::success(Step::Send); // whole there, or why not
    // The destination's retention (Step::Retain), its notes one line per error for the run log;
    // none when it did not run (switched off, or the copy failed).
    std::optional<StageOutcome> kept;
    std::filesystem::path log; // the step-by-step log it wrote beside the archive, if any
};

// One place an archive's off-site copy goes: today an FTP server; FTPS, SFTP and an encrypting
// wrapper (which hands an encrypted copy to another destination) take the same shape. Made for
// one run from that run's settings, and used from the run's thread only.
class Destination {
public:
    virtual ~Destination() = default;

    // Who receives the copy, for people ("ftp.exemplo.com.br").
    virtual std::string label() const = 0;

    // Stores a copy of the published archive, whole or not at all (never a partial file under
    // the final name), reporting the bytes sent as Step::Send; then, when the copy is whole,
    // removes old copies there by the destination's retention. A stop request ends it within
    // one block. Never throws: every failure comes back as an outcome with its reason, the
    // server's answer included where there is one.
    virtual Delivery deliver(const std::filesystem::path& archive, ProgressSink& progress,
                             std::stop_token stop) = 0;

    // The next deliver's file is an encrypted copy of `archive`, the published one: what the
    // destination records of the copy names that archive.
    virtual void encryptedFrom(const std::filesystem::path& archive) { (void)archive; }
};

} // namespace vardelo::model
