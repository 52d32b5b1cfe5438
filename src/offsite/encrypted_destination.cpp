#include "offsite/encrypted_destination.h"

#include "platform/child_process.h"
#include "platform/new_file.h"
#include "platform/run_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

namespace vardelo::offsite {

namespace {

constexpr std::size_t errorCap = 4096;

std::string firstLineOf(const std::string& text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// Removes a file at the end of the scope, whatever way the scope ends.
struct RemovedAtEnd {
    std::filesystem::path path;
    ~RemovedAtEnd() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

model::Delivery failed(const std::string& reason) {
    model::Delivery delivery;
    delivery.sent = model::StageOutcome::failure(model::Step::Send, reason);
    return delivery;
}

} // namespace

EncryptedDestination::EncryptedDestination(std::vector<std::string> recipients,
                                           std::unique_ptr<model::Destination> inner,
                                           std::string age, std::filesystem::path pastaDeTrabalho)
    : recipients_(std::move(recipients)), inner_(std::move(inner)), age_(std::move(age)),
      pastaDeTrabalho_(std::move(pastaDeTrabalho)) {}

std::string EncryptedDestination::label() const {
    return inner_->label();
}

model::Delivery EncryptedDestination::deliver(const std::filesystem::path& archive,
                                              model::ProgressSink& progress, std::stop_token stop) {
    if (recipients_.empty())
        return failed("criptografia sem destinatários");
    std::filesystem::path encrypted = archive;
    encrypted += ".age";
    // age's messages go to a private folder of the working folder; the copy itself to a new file of
    // ours beside the archive (age writes our descriptor, never a name it would open through a
    // link), renamed over its name once whole, so nothing planted in the target folder is written
    // through.
    std::optional<platform::RunFolder> folder;
    try {
        folder.emplace(pastaDeTrabalho_.empty() ? std::filesystem::current_path()
                                                : pastaDeTrabalho_,
                       ".vardelo-age-");
    } catch (const std::exception& error) {
        return failed(error.what());
    }
    const std::filesystem::path errors = *folder / "age.erros";
    std::filesystem::path partial;
    {
        const platform::UniqueFd made = platform::createTemporaryFile(
            archive.parent_path(), "." + encrypted.filename().string() + ".", partial);
        if (made.get() < 0)
            return failed("não foi possível criar a cópia criptografada em " +
                          archive.parent_path().string() + ": " + std::strerror(errno));
    }
    const RemovedAtEnd removePartial{partial};

    platform::ChildProcessRequest request;
    request.program = age_;
    request.arguments = {"--encrypt"};
    for (const std::string& recipient : recipients_)
        request.arguments.insert(request.arguments.end(), {"--recipient", recipient});
    request.arguments.insert(request.arguments.end(), {"--", archive.string()});
    std::error_code ignored;
    std::filesystem::remove(partial, ignored); // made new again by the child's launch
    request.standardOutput = partial;
    request.standardError = errors;
    request.errorTailBytes = errorCap; // its reason, even where a full disk took none of it
    request.stop = stop;
    const platform::ChildOutcome outcome = platform::runChildProcess(request);
    if (outcome.stopped || stop.stop_requested())
        return failed("interrompido: o programa está sendo encerrado");
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        return failed("não foi possível executar o age: " + outcome.startError);
    if (!outcome.succeeded()) {
        const std::string why = firstLineOf(outcome.errorTail);
        return failed("o age não criptografou o arquivo" +
                      (why.empty() ? std::string() : ": " + why));
    }
    if (::rename(partial.c_str(), encrypted.c_str()) != 0)
        return failed("não foi possível dar nome à cópia criptografada " + encrypted.string() +
                      ": " + std::strerror(errno));
    // Only once the name is ours does it go at the end.
    const RemovedAtEnd removeEncrypted{encrypted};
    inner_->encryptedFrom(archive);
    return inner_->deliver(encrypted, progress, stop);
}

} // namespace vardelo::offsite
