/*
 * Runs an FTP session, plain or over TLS, on one libcurl easy handle driven through a multi
 * handle. commands sets up a transfer and perform runs it, while libcurl's callbacks record
 * replies, deadlines and the server's fingerprint in the CurlTransfer. perform watches that state
 * to break off on a stop request, a late reply or an oversized one, and failureOf turns it into
 * the error's text. A broken-off transfer leaves its reason in abandoned, after which mustBeUsable
 * refuses the session. Stop requests may come from another thread, through Waker.
 */
#include "offsite/curl_transfer.h"

#include "offsite/ftp_error.h"
#include "offsite/server_pin.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <linux/tcp.h> // tcp_info with tcpi_bytes_received, which glibc's lacks
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace vardelo::offsite {

namespace {

using SteadyClock = std::chrono::steady_clock;
// The longest single wait in perform, so the control connection's byte count is looked at again
// even when libcurl reports no activity.
constexpr auto pollSlice = std::chrono::milliseconds(100);

void initialiseCurl() {
    // Thread-safe from libcurl 7.84 on; once per process all the same.
    static const CURLcode done = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)done;
}

// These three are deleters for unique_ptr: each kind of libcurl object has its own freeing
// function.
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

// Rounds up, because a bound cut down to 0 seconds would switch a libcurl limit off: 1500 ms gives
// 2, while 200 ms and 0 ms give 1.
long wholeSecondsAtLeastOne(std::chrono::milliseconds bound) {
    return std::max<long>(1, static_cast<long>((bound.count() + 999) / 1000));
}

// Where an OpenSSL context keeps the session it checks a certificate for.
int sessionIndex() {
    // Registered once per process. onSslContext stores under this index and verifyCertificate
    // reads from it, so both must go through this function.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// During the handshake, before a word of the login: with a pin, the server's certificate is
// trusted by its fingerprint alone (its chain and name do not count); without one, OpenSSL's
// verdict on the chain stands. Either way the fingerprint is kept for the error.
int verifyCertificate(int preverified, X509_STORE_CTX* store) {
    // The way back to the session goes from the store to its SSL, from there to the SSL_CTX, and
    // so to the CurlTransfer that onSslContext put there. If a link is missing, the certificate is
    // refused.
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* transfer =
        ssl ? static_cast<CurlTransfer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), sessionIndex()))
            : nullptr;
    if (!transfer)
        return 0;
    const std::string& pin = transfer->endpoint.fingerprint;
    // Depth 0 is the server's own certificate; greater depths are its issuers. With a pin, the
    // issuers are let through so that the decision falls at depth 0.
    if (X509_STORE_CTX_get_error_depth(store) != 0)
        return pin.empty() ? preverified : 1;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    // A null pointer makes i2d_X509 allocate the buffer itself, which is why it is released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = certificate ? i2d_X509(certificate, &der) : -1;
    if (length <= 0)
        return 0;
    transfer->presentedFingerprint = certificateFingerprint(der, static_cast<std::size_t>(length));
    OPENSSL_free(der);
    if (pin.empty())
        return preverified;
    if (!certificatePinMatches(pin, transfer->presentedFingerprint)) {
        // Tells reasonOf to give both fingerprints instead of OpenSSL's general handshake error.
        transfer->pinRefused = true;
        return 0;
    }
    // OpenSSL may already have noted an error, such as a self-signed certificate. It is cleared so
    // that the connection's verification result agrees with the acceptance.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

} // namespace

// libcurl calls this for a new TLS context before the handshake; user is the CurlTransfer given as
// CURLOPT_SSL_CTX_DATA.
CURLcode CurlTransfer::onSslContext(CURL*, void* context, void* user) {
    auto* ssl = static_cast<SSL_CTX*>(context);
    if (SSL_CTX_set_ex_data(ssl, sessionIndex(), user) != 1)
        return CURLE_SSL_CERTPROBLEM;
    // With a pin, configure turns libcurl's peer check off. SSL_VERIFY_PEER has to be set again
    // here, or OpenSSL would go on with the handshake even when verifyCertificate returns 0.
    SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, &verifyCertificate);
    return CURLE_OK;
}

