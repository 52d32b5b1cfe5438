/*
 * Carries out file operations on a remote server through one of two backends, SftpSession or
 * CurlTransfer, chosen once in the constructor. Exactly one pointer is set, so each method tests
 * sftp_ and otherwise uses impl_ without a null check. On the CurlTransfer side, operations share
 * one curl handle: prepare sets up a request, perform runs it, and the recorded transcript helps
 * to tell why it failed. Call open first, then enterFolder, whose folder the later requests use.
 */
#include "offsite/remote_session.h"

#include "offsite/curl_transfer.h"
#include "offsite/ftp_error.h"
#include "offsite/sftp_operations.h"
#include "platform/unique_fd.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace vardelo::offsite {

RemoteSession::RemoteSession(RemoteEndpoint endpoint, SessionBounds bounds, std::stop_token stop) {
    if (endpoint.transport == Transport::Sftp)
        sftp_ = std::make_unique<SftpSession>(std::move(endpoint), bounds, std::move(stop));
    else
        impl_ = std::make_unique<CurlTransfer>(std::move(endpoint), bounds, std::move(stop));
}

// Defined here because destroying the two unique_ptr members needs the complete types, which the
// header only forward-declares.
RemoteSession::~RemoteSession() = default;

bool RemoteSession::usable() const {
    // On the curl side a pending stop counts at once, even before a transfer has noticed it and
    // filled abandoned.
    if (sftp_)
        return sftp_->usable();
    return impl_->opened && impl_->abandoned.empty() && !impl_->stopRequested();
}

void RemoteSession::open() {
    if (sftp_)
        return sftp_->open();
    CurlTransfer& s = *impl_;
    const std::string where =
        "Falha ao conectar em " + s.endpoint.host + ":" + std::to_string(s.endpoint.port) + ": ";
    // Recording the stop as the reason for abandonment makes later operations on this session fail
    // with it too.
    if (s.stopRequested())
        s.abandoned = stoppedText;
    if (!s.abandoned.empty())
        throw FtpError(where + s.abandoned);
    // An FTP command ends at its line break, so one inside the user or password would split the
    // login command in two.
    refuseLineBreaks(s.endpoint.user);
    refuseLineBreaks(s.endpoint.password);
    curl_easy_setopt(s.easy(), CURLOPT_USERNAME, s.endpoint.user.c_str());
    curl_easy_setopt(s.easy(), CURLOPT_PASSWORD, s.endpoint.password.c_str());
    s.folder.clear();
    // The flag is true for requests that only log in or change folder, and false in store and
    // list, which move data.
    s.prepare(s.url(), true);
    const CURLcode result = s.perform();
    if (result == CURLE_OK) {
        s.opened = true;
        return;
    }
    // A certificate not taken says which one the server showed, so it can be pinned.
    if (s.endpoint.transport == Transport::Ftps && !s.presentedFingerprint.empty()) {
        const std::string failure = s.failureOf(result, "");
        // Only a failure text that names the fingerprint becomes PinRefused; another fault after
        // the certificate was shown stays an ordinary error.
        if (failure.find(s.presentedFingerprint) != std::string::npos)
            throw PinRefused(where + failure, s.presentedFingerprint);
    }
    // Must come before the next test, which reads transcript.front() unchecked: greeted has to
    // imply at least one recorded exchange.
    if (!s.greeted)
        throw FtpError(where + s.failureOf(result, ""));
    // The greeting is the exchange with no command. A 421 here is reported as a refused
    // connection, not as a refused login.
    if (const FtpReply& greeting = s.transcript.front().reply;
        s.transcript.front().command.empty() && !greeting.positive())
        throw FtpError("O servidor recusou a conexão: " + greeting.firstLine());
    if (result == CURLE_LOGIN_DENIED)
        throw FtpError("Login recusado pelo servidor: " + s.lastReplyText());
    throw FtpError(s.failureOf(result, ""));
}

