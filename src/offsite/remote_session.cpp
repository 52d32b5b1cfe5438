#include "offsite/remote_session.h"

#include "offsite/ftp_error.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vardelo::offsite {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto pollSlice = std::chrono::milliseconds(100);
const std::string stoppedText = "interrompido: o programa está sendo encerrado";

void initialiseCurl() {
    // Thread-safe from libcurl 7.84 on; once per process all the same.
    static const CURLcode done = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)done;
}

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

// A line break or NUL inside a name or password would end the command early and start another.
void refuseLineBreaks(const std::string& text) {
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw FtpError("texto com quebra de linha não pode ser enviado ao servidor");
}

std::string commandName(const std::string& line) {
    return line.substr(0, line.find(' '));
}

long wholeSecondsAtLeastOne(std::chrono::milliseconds bound) {
    return std::max<long>(1, static_cast<long>((bound.count() + 999) / 1000));
}

// One command and a reply to it: a command gets one reply, or a preliminary one and then its
// final one. The greeting has no command.
struct Exchange {
    std::string command; // "PASS" without its argument
    FtpReply reply;
};

enum class Abort { None, Stop, Timeout, Overflow };

} // namespace

struct RemoteSession::Impl {
    RemoteEndpoint endpoint;
    SessionBounds bounds;
    std::unique_ptr<CURLM, MultiCleanup> multi;
    std::unique_ptr<CURL, EasyCleanup> easy;
    char errorText[CURL_ERROR_SIZE] = {};

    bool opened = false;
    bool greeted = false;
    std::string abandoned; // why the session may not be used again; empty while it may
    std::string folder;    // the folder of every operation, as enterFolder was given it

    // What one perform saw.
    FtpReplyReader reader;
    std::vector<Exchange> transcript;
    std::string pendingCommand;
    bool awaiting = false;
    SteadyClock::time_point awaitingSince;
    std::chrono::milliseconds awaitingBound{0};
    Abort aborted = Abort::None;

    // An upload's source, a listing's text.
    int source = -1;
    int readError = 0;
    std::uint64_t sent = 0;
    std::string listing;
    bool listingOverflow = false;

    std::atomic<bool> stopRequested{false};
    std::mutex wakeMutex;
    CURLM* wakeTarget = nullptr; // the multi handle while it may be woken

    struct Waker {
        Impl* impl;
        void operator()() const noexcept {
            impl->stopRequested = true;
            std::lock_guard lock(impl->wakeMutex);
            if (impl->wakeTarget)
                curl_multi_wakeup(impl->wakeTarget);
        }
    };
    // Last, so it is gone (and a running call finished) before the handles it wakes.
    std::optional<std::stop_callback<Waker>> onStop;

    Impl(RemoteEndpoint e, SessionBounds b, std::stop_token stop)
        : endpoint(std::move(e)), bounds(b), reader(b.replyCap) {
        initialiseCurl();
        multi.reset(curl_multi_init());
        easy.reset(curl_easy_init());
        if (!multi || !easy)
            throw FtpError("libcurl não pôde ser iniciada");
        wakeTarget = multi.get();
        onStop.emplace(std::move(stop), Waker{this});
        configure();
    }