std::string CurlTransfer::pinFailure() const {
    return std::string("o certificado do servidor") +
           " não confere com a impressão configurada: esperada " + endpoint.fingerprint +
           ", apresentada " + presentedFingerprint;
}

// Blanks and case do not count, so " FTPS " is read as ftps, and a text that is empty or all
// blanks means plain ftp. The error quotes the text as it was given.
Transport parseTransport(const std::string& text) {
    std::string word;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word.empty() || word == "ftp")
        return Transport::Ftp;
    if (word == "ftps")
        return Transport::Ftps;
    if (word == "sftp")
        return Transport::Sftp;
    throw FtpError("Transporte inválido: \"" + text + "\" (use ftp, ftps ou sftp)");
}

// FTPS shares port 21, since its TLS starts with AUTH TLS on an ordinary FTP connection.
int defaultPort(Transport transport) {
    return transport == Transport::Sftp ? 22 : 21;
}

void refuseLineBreaks(const std::string& text) {
    // The length 3 keeps the NUL in the searched set; as a plain C string the set would end before
    // it. A line break would end the FTP command and begin another.
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw FtpError("texto com quebra de linha não pode ser enviado ao servidor");
}

void CurlTransfer::Waker::operator()() const noexcept {
    // The flag is raised before the wake-up, so perform finds it set once its poll returns. The
    // mutex keeps close from destroying the multi handle while curl_multi_wakeup uses it.
    transfer->stopRequested_ = true;
    std::lock_guard lock(transfer->wakeMutex_);
    if (transfer->wakeTarget_)
        curl_multi_wakeup(transfer->wakeTarget_);
}

CurlTransfer::CurlTransfer(RemoteEndpoint e, SessionBounds b, std::stop_token stop)
    : endpoint(std::move(e)), bounds(b), reader_(b.replyCap) {
    initialiseCurl();
    multi_.reset(curl_multi_init());
    easy_.reset(curl_easy_init());
    if (!multi_ || !easy_)
        throw FtpError("libcurl não pôde ser iniciada");
    wakeTarget_ = multi_.get();
    // Comes after wakeTarget_ is set: if a stop was requested earlier, the callback runs right
    // here, on this thread.
    onStop_.emplace(std::move(stop), Waker{this});
    configure();
}

CurlTransfer::~CurlTransfer() {
    close();
}

// Sets the options that hold for the whole session; those that change from one transfer to the
// next are reset in prepare.
void CurlTransfer::configure() {
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
    // The debug feed is how every command and reply line reaches the transcript.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &CurlTransfer::onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
    // libcurl calls the progress function only when this is 0, and a stop request is also noticed
    // there.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &CurlTransfer::onRead);
    curl_easy_setopt(h, CURLOPT_READDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    // Keeps "." and ".." in the path as written instead of letting libcurl fold them away.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(bounds.reply.count()));
    // libcurl's own reply bound stays behind ours, which counts in milliseconds.
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, wholeSecondsAtLeastOne(bounds.reply) + 1);
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(bounds.activeWait.count()));
    // Less than one byte a second for the length of the reply bound ends the transfer with
    // CURLE_OPERATION_TIMEDOUT, which perform reports as a time-out.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(bounds.reply));
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &CurlTransfer::onSocketOption);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CurlTransfer::onCloseSocket);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
    if (endpoint.transport == Transport::Ftps) {
        // AUTH TLS, then PROT P: the login and every data connection go encrypted, or nothing
        // goes. libcurl resumes the control connection's TLS session on each data connection,
        // which vsftpd's require_ssl_reuse asks for. TLS 1.2 exactly: over TLS 1.3, vsftpd 3.0
        // answers most uploads from libcurl 7.88 with "426 Failure reading network stream"
        // (the data connection's ending is misread), the file cut short.
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                             static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 1L);
        // With a pin, libcurl's own checks of chain and host name are off, because
        // verifyCertificate decides by the fingerprint. Without one, 2 requires the certificate to
        // match the host name.
        const bool pinned = !endpoint.fingerprint.empty();
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, pinned ? 0L : 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, pinned ? 0L : 2L);
        if (!pinned && !endpoint.caFile.empty())
            curl_easy_setopt(h, CURLOPT_CAINFO, endpoint.caFile.c_str());
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &CurlTransfer::onSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
    }
}