void RemoteSession::enterFolder(const std::string& folder, bool createMissing) {
    if (sftp_)
        return sftp_->enterFolder(folder, createMissing);
    CurlTransfer& s = *impl_;
    s.mustBeUsable();
    refuseLineBreaks(folder);
    // Set before url() is called, since the address is built from it.
    s.folder = folder;
    s.prepare(s.url(), true);
    // With RETRY, libcurl tries CWD again even after a failed MKD, so a folder that another
    // session made in the meantime is still entered.
    curl_easy_setopt(
        s.easy(), CURLOPT_FTP_CREATE_MISSING_DIRS,
        static_cast<long>(createMissing ? CURLFTP_CREATE_DIR_RETRY : CURLFTP_CREATE_DIR_NONE));
    const CURLcode result = s.perform();
    // Options stay on the shared handle; left on, this one would let a later store or list create
    // folders.
    curl_easy_setopt(s.easy(), CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    if (result == CURLE_OK)
        return;
    if (s.aborted == Abort::None) {
        // MKD is looked at before CWD because a missing level leaves both in the transcript: the
        // refused CWD only led to the MKD, whose refusal is the real cause.
        if (const Exchange* mkd = s.last("MKD"); mkd && !mkd->reply.positive())
            throw FtpError("Não foi possível criar a pasta " + folder +
                           " no servidor: " + mkd->reply.firstLine());
        if (const Exchange* cwd = s.last("CWD"); cwd && !cwd->reply.positive())
            throw FtpError("Não foi possível entrar na pasta " + folder +
                           " no servidor: " + cwd->reply.firstLine());
    }
    throw FtpError(s.failureOf(result, "CWD"));
}

std::string RemoteSession::currentFolder() {
    if (sftp_)
        return sftp_->currentFolder();
    return folderOfPwdReply(impl_->commands({"PWD"}).front());
}

std::optional<std::string> RemoteSession::remove(const std::string& name) {
    if (sftp_)
        return sftp_->remove(name);
    // A refusal such as 550 is returned rather than thrown, so runRetention can log it and go on
    // to the next file.
    const FtpReply reply = impl_->commands({"DELE " + name}).front();
    if (reply.positive())
        return std::nullopt;
    return reply.firstLine();
}

SizeAnswer RemoteSession::remoteSize(const std::string& name) {
    if (sftp_) {
        SizeAnswer answer;
        if (const std::optional<long long> size = sftp_->remoteSize(name)) {
            answer.kind = SizeAnswer::Kind::Known;
            answer.bytes = *size;
        } else {
            // This branch has no server reply to pass on, so a fixed text stands in for it.
            answer.kind = SizeAnswer::Kind::Missing;
            answer.reply = "stat sem tamanho";
        }
        return answer;
    }
    return sizeOfReply(impl_->commands({"SIZE " + name}).front());
}

std::optional<std::string> RemoteSession::rename(const std::string& from, const std::string& to) {
    if (sftp_)
        return sftp_->rename(from, to);
    const std::vector<FtpReply> replies = impl_->commands({"RNFR " + from, "RNTO " + to});
    // Acceptance of RNFR is the intermediate code 350, which positive() would not count. The RNTO
    // reply is read only after it.
    if (replies[0].code != 350)
        return "RNFR recusado: " + replies[0].firstLine();
    if (!replies[1].positive())
        return "RNTO recusado: " + replies[1].firstLine();
    return std::nullopt;
}

StoreOutcome RemoteSession::store(const std::filesystem::path& local, const std::string& name,
                                  std::size_t blockSize, model::ProgressSink& progress) {
    if (sftp_)
        return sftp_->store(local, name, progress);
    CurlTransfer& s = *impl_;
    StoreOutcome outcome;
    // Opened before the session is touched, so a missing local file costs no request. The size
    // comes from the open descriptor, not from a second look at the path.
    platform::UniqueFd file(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        outcome.error = "arquivo local não encontrado: " + local.string();
        return outcome;
    }
    // store reports through its outcome instead of throwing, so the FtpError of these checks is
    // turned into one here.
    try {
        s.mustBeUsable();
        refuseLineBreaks(name);
        s.prepare(s.url(name), false);
    } catch (const FtpError& e) {
        outcome.error = e.what();
        outcome.stopped = s.stopRequested();
        return outcome;
    }
    // The transfer only borrows the descriptor, which file closes on return; hence source goes
    // back to -1 after perform, and the caller's progress sink back to null.
    s.source = file.get();
    s.readError = 0;
    s.sent = 0;
    s.progress = &progress;
    s.progressTotal = static_cast<std::uint64_t>(info.st_size);
    s.progressReported = 0;
    progress.report({model::Step::Send, 0, s.progressTotal});
    CURL* h = s.easy();
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(blockSize));
    const CURLcode result = s.perform();
    // Undone before the result is examined, so the next request on this handle is not taken for an
    // upload of the old size; -1 means size unknown.
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    s.source = -1;
    s.progress = nullptr;

    outcome.sent = s.sent;
    const Exchange* accepted = nullptr; // the STOR's preliminary reply
    const Exchange* answer = nullptr;   // its final one
    // Sorts the STOR replies: a 150 goes to accepted, a 226 or 550 to answer, and a later one
    // replaces an earlier one. The pointers lead into the transcript, so they hold only until it
    // changes.
    for (const Exchange& e : s.transcript) {
        if (commandName(e.command) != "STOR")
            continue;
        (e.reply.preliminary() ? accepted : answer) = &e;
    }
    // A lone 550 means nothing was begun. A 150 followed by 552 is not a refusal: started stays
    // true, as part of the file may be there.
    const bool refused = !accepted && answer && answer->reply.code >= 400;
    // Once STOR has gone out, a file may be there, whatever came back.
    outcome.started = (answer || accepted || commandName(s.pendingCommand) == "STOR") && !refused;
    if (result == CURLE_OK) {
        outcome.stored = true;
        return outcome;
    }
    outcome.stopped = s.aborted == Abort::Stop;
    // The causes on our side are tested first, because a stop or a local read error also breaks
    // the transfer, and the server's answer to that would hide the real reason.
    if (outcome.stopped)
        outcome.error = stoppedText;
    else if (s.readError != 0)
        outcome.error =
            "erro lendo o arquivo local " + local.string() + ": " + std::strerror(s.readError);
    else if (refused)
        outcome.error = "STOR recusado: " + answer->reply.firstLine();
    else if (answer && answer->reply.code >= 400)
        outcome.error = "o servidor não confirmou o envio: " + answer->reply.firstLine();
    else
        outcome.error = s.failureOf(result, "STOR");
    return outcome;
}