    void configure() {
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        // The debug feed is how every command and reply line reaches the transcript.
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Impl::onDebug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Impl::onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(bounds.reply.count()));
        // libcurl's own reply bound stays behind ours, which counts in milliseconds.
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         wholeSecondsAtLeastOne(bounds.reply) + 1);
        curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(bounds.activeWait.count()));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(bounds.reply));
    }

    ~Impl() { close(); }

    // QUIT goes out when the connection leaves libcurl's cache, with the bound libcurl copies
    // from the last handle added.
    void close() {
        {
            std::lock_guard lock(wakeMutex);
            wakeTarget = nullptr;
        }
        if (!multi)
            return;
        curl_easy_setopt(easy.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>(std::max<long long>(1, bounds.quit.count())));
        curl_multi_add_handle(multi.get(), easy.get());
        curl_multi_remove_handle(multi.get(), easy.get());
        multi.reset();
        easy.reset();
    }

    // --- libcurl's callbacks -------------------------------------------------------------

    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (type == CURLINFO_HEADER_OUT)
            self->commandSent(std::string_view(data, size));
        else if (type == CURLINFO_HEADER_IN)
            self->replyBytes(std::string_view(data, size));
        return 0;
    }

    void commandSent(std::string_view bytes) {
        std::string line(bytes.substr(0, bytes.find_first_of("\r\n")));
        if (line.rfind("PASS", 0) == 0)
            line = "PASS";
        const std::string name = commandName(line);
        pendingCommand = line;
        awaiting = true;
        awaitingSince = SteadyClock::now();
        awaitingBound = name == "PORT" || name == "EPRT" ? bounds.activeWait : bounds.reply;
    }

    void replyBytes(std::string_view bytes) {
        std::vector<FtpReply> done;
        reader.feed(bytes, done);
        for (FtpReply& reply : done) {
            greeted = true;
            awaiting = false;
            transcript.push_back({pendingCommand, std::move(reply)});
        }
    }

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Impl*>(user);
        if (!self->stopRequested)
            return 0;
        self->aborted = Abort::Stop;
        return 1;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->stopRequested)
            return CURL_READFUNC_ABORT;
        for (;;) {
            const ssize_t got = ::read(self->source, buffer, size * count);
            if (got > 0) {
                self->sent += static_cast<std::uint64_t>(got);
                return static_cast<size_t>(got);
            }
            if (got == 0) {
                // The last block is on its way: the transfer's reply is awaited from here.
                self->awaiting = true;
                self->awaitingSince = SteadyClock::now();
                self->awaitingBound = self->bounds.reply;
                return 0;
            }
            if (errno != EINTR) {
                self->readError = errno;
                return CURL_READFUNC_ABORT;
            }
        }
    }

    static size_t onWrite(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        if (self->listing.size() + bytes > self->bounds.listingCap) {
            self->listingOverflow = true;
            return 0;
        }
        self->listing.append(data, bytes);
        return bytes;
    }

    // --- one transfer, driven here so stop requests and reply bounds are seen at once -------

    CURLcode perform() {
        errorText[0] = '\0';
        transcript.clear();
        reader = FtpReplyReader(bounds.replyCap);
        aborted = Abort::None;
        awaiting = !greeted; // the connection and the greeting count as one reply
        pendingCommand.clear();
        awaitingSince = SteadyClock::now();
        awaitingBound = bounds.reply;

        curl_multi_add_handle(multi.get(), easy.get());
        CURLcode result = CURLE_OK;
        for (bool finished = false; !finished;) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) {
                    result = message->data.result;
                    finished = true;
                }
            }
            if (finished)
                break;
            if (stopRequested) {
                aborted = Abort::Stop;
                break;
            }
            if (reader.overflowed()) {
                aborted = Abort::Overflow;
                break;
            }
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(pollSlice);
            if (awaiting) {
                const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
                    awaitingSince + awaitingBound - SteadyClock::now());
                if (remaining.count() <= 0) {
                    aborted = Abort::Timeout;
                    break;
                }
                wait = std::min(wait, remaining);
            }
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        }
        // Removing a transfer under way closes its connection without a word.
        curl_multi_remove_handle(multi.get(), easy.get());

        if (aborted == Abort::None && result != CURLE_OK) {
            if (stopRequested)
                aborted = Abort::Stop;
            else if (reader.overflowed())
                aborted = Abort::Overflow;
            else if (result == CURLE_OPERATION_TIMEDOUT || result == CURLE_FTP_ACCEPT_TIMEOUT)
                aborted = Abort::Timeout;
        }
        if (aborted != Abort::None) {
            if (result == CURLE_OK)
                result = CURLE_ABORTED_BY_CALLBACK;
            abandoned = reasonOf(result);
        }
        return result;
    }

    // Why a perform failed, in words for the FTP log: the server's answer when it gave one.
    std::string reasonOf(CURLcode result) const {
        switch (aborted) {
        case Abort::Stop:
            return stoppedText;
        case Abort::Timeout:
            return (pendingCommand.empty() ? std::string("Conexão") : commandName(pendingCommand)) +
                   ": o servidor não respondeu a tempo";
        case Abort::Overflow:
            return "resposta do servidor com mais de " + std::to_string(bounds.replyCap) + " bytes";
        case Abort::None:
            break;
        }
        if (!transcript.empty() && transcript.back().reply.code >= 400)
            return transcript.back().reply.firstLine();
        switch (result) {
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return "conexão encerrada pelo servidor";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "servidor não encontrado";
        case CURLE_COULDNT_CONNECT:
            return std::string("não foi possível conectar (") + errorText + ")";
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
            return "resposta inválida ao modo passivo: " + lastReplyText();
        case CURLE_WEIRD_SERVER_REPLY:
            return "resposta inválida do servidor: " + lastReplyText();
        default:
            return errorText[0] ? std::string(errorText) : curl_easy_strerror(result);
        }
    }

    std::string lastReplyText() const {
        return transcript.empty() ? std::string() : transcript.back().reply.firstLine();
    }

    // The last exchange of that command in this perform.
    const Exchange* last(const std::string& name) const {
        for (auto it = transcript.rbegin(); it != transcript.rend(); ++it)
            if (commandName(it->command) == name)
                return &*it;
        return nullptr;
    }

    // --- addresses ---------------------------------------------------------------------------

    std::string escaped(const std::string& text) const {
        std::unique_ptr<char, CurlFree> out(
            curl_easy_escape(easy.get(), text.data(), static_cast<int>(text.size())));
        if (!out)
            throw FtpError("libcurl sem memória");
        return out.get();
    }

    // scheme://host:port/ then the folder, one escaped level at a time ("%2F" first for an
    // absolute folder, so libcurl begins with "CWD /"), then the escaped name.
    std::string url(const std::string& name = {}) const {
        std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
        std::string host = endpoint.host;
        if (host.find(':') != std::string::npos && host.front() != '[')
            host = "[" + host + "]";
        if (!parts || curl_url_set(parts.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
            curl_url_set(parts.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
            curl_url_set(parts.get(), CURLUPART_PORT, std::to_string(endpoint.port).c_str(), 0) !=
                CURLUE_OK)
            throw FtpError("endereço de servidor inválido: \"" + endpoint.host + "\"");
        char* text = nullptr;
        if (curl_url_get(parts.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
            throw FtpError("endereço de servidor inválido: \"" + endpoint.host + "\"");
        std::string address(text);
        curl_free(text);
        if (!address.ends_with('/'))
            address += '/';
        if (folder.starts_with('/'))
            address += "%2F";
        std::size_t begin = 0;
        while (begin < folder.size()) {
            auto end = folder.find('/', begin);
            if (end == std::string::npos)
                end = folder.size();
            if (end > begin)
                address += escaped(folder.substr(begin, end - begin)) + "/";
            begin = end + 1;
        }
        return address + escaped(name);
    }

    // --- the operations' common steps ----------------------------------------------------

    void mustBeUsable() {
        if (stopRequested)
            abandoned = stoppedText;
        if (!abandoned.empty())
            throw FtpError(abandoned);
        if (!opened)
            throw FtpError("sem conexão com o servidor");
    }

    void prepare(const std::string& address, bool noBody) {
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_URL, address.c_str());
        curl_easy_setopt(h, CURLOPT_NOBODY, noBody ? 1L : 0L);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr);
        curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS,
                         static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    }

    // Each line sent as it is in the folder (after libcurl's own CWD when it needs one), its
    // refusal not failing the others; the replies in the order of the lines.
    std::vector<FtpReply> commands(const std::vector<std::string>& lines) {
        mustBeUsable();
        std::unique_ptr<curl_slist, ListCleanup> quoted;
        for (const std::string& line : lines) {
            refuseLineBreaks(line);
            curl_slist* list = curl_slist_append(quoted.get(), ("*" + line).c_str());
            if (!list)
                throw FtpError("libcurl sem memória");
            quoted.release();
            quoted.reset(list);
        }
        prepare(url(), true);
        curl_easy_setopt(easy.get(), CURLOPT_PREQUOTE, quoted.get());
        const CURLcode result = perform();
        curl_easy_setopt(easy.get(), CURLOPT_PREQUOTE, nullptr);
        const std::string first = commandName(lines.front());
        if (result != CURLE_OK)
            throw FtpError(first + ": " + reasonOf(result));
        std::vector<FtpReply> replies;
        auto next = transcript.begin();
        for (const std::string& line : lines) {
            next = std::find_if(next, transcript.end(),
                                [&](const Exchange& e) { return e.command == line; });
            if (next == transcript.end())
                throw FtpError(commandName(line) + ": o servidor não respondeu");
            replies.push_back(next->reply);
            ++next;
        }
        return replies;
    }
};

RemoteSession::RemoteSession(RemoteEndpoint endpoint, SessionBounds bounds, std::stop_token stop)
    : impl_(std::make_unique<Impl>(std::move(endpoint), bounds, std::move(stop))) {}

RemoteSession::~RemoteSession() = default;

bool RemoteSession::usable() const {
    return impl_->opened && impl_->abandoned.empty() && !impl_->stopRequested;
}

void RemoteSession::open() {
    Impl& s = *impl_;
    const std::string where =
        "Falha ao conectar em " + s.endpoint.host + ":" + std::to_string(s.endpoint.port) + ": ";
    if (s.stopRequested)
        s.abandoned = stoppedText;
    if (!s.abandoned.empty())
        throw FtpError(where + s.abandoned);
    refuseLineBreaks(s.endpoint.user);
    refuseLineBreaks(s.endpoint.password);
    curl_easy_setopt(s.easy.get(), CURLOPT_USERNAME, s.endpoint.user.c_str());
    curl_easy_setopt(s.easy.get(), CURLOPT_PASSWORD, s.endpoint.password.c_str());
    s.folder.clear();
    s.prepare(s.url(), true);
    const CURLcode result = s.perform();
    if (result == CURLE_OK) {
        s.opened = true;
        return;
    }
    if (!s.greeted)
        throw FtpError(where + s.reasonOf(result));
    if (const FtpReply& greeting = s.transcript.front().reply;
        s.transcript.front().command.empty() && !greeting.positive())
        throw FtpError("O servidor recusou a conexão: " + greeting.firstLine());
    if (result == CURLE_LOGIN_DENIED)
        throw FtpError("Login recusado pelo servidor: " + s.lastReplyText());
    throw FtpError(s.reasonOf(result));
}

void RemoteSession::enterFolder(const std::string& folder, bool createMissing) {
    Impl& s = *impl_;
    s.mustBeUsable();
    refuseLineBreaks(folder);
    s.folder = folder;
    s.prepare(s.url(), true);
    curl_easy_setopt(
        s.easy.get(), CURLOPT_FTP_CREATE_MISSING_DIRS,
        static_cast<long>(createMissing ? CURLFTP_CREATE_DIR_RETRY : CURLFTP_CREATE_DIR_NONE));
    const CURLcode result = s.perform();
    curl_easy_setopt(s.easy.get(), CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    if (result == CURLE_OK)
        return;
    if (s.aborted == Abort::None) {
        if (const Exchange* mkd = s.last("MKD"); mkd && !mkd->reply.positive())
            throw FtpError("Não foi possível criar a pasta " + folder +
                           " no servidor: " + mkd->reply.firstLine());
        if (const Exchange* cwd = s.last("CWD"); cwd && !cwd->reply.positive())
            throw FtpError("Não foi possível entrar na pasta " + folder +
                           " no servidor: " + cwd->reply.firstLine());
    }
    throw FtpError("CWD: " + s.reasonOf(result));
}

std::string RemoteSession::currentFolder() {
    return folderOfPwdReply(impl_->commands({"PWD"}).front());
}

std::optional<std::string> RemoteSession::remove(const std::string& name) {
    const FtpReply reply = impl_->commands({"DELE " + name}).front();
    if (reply.positive())
        return std::nullopt;
    return reply.firstLine();
}

std::optional<long long> RemoteSession::remoteSize(const std::string& name) {
    return sizeOfReply(impl_->commands({"SIZE " + name}).front());
}

std::optional<std::string> RemoteSession::rename(const std::string& from, const std::string& to) {
    const std::vector<FtpReply> replies = impl_->commands({"RNFR " + from, "RNTO " + to});
    if (replies[0].code != 350)
        return "RNFR recusado: " + replies[0].firstLine();
    if (!replies[1].positive())
        return "RNTO recusado: " + replies[1].firstLine();
    return std::nullopt;
}

StoreOutcome RemoteSession::store(const std::filesystem::path& local, const std::string& name,
                                  std::size_t blockSize) {
    Impl& s = *impl_;
    StoreOutcome outcome;
    platform::UniqueFd file(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        outcome.error = "arquivo local não encontrado: " + local.string();
        return outcome;
    }
    try {
        s.mustBeUsable();
        refuseLineBreaks(name);
        s.prepare(s.url(name), false);
    } catch (const FtpError& e) {
        outcome.error = e.what();
        outcome.stopped = s.stopRequested;
        return outcome;
    }
    s.source = file.get();
    s.readError = 0;
    s.sent = 0;
    CURL* h = s.easy.get();
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(blockSize));
    const CURLcode result = s.perform();
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    s.source = -1;

    outcome.sent = s.sent;
    const Exchange* accepted = nullptr; // the STOR's preliminary reply
    const Exchange* answer = nullptr;   // its final one
    for (const Exchange& e : s.transcript) {
        if (commandName(e.command) != "STOR")
            continue;
        (e.reply.preliminary() ? accepted : answer) = &e;
    }
    const bool refused = !accepted && answer && answer->reply.code >= 400;
    // Once STOR has gone out, a file may be there, whatever came back.
    outcome.started = (answer || accepted || commandName(s.pendingCommand) == "STOR") && !refused;
    if (result == CURLE_OK) {
        outcome.stored = true;
        return outcome;
    }
    outcome.stopped = s.aborted == Abort::Stop;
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
        outcome.error = "STOR: " + s.reasonOf(result);
    return outcome;
}

std::string RemoteSession::list(ListMode mode) {
    Impl& s = *impl_;
    s.mustBeUsable();
    s.prepare(s.url(), false);
    s.listing.clear();
    s.listingOverflow = false;
    if (mode == ListMode::Active)
        curl_easy_setopt(s.easy.get(), CURLOPT_FTPPORT, "-");
    const CURLcode result = s.perform();
    curl_easy_setopt(s.easy.get(), CURLOPT_FTPPORT, nullptr);
    if (result == CURLE_OK)
        return std::move(s.listing);
    if (mode == ListMode::Active && s.aborted != Abort::Stop) {
        const std::string pending = commandName(s.pendingCommand);
        const bool silent =
            result == CURLE_FTP_ACCEPT_TIMEOUT ||
            (s.aborted == Abort::Timeout && (pending == "PORT" || pending == "EPRT"));
        if (silent)
            throw ActiveModeSilent("o servidor não abriu a conexão de dados em " +
                                   std::to_string(s.bounds.activeWait.count()) + " ms");
        const int code = s.transcript.empty() ? 0 : s.transcript.back().reply.code;
        if (result == CURLE_FTP_PORT_FAILED || result == CURLE_FTP_ACCEPT_FAILED || code == 425 ||
            code == 421)
            throw ActiveModeRefused(s.lastReplyText());
    }
    if (s.listingOverflow)
        throw FtpError("LIST: listagem com mais de " + std::to_string(s.bounds.listingCap) +
                       " bytes");
    if (const Exchange* list = s.last("LIST"); list && list->reply.code >= 400)
        throw FtpError("LIST recusado: " + list->reply.firstLine());
    throw FtpError("LIST: " + s.reasonOf(result));
}

void RemoteSession::quit() {
    impl_->close();
}

} // namespace vardelo::offsite