// QUIT goes out when the connection leaves libcurl's cache, with the reply bound libcurl copies
// from the last handle added.
void CurlTransfer::close() {
    {
        // Waits for a Waker that is using the multi handle; a later stop request finds no target
        // and only raises the flag.
        std::lock_guard lock(wakeMutex_);
        wakeTarget_ = nullptr;
    }
    // A second call returns here, so the destructor may follow an explicit close.
    if (!multi_)
        return;
    // An earlier reason is kept, so later calls still name what first ended the session.
    if (abandoned.empty())
        abandoned = "sessão encerrada";
    curl_easy_setopt(easy_.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(std::max<long long>(1, bounds.quit.count())));
    curl_multi_add_handle(multi_.get(), easy_.get());
    curl_multi_remove_handle(multi_.get(), easy_.get());
    // The multi handle goes first: its cleanup closes the cached connection, and the callbacks set
    // in configure can still run during it, so this object must be intact.
    multi_.reset();
    easy_.reset();
}

// --- libcurl's callbacks ---------------------------------------------------------------------

int CurlTransfer::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    // The data carries no terminating NUL, so its size goes along. Only command and reply lines
    // are passed on; the other kinds libcurl reports here, file contents among them, are ignored.
    auto* self = static_cast<CurlTransfer*>(user);
    if (type == CURLINFO_HEADER_OUT)
        self->commandSent(std::string_view(data, size));
    else if (type == CURLINFO_HEADER_IN)
        self->replyBytes(std::string_view(data, size));
    return 0;
}

// The first connection of a session is its control connection; data connections open beside it.
int CurlTransfer::onSocketOption(void* user, curl_socket_t socket, curlsocktype purpose) {
    auto* self = static_cast<CurlTransfer*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && self->controlSocket_ == CURL_SOCKET_BAD) {
        self->controlSocket_ = socket;
        // A new socket's byte count starts from zero, so the mark does too.
        self->controlMark_ = 0;
    }
    return CURL_SOCKOPT_OK;
}

int CurlTransfer::onCloseSocket(void* user, curl_socket_t socket) {
    auto* self = static_cast<CurlTransfer*>(user);
    // Forgetting the closed socket lets the next one opened be taken for the control connection.
    if (socket == self->controlSocket_)
        self->controlSocket_ = CURL_SOCKET_BAD;
    // With this callback set, libcurl leaves the closing to it.
    return ::close(socket);
}