std::string RemoteSession::list(ListMode mode) {
    if (sftp_)
        return sftp_->list();
    CurlTransfer& s = *impl_;
    s.mustBeUsable();
    s.prepare(s.url(), false);
    // Text left by an earlier listing that failed midway must not run into this one.
    s.listing.clear();
    s.listingOverflow = false;
    if (mode == ListMode::Active)
        curl_easy_setopt(s.easy(), CURLOPT_FTPPORT, "-");
    const CURLcode result = s.perform();
    // Null puts the handle back in passive mode, which listWithFallback relies on when it lists
    // again on the same session after a refusal.
    curl_easy_setopt(s.easy(), CURLOPT_FTPPORT, nullptr);
    if (result == CURLE_OK)
        return std::move(s.listing);
    if (mode == ListMode::Active && s.aborted != Abort::Stop) {
        // Silence has two forms: the server took the command but never connected, or it never
        // answered PORT or EPRT. A timeout on another command is an ordinary failure.
        const std::string pending = commandName(s.pendingCommand);
        const bool silent =
            result == CURLE_FTP_ACCEPT_TIMEOUT ||
            (s.aborted == Abort::Timeout && (pending == "PORT" || pending == "EPRT"));
        if (silent)
            throw ActiveModeSilent("o servidor não abriu a conexão de dados em " +
                                   std::to_string(s.bounds.activeWait.count()) + " ms");
        // The last reply decides, 0 standing for none. If PORT gets 200 and LIST then 425, the
        // mode counts as refused and the caller may try passive.
        const int code = s.transcript.empty() ? 0 : s.transcript.back().reply.code;
        if (result == CURLE_FTP_PORT_FAILED || result == CURLE_FTP_ACCEPT_FAILED || code == 425 ||
            code == 421)
            throw ActiveModeRefused(s.lastReplyText());
    }
    // Tested before the LIST reply, so that the cap is named as the cause whatever the server
    // answered.
    if (s.listingOverflow)
        throw FtpError("LIST: listagem com mais de " + std::to_string(s.bounds.listingCap) +
                       " bytes");
    // A 550 to LIST ends here even in active mode: it is no fault of the mode, so listWithFallback
    // does not try again.
    if (const Exchange* list = s.last("LIST"); list && list->reply.code >= 400)
        throw FtpError("LIST recusado: " + list->reply.firstLine());
    throw FtpError(s.failureOf(result, "LIST"));
}

void RemoteSession::quit() {
    if (sftp_)
        return sftp_->quit();
    impl_->close();
}

} // namespace vardelo::offsite
