#pragma once

#include "model/destination.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vardelo::offsite {

// The off-site copy encrypted to age recipients before it leaves: `age` (a child process, its
// arguments a vector, no shell) streams the archive into a new file of ours in the archive's
// folder, renamed "<archive>.age" once whole (age's messages go to a private folder of the
// working folder), the wrapped destination sends that file, and the file goes. The local archive
// stays as it is; no plaintext copy ever reaches the server. A stop ends age (SIGTERM, then
// SIGKILL) and nothing is sent.
class EncryptedDestination final : public model::Destination {
public:
    // Recipients as parseRecipients gives them; `age` the program (PATH, or a path);
    // pastaDeTrabalho where the private folder goes (empty: the current folder).
    EncryptedDestination(std::vector<std::string> recipients,
                         std::unique_ptr<model::Destination> inner, std::string age = "age",
                         std::filesystem::path pastaDeTrabalho = {});

    std::string label() const override;
    model::Delivery deliver(const std::filesystem::path& archive, model::ProgressSink& progress,
                            std::stop_token stop) override;

private:
    std::vector<std::string> recipients_;
    std::unique_ptr<model::Destination> inner_;
    std::string age_;
    std::filesystem::path pastaDeTrabalho_;
};

} // namespace vardelo::offsite