// Asks the kernel how many bytes the control socket has received since it was connected. An
// unknown count is given as 0, which never looks like an overflow to controlOverflowed.
std::uint64_t CurlTransfer::controlBytesReceived() const {
    if (controlSocket_ == CURL_SOCKET_BAD)
        return 0;
    tcp_info info{};
    socklen_t length = sizeof info;
    // An older kernel may fill in a shorter structure; the length shows whether it reached this
    // field.
    if (::getsockopt(controlSocket_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return info.tcpi_bytes_received;
}

void CurlTransfer::commandSent(std::string_view bytes) {
    std::string line(bytes.substr(0, bytes.find_first_of("\r\n")));
    // The password is dropped here, before the line reaches pendingCommand and, through it, the
    // transcript and the error texts.
    if (line.rfind("PASS", 0) == 0)
        line = "PASS";
    const std::string name = commandName(line);
    // From here the reply's clock runs, and the received bytes are marked so that
    // controlOverflowed measures what arrives after this command. PORT and EPRT wait under
    // activeWait, other commands under the ordinary reply bound.
    pendingCommand = line;
    awaiting_ = true;
    markControlBytes();
    awaitingSince_ = SteadyClock::now();
    awaitingBound_ = name == "PORT" || name == "EPRT" ? bounds.activeWait : bounds.reply;
}

// One call may bring part of a reply or several replies. Until one is complete, awaiting_ stays
// set and the clock is not restarted, so a reply that trickles in still meets its deadline.
void CurlTransfer::replyBytes(std::string_view bytes) {
    std::vector<FtpReply> done;
    reader_.feed(bytes, done);
    for (FtpReply& reply : done) {
        greeted = true;
        awaiting_ = false;
        // Several replies to one command are recorded under the same command, such as the 150 that
        // opens a transfer and the 226 that ends it.
        transcript.push_back({pendingCommand, std::move(reply)});
    }
    if (!done.empty())
        markControlBytes();
}

int CurlTransfer::onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* self = static_cast<CurlTransfer*>(user);
    // libcurl calls this often, also when nothing has moved, so progress is reported only when the
    // count has grown.
    if (self->progress && uploaded > 0 &&
        static_cast<std::uint64_t>(uploaded) > self->progressReported) {
        self->progressReported = static_cast<std::uint64_t>(uploaded);
        self->progress->report({model::Step::Send, self->progressReported, self->progressTotal});
    }
    if (!self->stopRequested_)
        return 0;
    self->aborted = Abort::Stop;
    // A non-zero result makes libcurl abandon the transfer; aborted tells perform and reasonOf
    // that a stop was the cause.
    return 1;
}

// Feeds an upload straight from the descriptor in source. A short read is passed on as it is,
// since libcurl simply asks again; 0 ends the upload.
size_t CurlTransfer::onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlTransfer*>(user);
    if (self->stopRequested_)
        return CURL_READFUNC_ABORT;
    for (;;) {
        const ssize_t got = ::read(self->source, buffer, size * count);
        if (got > 0) {
            self->sent += static_cast<std::uint64_t>(got);
            return static_cast<size_t>(got);
        }
        if (got == 0) {
            // The last block is on its way: the transfer's reply is awaited from here.
            self->awaiting_ = true;
            self->awaitingSince_ = SteadyClock::now();
            self->awaitingBound_ = self->bounds.reply;
            return 0;
        }
        // An interrupted read is tried again. For other errors errno is kept in readError, because
        // libcurl's result says only that the callback aborted.
        if (errno != EINTR) {
            self->readError = errno;
            return CURL_READFUNC_ABORT;
        }
    }
}

size_t CurlTransfer::onWrite(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<CurlTransfer*>(user);
    const size_t bytes = size * count;
    // Checked before appending, so the listing never grows past its cap. Returning 0 makes libcurl
    // report a write error, and listingOverflow records the real cause.
    if (self->listing.size() + bytes > self->bounds.listingCap) {
        self->listingOverflow = true;
        return 0;
    }
    self->listing.append(data, bytes);
    return bytes;
}

// --- one transfer, driven here so stop requests and reply bounds are seen at once -------------

void CurlTransfer::prepare(const std::string& address, bool noBody) {
    // The handle keeps its options between transfers, so whatever one of them may have set is put
    // back here. Callers add their own options afterwards.
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, noBody ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    // Null means passive mode, where libcurl opens the data connection itself.
    curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr);
    curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(CURLFTP_CREATE_DIR_NONE));
}

