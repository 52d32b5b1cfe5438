#include "offsite/encrypted_destination.h"

#include "platform/child_process.h"

#include <fstream>
#include <system_error>

namespace vardelo::offsite {

namespace {

constexpr std::size_t errorCap = 4096;

std::string firstLineOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text(errorCap, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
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
                                           std::string age)
    : recipients_(std::move(recipients)), inner_(std::move(inner)), age_(std::move(age)) {}

std::string EncryptedDestination::label() const {
    return inner_->label();
}

model::Delivery EncryptedDestination::deliver(const std::filesystem::path& archive,
                                              model::ProgressSink& progress, std::stop_token stop) {
    if (recipients_.empty())
        return failed("criptografia sem destinatários");
    std::filesystem::path encrypted = archive;
    encrypted += ".age";
    std::filesystem::path errors = archive;
    errors += ".age.erros";
    const RemovedAtEnd removeEncrypted{encrypted}, removeErrors{errors};

    platform::ChildProcessRequest request;
    request.program = age_;
    request.arguments = {"--encrypt"};
    for (const std::string& recipient : recipients_)
        request.arguments.insert(request.arguments.end(), {"--recipient", recipient});
    request.arguments.insert(request.arguments.end(),
                             {"--output", encrypted.string(), "--", archive.string()});
    request.standardError = errors;
    request.stop = stop;
    const platform::ChildOutcome outcome = platform::runChildProcess(request);
    if (outcome.stopped || stop.stop_requested())
        return failed("interrompido: o programa está sendo encerrado");
    if (outcome.kind == platform::ChildOutcome::Kind::NotStarted)
        return failed("não foi possível executar o age: " + outcome.startError);
    if (!outcome.succeeded()) {
        const std::string why = firstLineOf(errors);
        return failed("o age não criptografou o arquivo" +
                      (why.empty() ? std::string() : ": " + why));
    }
    inner_->encryptedFrom(archive);
    return inner_->deliver(encrypted, progress, stop);
}

} // namespace vardelo::offsite