CURLcode CurlTransfer::perform() {
    errorText_[0] = '\0';
    transcript.clear();
    // A new reader discards any reply left half read by the previous transfer.
    reader_ = FtpReplyReader(bounds.replyCap);
    aborted = Abort::None;
    pinRefused = false;
    // The connection and the greeting count as one reply.
    awaiting_ = !greeted;
    pendingCommand.clear();
    awaitingSince_ = SteadyClock::now();
    awaitingBound_ = bounds.reply;

    curl_multi_add_handle(multi_.get(), easy_.get());
    CURLcode result = CURLE_OK;
    for (bool finished = false; !finished;) {
        int running = 0;
        // When the multi handle itself fails, the transfer has no result of its own, so this code
        // stands in for one.
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        int left = 0;
        // The result is copied out at once, because the message does not outlive the handle's
        // removal below.
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        if (finished)
            break;
        // Looked at after the result, so a transfer that has just finished well is still reported
        // as a success.
        if (stopRequested_) {
            aborted = Abort::Stop;
            break;
        }
        if (reader_.overflowed() || controlOverflowed()) {
            aborted = Abort::Overflow;
            break;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(pollSlice);
        if (awaiting_) {
            // Rounded up: with 0.4 ms left, cutting to 0 would declare the time-out before the
            // bound is reached.
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
                awaitingSince_ + awaitingBound_ - SteadyClock::now());
            if (remaining.count() <= 0) {
                aborted = Abort::Timeout;
                break;
            }
            wait = std::min(wait, remaining);
        }
        // Returns early on socket activity or on Waker's curl_multi_wakeup, so a stop request need
        // not wait for the slice to end.
        curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    // Removing a transfer under way closes its connection without a word.
    curl_multi_remove_handle(multi_.get(), easy_.get());

    // Here libcurl gave up by itself. A stop is tested first, because onRead's abort reaches this
    // point as an ordinary libcurl error; libcurl's own time-outs are then treated like those of
    // the loop.
    if (aborted == Abort::None && result != CURLE_OK) {
        if (stopRequested_)
            aborted = Abort::Stop;
        else if (reader_.overflowed())
            aborted = Abort::Overflow;
        else if (result == CURLE_OPERATION_TIMEDOUT || result == CURLE_FTP_ACCEPT_TIMEOUT)
            aborted = Abort::Timeout;
    }
    if (aborted != Abort::None) {
        // Leaving the loop early keeps result at CURLE_OK, which the caller would take for
        // success.
        if (result == CURLE_OK)
            result = CURLE_ABORTED_BY_CALLBACK;
        // The connection is gone after an abort, so the reason is kept and mustBeUsable throws it
        // at the next use.
        abandoned = failureOf(result, "");
    }
    return result;
}

// A TLS record's framing for each 16 KiB of reply, and the odd record of the connection's own.
bool CurlTransfer::controlOverflowed() const {
    if (!awaiting_ || controlSocket_ == CURL_SOCKET_BAD)
        return false;
    constexpr std::uint64_t framing = 8 * 1024;
    const std::uint64_t received = controlBytesReceived();
    // The first comparison keeps the unsigned subtraction from wrapping. With a replyCap of 65536
    // the limit is 65536 + 8192 + 8192 = 81920 bytes. As the count comes from the socket, it
    // includes bytes that have not reached replyBytes yet.
    return received > controlMark_ &&
           received - controlMark_ > bounds.replyCap + bounds.replyCap / 8 + framing;
}

// Sends the lines as commands of a transfer without a body and returns one reply for each, in the
// same order. lines must not be empty, since a failure is named after its first entry.
std::vector<FtpReply> CurlTransfer::commands(const std::vector<std::string>& lines) {
    mustBeUsable();
    std::unique_ptr<curl_slist, ListCleanup> quoted;
    for (const std::string& line : lines) {
        refuseLineBreaks(line);
        // "*": a refusal does not fail the transfer; the reply says what it is.
        curl_slist* list = curl_slist_append(quoted.get(), ("*" + line).c_str());
        // If appending fails, quoted still owns the earlier entries. If it succeeds, the head is
        // usually the same pointer, so it must be released before the reset, which would otherwise
        // free the list just extended.
        if (!list)
            throw FtpError("libcurl sem memória");
        (void)quoted.release();
        quoted.reset(list);
    }
    prepare(url(), true);
    // Set after prepare, which clears it, and cleared again after perform, because the handle
    // holds a pointer to a list that quoted frees on return.
    curl_easy_setopt(easy_.get(), CURLOPT_PREQUOTE, quoted.get());
    const CURLcode result = perform();
    curl_easy_setopt(easy_.get(), CURLOPT_PREQUOTE, nullptr);
    if (result != CURLE_OK)
        throw FtpError(failureOf(result, commandName(lines.front())));
    std::vector<FtpReply> replies;
    auto next = transcript.begin();
    for (const std::string& line : lines) {
        // The search goes on after the last match, so two equal lines get a reply each, and
        // commands that libcurl sent on its own are passed over.
        next = std::find_if(next, transcript.end(),
                            [&](const Exchange& e) { return e.command == line; });
        if (next == transcript.end())
            throw FtpError(commandName(line) + ": o servidor não respondeu");
        replies.push_back(next->reply);
        ++next;
    }
    return replies;
}

// Goes from the most specific cause to the most general: a break-off by this class, a refused pin,
// a rejected certificate, the server's own refusal, and last libcurl's code.
std::string CurlTransfer::reasonOf(CURLcode result) const {
    switch (aborted) {
    case Abort::Stop:
        return stoppedText;
    case Abort::Timeout:
        return "o servidor não respondeu a tempo";
    case Abort::Overflow:
        return "resposta do servidor com mais de " + std::to_string(bounds.replyCap) + " bytes";
    case Abort::None:
        break;
    }
    if (pinRefused)
        return pinFailure();
    // The fingerprint is present only once verifyCertificate has read the server's certificate; a
    // handshake that failed earlier falls through to the cases below.
    if (endpoint.transport == Transport::Ftps && !presentedFingerprint.empty() &&
        (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CONNECT_ERROR))
        return std::string("certificado do servidor não aceito (") + errorText_ +
               "); impressão apresentada: " + presentedFingerprint;
    // From 400 on, FTP codes are refusals, and the server's own line says more than libcurl's
    // code.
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
        return std::string("não foi possível conectar (") + errorText_ + ")";
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return "resposta inválida ao modo passivo: " + lastReplyText();
    case CURLE_WEIRD_SERVER_REPLY:
        return "resposta inválida do servidor: " + lastReplyText();
    default:
        return errorText_[0] ? std::string(errorText_) : curl_easy_strerror(result);
    }
}

std::string CurlTransfer::failureOf(CURLcode result, const std::string& operation) const {
    // A reply past its bound is named by the command that awaited it, the greeting as the
    // connection.
    std::string name = operation;
    // With no command pending, a time-out reads "Conexão: o servidor não respondeu a tempo",
    // whatever operation was passed in.
    if (aborted == Abort::Timeout)
        name = pendingCommand.empty() ? std::string("Conexão") : commandName(pendingCommand);
    return name.empty() ? reasonOf(result) : name + ": " + reasonOf(result);
}

std::string CurlTransfer::lastReplyText() const {
    return transcript.empty() ? std::string() : transcript.back().reply.firstLine();
}

// Searches from the end, so a repeated command gives its latest exchange. The pointer leads into
// transcript and holds only until the next perform clears it.
const Exchange* CurlTransfer::last(const std::string& name) const {
    for (auto it = transcript.rbegin(); it != transcript.rend(); ++it)
        if (commandName(it->command) == name)
            return &*it;
    return nullptr;
}

void CurlTransfer::mustBeUsable() {
    // A stop replaces an earlier reason, so a stopped session reports the stop.
    if (stopRequested_)
        abandoned = stoppedText;
    if (!abandoned.empty())
        throw FtpError(abandoned);
    if (!opened)
        throw FtpError("sem conexão com o servidor");
}

// --- addresses -------------------------------------------------------------------------------

std::string CurlTransfer::escaped(const std::string& text) const {
    // Escapes "/" as well, so a name holding one stays a single path part.
    std::unique_ptr<char, CurlFree> out(
        curl_easy_escape(easy_.get(), text.data(), static_cast<int>(text.size())));
    if (!out)
        throw FtpError("libcurl sem memória");
    return out.get();
}

std::string CurlTransfer::url(const std::string& name) const {
    std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
    std::string host = endpoint.host;
    // The colon found first also proves that the host is not empty, which front() needs.
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";
    const std::string port = std::to_string(endpoint.port);
    char* text = nullptr;
    if (!parts || curl_url_set(parts.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
        curl_url_set(parts.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parts.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parts.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        throw FtpError("endereço de servidor inválido: \"" + endpoint.host + "\"");
    std::string address(text);
    curl_free(text);
    if (!address.ends_with('/'))
        address += '/';
    // The slash after the port only separates, so an absolute folder needs an escaped one of its
    // own: "/a/b" adds "%2Fa/b/", while "a/b" adds "a/b/".
    if (folder.starts_with('/'))
        address += "%2F";
    std::size_t begin = 0;
    while (begin < folder.size()) {
        auto end = folder.find('/', begin);
        if (end == std::string::npos)
            end = folder.size();
        // Empty parts from doubled or trailing slashes are skipped: "a//b/" gives "a/b/".
        if (end > begin)
            address += escaped(folder.substr(begin, end - begin)) + "/";
        begin = end + 1;
    }
    // Without a name the address ends in "/", which libcurl takes for a directory.
    return address + escaped(name);
}

} // namespace vardelo::offsite
