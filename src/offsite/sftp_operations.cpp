/*
 * Runs one SFTP session over libssh: it connects, checks the host key, logs in, then lists,
 * stores, renames and deletes under one folder. Requests to the server run between guard_.arm and
 * guard_.disarm, while a second thread shuts the socket down when the deadline passes or a stop
 * comes, which makes the blocked call return. open() must succeed before any work on files, and
 * enterFolder sets the prefix that path() puts before names. Once the connection is lost, the
 * reason stays in abandoned_ and mustBeUsable throws it, so a broken session is not used again.
 */
#include "offsite/sftp_operations.h"

#include "offsite/ftp_error.h"
#include "offsite/server_pin.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardelo::offsite {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The FTP session's words for a stop, so a log reads the same whatever the transport.
const std::string stopped = "interrompido: o programa está sendo encerrado";

// The host key families a pin may name, as `ssh-keygen -l` names them, with the algorithms that
// make the server present that key; SHA-1 "ssh-rsa" last, for servers that know nothing newer.
struct KeyFamily {
    const char* name;
    const char* algorithms;
};
// The order counts twice: it is the preference allAlgorithms gives the server and the order in
// which open() tries the families.
constexpr KeyFamily families[] = {
    {"ED25519", "ssh-ed25519"},
    {"ECDSA", "ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521"},
    {"RSA", "rsa-sha2-512,rsa-sha2-256,ssh-rsa"},
};

// AES-GCM first: with AES instructions it costs a fraction of ChaCha20's CPU.
constexpr const char* ciphers = "aes128-gcm@openssh.com,aes256-gcm@openssh.com,"
                                "chacha20-poly1305@openssh.com,aes128-ctr,aes192-ctr,aes256-ctr";

// What every server must take in one write, and what OpenSSH's takes (its limits@openssh.com
// answer): 256 KiB for the whole message, less room for the header.
constexpr std::size_t smallWrite = 32 * 1024;
// This comes to 261120 bytes. store() reads and sends one block of the chosen size per request.
constexpr std::size_t openSshWrite = 256 * 1024 - 1024;

// The search set is built with its length because it holds a NUL, which would otherwise end it. A
// NUL matters as much as a line break: the texts go on as C strings, and one inside would cut them
// short unnoticed.
void refuseLineBreaks(const std::string& text) {
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw FtpError("texto com quebra de linha não pode ser enviado ao servidor");
}

// Brings libssh's key type to the names in the families table, so open() can tell which families
// it has already seen. An ECDSA type also names its curve, hence the prefix test; an unknown type
// comes back as it is.
std::string familyOf(ssh_key key) {
    const char* name = ssh_key_type_to_char(ssh_key_type(key));
    const std::string type = name ? name : "";
    if (type == "ssh-ed25519")
        return "ED25519";
    if (type.starts_with("ecdsa-"))
        return "ECDSA";
    if (type == "ssh-rsa")
        return "RSA";
    return type;
}

std::string allAlgorithms() {
    std::string all;
    for (const KeyFamily& family : families)
        all += (all.empty() ? "" : ",") + std::string(family.algorithms);
    return all;
}

std::string statusText(int code) {
    switch (code) {
    case SSH_FX_NO_SUCH_FILE:
        return "arquivo ou pasta inexistente";
    case SSH_FX_PERMISSION_DENIED:
        return "permissão negada";
    case SSH_FX_FAILURE:
        return "o servidor recusou";
    case SSH_FX_OP_UNSUPPORTED:
        return "operação não suportada pelo servidor";
    case SSH_FX_FILE_ALREADY_EXISTS:
        return "já existe";
    default:
        return "erro " + std::to_string(code);
    }
}

// ls -l's date column: the time within half a year, else the year.
std::string lsDate(std::uint32_t seconds) {
    const std::time_t when = seconds;
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    char text[32];
    // The distance counts in both directions, so a file dated slightly ahead by a wrong clock also
    // gets its hour. The second blank before the year keeps both forms equally wide.
    const bool recent = std::abs(std::time(nullptr) - when) < 182 * 24 * 3600;
    std::strftime(text, sizeof text, recent ? "%b %e %H:%M" : "%b %e  %Y", &parts);
    return text;
}

// An entry as `ls -l` writes it, for a server that gives no such line of its own.
std::string lsLine(sftp_attributes a) {
    char kind = '-';
    if (a->type == SSH_FILEXFER_TYPE_DIRECTORY)
        kind = 'd';
    else if (a->type == SSH_FILEXFER_TYPE_SYMLINK)
        kind = 'l';
    else if (a->type != SSH_FILEXFER_TYPE_REGULAR)
        kind = '?';
    std::string line(1, kind);
    const char* bits = "rwxrwxrwx";
    // The mask moves one bit to the right per letter, from the owner's read to the others'
    // execute: 0644 gives "rw-r--r--".
    for (int i = 0; i < 9; ++i)
        line += (a->permissions & (0400u >> i)) ? bits[i] : '-';
    // SFTP attributes carry no link count, so the column is filled with 1 to keep the fields in
    // their places.
    line += " 1 " + std::to_string(a->uid) + " " + std::to_string(a->gid) + " " +
            std::to_string(a->size) + " " + lsDate(a->mtime) + " " + a->name;
    return line;
}

} // namespace

struct SftpSession::Connection {
    platform::UniqueFd socket{-1};
    ssh_session ssh = nullptr;
    sftp_session sftp = nullptr;
    // The SFTP channel lives on the SSH session and is freed before it. The socket member is
    // destroyed after this body, so it outlasts both.
    ~Connection() {
        if (sftp)
            sftp_free(sftp);
        if (ssh)
            ssh_free(ssh);
    }
};

// --- the guard ---------------------------------------------------------------------------------

SftpSession::Guard::Guard(std::stop_token stop) {
    // Sleeps until a deadline is set, then until it passes. Each waking looks at the state afresh,
    // so a spurious waking or a deadline moved meanwhile does no harm. That is also why disarm()
    // need not wake the thread: at the old deadline it finds armed_ false and goes back to sleep.
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!exit_) {
            if (!armed_) {
                cv_.wait(lock);
                continue;
            }
            if (SteadyClock::now() >= deadline_) {
                // Without this the loop would find the same passed deadline again and spin.
                armed_ = false;
                cut(Cut::Timeout);
                continue;
            }
            cv_.wait_until(lock, deadline_);
        }
    });
    // If a stop was requested before, the callback runs right here, when no socket is known yet;
    // watch() makes up for that.
    onStop_.emplace(std::move(stop), [this] {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        cut(Cut::Stop);
    });
}

SftpSession::Guard::~Guard() {
    // The callback goes first, and without the mutex held: its destructor waits for a call running
    // on another thread, and that call needs the mutex.
    onStop_.reset();
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the thread cannot miss it between its test and its wait.
        exit_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

// Called with the mutex held. The first cause stays: a stop after a timeout shuts the socket
// again, but fired_ goes on saying Timeout. The socket is shut down and not closed, so the
// descriptor remains valid for the libssh call that is using it.
void SftpSession::Guard::cut(Cut why) {
    if (fired_ == Cut::None)
        fired_ = why;
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

// Takes the socket to shut down, or -1 to let go of it. A cut that came while no socket was known
// is carried out here. Since fired_ is never cleared, any later connection of this session is shut
// at once too.
void SftpSession::Guard::watch(int fd) {
    std::lock_guard lock(mutex_);
    fd_ = fd;
    if (fired_ != Cut::None && fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

// Each call replaces the deadline, so every request gets its whole bound. The thread is woken
// because it may be sleeping without a deadline or toward a later one.
void SftpSession::Guard::arm(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        deadline_ = SteadyClock::now() + bound;
    }
    cv_.notify_all();
}

void SftpSession::Guard::disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
}

SftpSession::Cut SftpSession::Guard::fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

// Asked apart from fired(), which may already hold an earlier timeout.
bool SftpSession::Guard::stopRequested() const {
    std::lock_guard lock(mutex_);
    return stopRequested_;
}

// --- the session -------------------------------------------------------------------------------

SftpSession::SftpSession(RemoteEndpoint endpoint, SessionBounds bounds, std::stop_token stop)
    : endpoint_(std::move(endpoint)), bounds_(bounds), guard_(std::move(stop)) {}

SftpSession::~SftpSession() {
    drop();
}

// The words that close the channel and the connection go within the quit bound; the guard lets
// go of the socket before it is closed, so it never shuts down a descriptor reused since.
void SftpSession::drop() {
    if (!connection_)
        return;
    guard_.arm(bounds_.quit);
    if (connection_->sftp) {
        // Freeing the channel may still send to the server, so it comes before the disconnect. The
        // pointer is cleared because the destructor of Connection would free it again.
        sftp_free(connection_->sftp);
        connection_->sftp = nullptr;
    }
    if (connection_->ssh)
        ssh_disconnect(connection_->ssh);
    guard_.disarm();
    guard_.watch(-1);
    connection_.reset();
}

// Sends nothing: a connection the server has closed quietly still counts as usable until a request
// fails.
bool SftpSession::usable() const {
    return opened_ && abandoned_.empty() && guard_.fired() == Cut::None;
}

// A stop replaces any earlier reason, so the caller reads of the stop and not of the broken
// connection it caused. The connection is tested as well because opened_ stays true after drop().
void SftpSession::mustBeUsable() {
    if (guard_.stopRequested())
        abandoned_ = stopped;
    if (!abandoned_.empty())
        throw FtpError(abandoned_);
    if (!opened_ || !connection_)
        throw FtpError("sem conexão com o servidor");
}

// Tells a dead session from a refusal that leaves it usable; callers throw for the first and
// mostly report the second. Any cut counts as lost, since the socket has been shut for good.
bool SftpSession::connectionLost() const {
    if (guard_.fired() != Cut::None || !connection_ || !connection_->ssh)
        return true;
    if (!ssh_is_connected(connection_->ssh))
        return true;
    if (connection_->sftp) {
        const int code = sftp_get_error(connection_->sftp);
        if (code == SSH_FX_CONNECTION_LOST || code == SSH_FX_NO_CONNECTION)
            return true;
    }
    return false;
}

// Words the failure of a step and, when the connection is gone, keeps that text in abandoned_ for
// later calls. The SFTP status and libssh's text are those of the latest request and vanish with
// the connection, so this must run before drop().
std::string SftpSession::failure(const std::string& step) {
    std::string reason;
    // The guard is asked first, because its own shutdown would otherwise read as the server
    // hanging up.
    switch (guard_.fired()) {
    case Cut::Stop:
        reason = stopped;
        break;
    case Cut::Timeout:
        reason = "o servidor não respondeu a tempo";
        break;
    case Cut::None:
        if (connectionLost()) {
            reason = "conexão encerrada pelo servidor";
        } else if (connection_ && connection_->sftp) {
            reason = statusText(sftp_get_error(connection_->sftp));
            const char* detail = ssh_get_error(connection_->ssh);
            if (detail && *detail)
                reason += std::string(" (") + detail + ")";
        } else {
            // During the key exchange and the login there is no SFTP channel yet, so only libssh's
            // own text can explain the failure.
            reason = connection_ && connection_->ssh ? ssh_get_error(connection_->ssh) : "";
        }
        break;
    }
    const std::string text = step + ": " + reason;
    // An earlier reason is not overwritten: what broke the session first says more than the errors
    // that follow from it.
    if (connectionLost() && abandoned_.empty())
        abandoned_ = text;
    return text;
}

void SftpSession::fail(const std::string& step) {
    throw FtpError(failure(step));
}

// No slash is added, so folder_ has to end in one: "backup/" and "a.zip" give "backup/a.zip".
// Without a folder, names are relative to where the login lands, and an empty name means that
// place itself.
std::string SftpSession::path(const std::string& name) const {
    if (folder_.empty())
        return name.empty() ? "." : name;
    return folder_ + name;
}

// A socket of our own, so the guard may shut it down whatever libssh is doing: the connection
// is bounded like one reply, and a stop ends it.
namespace {

// Tries the addresses in the resolver's order until one accepts. The bound starts after the name
// lookup and is shared by all addresses. A stop is asked for through a function, since the guard
// has no socket to shut down yet.
platform::UniqueFd connectedSocket(const RemoteEndpoint& e, std::chrono::milliseconds bound,
                                   const std::function<bool()>& stopRequested) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(e.port);
    if (const int error = ::getaddrinfo(e.host.c_str(), port.c_str(), &hints, &found); error != 0)
        throw FtpError(std::string("servidor não encontrado (") + ::gai_strerror(error) + ")");
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, &::freeaddrinfo);
    const auto deadline = SteadyClock::now() + bound;
    std::string lastError = "sem endereço";
    for (const addrinfo* a = found; a; a = a->ai_next) {
        platform::UniqueFd fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (fd.get() < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        // A non-blocking connect usually answers EINPROGRESS. After EINTR the attempt also goes on
        // in the background, so both are waited for in the same way and connect is not called
        // again.
        int error = ::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        while (error == EINPROGRESS || error == EINTR) {
            if (stopRequested())
                throw FtpError(stopped);
            // Rounded up, so the last fraction of a millisecond becomes a wait of 1 ms and not a
            // burst of polls that do not wait.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0)
                throw FtpError("o servidor não respondeu a tempo");
            pollfd p{fd.get(), POLLOUT, 0};
            // Waits of at most 100 ms let a stop be seen soon: 250 ms left become about 100, 100
            // and 50. An interrupted or empty poll just goes round again.
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100))) > 0) {
                // Being writable only means that the attempt is over; SO_ERROR tells how it ended,
                // with 0 for success, and takes the place of EINPROGRESS.
                socklen_t length = sizeof error;
                ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
                break;
            }
        }
        // A refused address is not the end while others remain; the last error is the one the
        // final message gives.
        if (error != 0) {
            lastError = std::strerror(error);
            continue;
        }
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        // Many requests are small and wait for their answer, so they should not be held back to be
        // joined with later data. Should this fail, only speed is lost.
        const int one = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
    throw FtpError("não foi possível conectar (" + lastError + ")");
}

} // namespace

// One connection through the key exchange, offering the server only `hostKeys`.
void SftpSession::connect(const std::string& hostKeys) {
    // open() may connect several times, one family after another, so the connection of the
    // previous try goes first.
    drop();
    auto c = std::make_unique<Connection>();
    c->socket =
        connectedSocket(endpoint_, bounds_.reply, [this] { return guard_.stopRequested(); });
    c->ssh = ssh_new();
    if (!c->ssh)
        throw FtpError("libssh sem memória");
    // libssh reads these options through their addresses, so each variable has the exact type its
    // option expects. The false value keeps the machine's and the user's SSH configuration files
    // from changing what is set here.
    bool no = false;
    int port = endpoint_.port;
    socket_t fd = c->socket.get();
    // libssh's own bound stays behind the guard's, which counts in milliseconds.
    long seconds = static_cast<long>((bounds_.reply.count() + 999) / 1000) + 1;
    int quiet = SSH_LOG_NOLOG;
    // The options must be in place before ssh_connect. A reply bound of 2500 ms has become 3 + 1 =
    // 4 seconds for libssh, so the guard acts first and its cause is the one reported.
    if (ssh_options_set(c->ssh, SSH_OPTIONS_PROCESS_CONFIG, &no) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_LOG_VERBOSITY, &quiet) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_HOST, endpoint_.host.c_str()) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_PORT, &port) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_USER, endpoint_.user.c_str()) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_FD, &fd) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_TIMEOUT, &seconds) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_HOSTKEYS, hostKeys.c_str()) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_CIPHERS_C_S, ciphers) != SSH_OK ||
        ssh_options_set(c->ssh, SSH_OPTIONS_CIPHERS_S_C, ciphers) != SSH_OK)
        throw FtpError(std::string("libssh: ") + ssh_get_error(c->ssh));
    // The member takes over before the handshake, because fail() and drop() work on it. An
    // exception before this point leaves connection_ empty, and the local pointer frees what was
    // made.
    connection_ = std::move(c);
    guard_.watch(connection_->socket.get());
    guard_.arm(bounds_.reply);
    const int rc = ssh_connect(connection_->ssh);
    guard_.disarm();
    if (rc != SSH_OK)
        fail("SFTP conexão");
}

namespace {

struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

struct Presented {
    std::string fingerprint, family;
    std::string text() const { return fingerprint + " (" + family + ")"; }
};

Presented presentedKey(ssh_session ssh) {
    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(ssh, &raw) != SSH_OK)
        throw FtpError("SFTP conexão: o servidor não apresentou chave");
    const Key key(raw);
    unsigned char* digest = nullptr;
    std::size_t length = 0;
    if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &digest, &length) != 0)
        throw FtpError("SFTP conexão: chave do servidor ilegível");
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, digest, length);
    // Freed before the test below, so the throw leaks nothing.
    ssh_clean_pubkey_hash(&digest);
    if (!text)
        throw FtpError("libssh sem memória");
    // The text is copied into p before libssh's buffer is freed.
    Presented p{text, familyOf(key.get())};
    ssh_string_free_char(text);
    return p;
}

} // namespace

// Each try at a key is a whole new connection, since a key exchange shows one host key. The login
// and the SFTP channel are then built on the connection whose key matched.
void SftpSession::open() {
    const std::string where =
        "Falha ao conectar em " + endpoint_.host + ":" + std::to_string(endpoint_.port) + ": ";
    if (guard_.stopRequested())
        abandoned_ = stopped;
    if (!abandoned_.empty())
        throw FtpError(where + abandoned_);
    refuseLineBreaks(endpoint_.user);
    refuseLineBreaks(endpoint_.password);
    const std::optional<HostKeyPin> pin =
        endpoint_.fingerprint.empty() ? std::nullopt : parseHostKeyPin(endpoint_.fingerprint);
    if (!endpoint_.fingerprint.empty() && !pin)
        throw FtpError(where + "impressão da chave do servidor ilegível (IMPRESSAO): \"" +
                       endpoint_.fingerprint + "\"; use a linha de ssh-keygen -l (SHA256:…)");
    // The pin's own family first when it names one; else the server's choice, then each other
    // family in turn, until a key matches. No word of the login goes before one does.
    const KeyFamily* pinned = nullptr;
    // A pin without a family, or with one the table lacks, leaves this null and the server chooses
    // first.
    for (const KeyFamily& family : families)
        if (pin && pin->family == family.name)
            pinned = &family;
    std::vector<Presented> seen;
    // Only the last key is compared, because connection_ belongs to that one; the connections of
    // earlier keys are gone.
    const auto matches = [&] {
        return pin && !seen.empty() && hostKeyPinMatches(pin->fingerprint, seen.back().fingerprint);
    };
    // A family the server has no key of ends the key exchange: the next one is tried.
    const auto probe = [&](const char* algorithms) {
        try {
            connect(algorithms);
        } catch (const FtpError&) {
            // After a cut the guard shuts every new socket, so trying further families would be
            // useless.
            if (guard_.fired() != Cut::None)
                throw;
            // connect() may have failed through fail(), which marks the session as abandoned. The
            // mark is wiped, or the next family could connect and still be unusable.
            abandoned_.clear();
            drop();
            return;
        }
        seen.push_back(presentedKey(connection_->ssh));
    };
    try {
        if (pinned)
            probe(pinned->algorithms);
        // Reached with an empty list when no family was pinned or the pinned one gave no
        // connection. Errors are not swallowed here, so an unreachable server is reported as such.
        if (seen.empty()) {
            connect(allAlgorithms());
            seen.push_back(presentedKey(connection_->ssh));
        }
        // Say the pin names no family but is of the RSA key, and the server showed ED25519: that
        // family is skipped, then ECDSA and RSA are tried. Without a pin the loop ends at once, as
        // one key is enough for the message.
        for (const KeyFamily& family : families) {
            if (!pin || matches())
                break;
            if (std::none_of(seen.begin(), seen.end(),
                             [&](const Presented& p) { return p.family == family.name; }))
                probe(family.algorithms);
        }
    } catch (const FtpError& e) {
        drop();
        throw FtpError(where + e.what());
    }
    // When the last probe failed there is no connection, but the last key seen is then one that
    // did not match, so this is false and the login is not reached.
    const bool matched = matches();
    if (!matched) {
        drop();
        std::string presented;
        for (const Presented& p : seen)
            presented += (presented.empty() ? "" : ", ") + p.text();
        // The server's own first choice is the one offered for pinning.
        const std::string offered = seen.empty() ? std::string() : seen.front().text();
        if (!pin)
            throw PinRefused(where +
                                 "servidor SFTP sem impressão configurada (IMPRESSAO); a chave "
                                 "apresentada pelo servidor é " +
                                 presented,
                             offered);
        throw PinRefused(where +
                             "a chave do servidor não confere com a impressão configurada: "
                             "esperada " +
                             endpoint_.fingerprint + ", apresentada " + presented,
                         offered);
    }
    login();
    guard_.arm(bounds_.reply);
    connection_->sftp = sftp_new(connection_->ssh);
    const bool started = connection_->sftp && sftp_init(connection_->sftp) == SSH_OK;
    guard_.disarm();
    if (!started) {
        // Taken before drop(), which frees the objects that hold the error.
        const std::string reason = failure("SFTP início");
        drop();
        throw FtpError(where + reason);
    }
    // Either extension is taken as the sign of a server that accepts the larger block; all others
    // get 32768 bytes per request.
    if (sftp_extension_supported(connection_->sftp, "limits@openssh.com", "1") ||
        sftp_extension_supported(connection_->sftp, "posix-rename@openssh.com", "1"))
        writeSize_ = openSshWrite;
    else
        writeSize_ = smallWrite;
    folder_.clear();
    // Set last, so a first open() that throws leaves the session unusable.
    opened_ = true;
}

// With a key file, only that key is tried. Without one it is the password, then
// keyboard-interactive if the server lists it. The helpers refused and lost both drop the
// connection and throw, so nothing runs on after them.
void SftpSession::login() {
    ssh_session ssh = connection_->ssh;
    const auto refused = [&](const std::string& why) {
        drop();
        throw FtpError("Login recusado pelo servidor: " + why);
    };
    const auto lost = [&](const std::string& step) {
        const std::string reason = failure(step);
        drop();
        throw FtpError("Falha ao conectar em " + endpoint_.host + ":" +
                       std::to_string(endpoint_.port) + ": " + reason);
    };
    guard_.arm(bounds_.reply);
    // This request must come first: its refusal brings the list of methods that ssh_userauth_list
    // returns. A server may also let the user in on it alone.
    int rc = ssh_userauth_none(ssh, nullptr);
    guard_.disarm();
    if (rc == SSH_AUTH_SUCCESS)
        return;
    if (rc == SSH_AUTH_ERROR)
        lost("SFTP login");
    const int methods = ssh_userauth_list(ssh, nullptr);
    if (!endpoint_.keyFile.empty()) {
        ssh_key raw = nullptr;
        // With a key file, the configured password is the passphrase of the key and is not tried
        // as the account's. When it is empty, libssh is told that there is none.
        const char* passphrase = endpoint_.password.empty() ? nullptr : endpoint_.password.c_str();
        if (ssh_pki_import_privkey_file(endpoint_.keyFile.c_str(), passphrase, nullptr, nullptr,
                                        &raw) != SSH_OK) {
            drop();
            throw FtpError("Chave SSH ilegível (CHAVESSH): " + endpoint_.keyFile +
                           " (arquivo ausente, de outro formato ou senha da chave errada)");
        }
        const Key key(raw);
        if (!(methods & SSH_AUTH_METHOD_PUBLICKEY))
            refused("o servidor não aceita login por chave");
        guard_.arm(bounds_.reply);
        rc = ssh_userauth_publickey(ssh, nullptr, key.get());
        guard_.disarm();
        if (rc == SSH_AUTH_SUCCESS)
            return;
        if (rc == SSH_AUTH_ERROR)
            lost("SFTP login");
        // Anything short of full success ends here, including a server that takes the key but
        // wants a further method.
        refused("a chave " + familyOf(key.get()) + " não foi aceita");
    }
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
        guard_.arm(bounds_.reply);
        rc = ssh_userauth_password(ssh, nullptr, endpoint_.password.c_str());
        guard_.disarm();
        if (rc == SSH_AUTH_SUCCESS)
            return;
        if (rc == SSH_AUTH_ERROR)
            lost("SFTP login");
        // Some servers refuse the plain method yet take the same password as the answer to a
        // prompt, so the refusal is final only when that way is not listed.
        if (!(methods & SSH_AUTH_METHOD_INTERACTIVE))
            refused("usuário ou senha não aceitos");
    }
    if (!(methods & SSH_AUTH_METHOD_INTERACTIVE))
        refused("o servidor não aceita login por senha");
    // Keyboard-interactive: the password answers every prompt that hides what is typed.
    guard_.arm(bounds_.reply);
    rc = ssh_userauth_kbdint(ssh, nullptr, nullptr);
    // SSH_AUTH_INFO means that the server sent prompts; the answers set here go out with the next
    // call. A round without prompts is answered as well. After 8 rounds rc is still SSH_AUTH_INFO
    // and ends as a refusal, so a server cannot keep asking for ever.
    for (int round = 0; rc == SSH_AUTH_INFO && round < 8; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(ssh);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            ssh_userauth_kbdint_getprompt(ssh, static_cast<unsigned>(i), &echo);
            // A prompt that shows what is typed asks for something other than a password and gets
            // an empty answer.
            ssh_userauth_kbdint_setanswer(ssh, static_cast<unsigned>(i),
                                          echo ? "" : endpoint_.password.c_str());
        }
        guard_.arm(bounds_.reply);
        rc = ssh_userauth_kbdint(ssh, nullptr, nullptr);
    }
    guard_.disarm();
    if (rc == SSH_AUTH_SUCCESS)
        return;
    if (rc == SSH_AUTH_ERROR)
        lost("SFTP login");
    refused("usuário ou senha não aceitos");
}

namespace {

struct AttributesFree {
    void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
using Attributes = std::unique_ptr<std::remove_pointer_t<sftp_attributes>, AttributesFree>;

} // namespace

// The configured folder or nothing: each missing level is made in turn, and a level that can
// be neither found nor made stops it.
void SftpSession::enterFolder(const std::string& folder, bool createMissing) {
    mustBeUsable();
    refuseLineBreaks(folder);
    // False means missing, unreadable or not a folder. A lost connection throws instead, or it
    // would pass for a missing folder and lead to a mkdir. A link to a folder counts, as stat
    // follows links.
    const auto isFolder = [&](const std::string& level) {
        guard_.arm(bounds_.reply);
        const Attributes a(sftp_stat(connection_->sftp, level.c_str()));
        guard_.disarm();
        if (!a && connectionLost())
            fail("SFTP stat");
        return a && a->type == SSH_FILEXFER_TYPE_DIRECTORY;
    };
    const std::string whole = folder.empty() ? "." : folder;
    if (isFolder(whole)) {
        // Kept just as given, since path() puts it straight before each name.
        folder_ = folder;
        return;
    }
    if (!createMissing)
        throw FtpError("Não foi possível entrar na pasta " + folder +
                       " no servidor: " + failure("SFTP stat"));
    // The search starts at 1 so that the root of an absolute path is no level: "/a/b/" gives "/a"
    // and "/a/b". What follows the last slash is not made here, only checked with the whole path
    // below.
    for (std::size_t end = folder.find('/', 1); end != std::string::npos;
         end = folder.find('/', end + 1)) {
        const std::string level = folder.substr(0, end);
        if (isFolder(level))
            continue;
        guard_.arm(bounds_.reply);
        const int rc = sftp_mkdir(connection_->sftp, level.c_str(), 0755);
        guard_.disarm();
        // A refused mkdir does not matter when the folder exists after all, for example because
        // another client made it in the meantime.
        if (rc != SSH_OK && !isFolder(level))
            throw FtpError("Não foi possível criar a pasta " + folder +
                           " no servidor: " + failure("SFTP mkdir"));
    }
    if (!isFolder(whole))
        throw FtpError("Não foi possível entrar na pasta " + folder + " no servidor");
    folder_ = folder;
}

// The folder as the server names it (its realpath), or empty when it names none.
std::string SftpSession::currentFolder() {
    mustBeUsable();
    guard_.arm(bounds_.reply);
    char* name = sftp_canonicalize_path(connection_->sftp, path("").c_str());
    guard_.disarm();
    if (!name) {
        if (connectionLost())
            fail("SFTP realpath");
        return {};
    }
    std::string folder = name;
    ssh_string_free_char(name);
    // The root keeps its only slash.
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return folder;
}

// Nothing returned means deleted. A refusal comes back as text, so the caller can go on with the
// next file, while a lost connection throws because no further file could be handled.
std::optional<std::string> SftpSession::remove(const std::string& name) {
    mustBeUsable();
    refuseLineBreaks(name);
    guard_.arm(bounds_.reply);
    const int rc = sftp_unlink(connection_->sftp, path(name).c_str());
    guard_.disarm();
    if (rc == SSH_OK)
        return std::nullopt;
    const std::string reason = failure("SFTP remove");
    if (connectionLost())
        throw FtpError(reason);
    return reason;
}

// No value means that the size is unknown, which covers a missing file, a refused stat and a
// server that gives no size. It is not the same as 0, the size of an empty file.
std::optional<long long> SftpSession::remoteSize(const std::string& name) {
    mustBeUsable();
    refuseLineBreaks(name);
    guard_.arm(bounds_.reply);
    const Attributes a(sftp_stat(connection_->sftp, path(name).c_str()));
    guard_.disarm();
    if (!a) {
        if (connectionLost())
            fail("SFTP stat");
        return std::nullopt;
    }
    // The flags say which attributes the server really sent; without this bit the size field means
    // nothing.
    if (!(a->flags & SSH_FILEXFER_ATTR_SIZE))
        return std::nullopt;
    return static_cast<long long>(a->size);
}

// Same contract as remove(): nothing on success, the reason on a refusal, an exception only when
// the session cannot go on.
std::optional<std::string> SftpSession::rename(const std::string& from, const std::string& to) {
    mustBeUsable();
    refuseLineBreaks(from);
    refuseLineBreaks(to);
    const auto attempt = [&] {
        guard_.arm(bounds_.reply);
        const int rc = sftp_rename(connection_->sftp, path(from).c_str(), path(to).c_str());
        guard_.disarm();
        return rc == SSH_OK;
    };
    if (attempt())
        return std::nullopt;
    // SFTP 3 renames onto no existing name: refused, both files stay as they were. The upload
    // decides whether the name's file may go (only the job's own older copy) and renames again.
    std::string reason = failure("SFTP rename");
    if (connectionLost())
        throw FtpError(reason);
    return reason;
}

// Sends a local file block by block and puts session failures into the outcome instead of throwing
// them. The caller reads from it whether the server's file was touched, how much was sent, and
// whether a stop was the cause.
StoreOutcome SftpSession::store(const std::filesystem::path& local, const std::string& name,
                                model::ProgressSink& progress) {
    StoreOutcome outcome;
    platform::UniqueFd file(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        outcome.error = "arquivo local não encontrado: " + local.string();
        return outcome;
    }
    try {
        mustBeUsable();
        refuseLineBreaks(name);
    } catch (const FtpError& e) {
        outcome.error = e.what();
        outcome.stopped = guard_.stopRequested();
        return outcome;
    }
    const auto total = static_cast<std::uint64_t>(info.st_size);
    progress.report({model::Step::Send, 0, total});
    guard_.arm(bounds_.reply);
    sftp_file remote =
        sftp_open(connection_->sftp, path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    guard_.disarm();
    if (!remote) {
        outcome.error = failure("SFTP open");
        outcome.stopped = guard_.fired() == Cut::Stop;
        return outcome;
    }
    // From here on the server's file has been created or emptied, so any later failure leaves an
    // incomplete one there.
    outcome.started = true;
    std::vector<char> block(writeSize_);
    std::string error;
    for (;;) {
        // Asked before each block, so a stop that came while the local file was being read sends
        // nothing more.
        if (guard_.stopRequested()) {
            error = stopped;
            break;
        }
        const ssize_t got = ::read(file.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "erro lendo o arquivo local " + local.string() + ": " + std::strerror(errno);
            break;
        }
        // The loop runs to the end of the file, not to total, which is only the size at the start
        // and serves the progress display. An empty file leaves here at once and is stored empty.
        if (got == 0)
            break;
        guard_.arm(bounds_.reply);
        const ssize_t written = sftp_write(remote, block.data(), static_cast<std::size_t>(got));
        guard_.disarm();
        // A short write counts as a failure: going on with the next block would lose the bytes
        // that were not taken.
        if (written != got) {
            error = failure("SFTP write");
            break;
        }
        outcome.sent += static_cast<std::uint64_t>(got);
        progress.report({model::Step::Send, outcome.sent, total});
    }
    // The handle is closed after a failure too, since this also frees it. After a good loop its
    // answer counts, because a server may report only now that it could not keep the data. An
    // earlier error is not overwritten.
    guard_.arm(bounds_.reply);
    const int closed = sftp_close(remote);
    guard_.disarm();
    if (error.empty() && closed != SSH_OK)
        error = failure("SFTP close");
    // A stop that cuts the connection as late as the close still gives stored = false, even if
    // every byte arrived. Its text replaces the error of the write it broke, so the log names the
    // cause.
    outcome.stopped = guard_.fired() == Cut::Stop || error == stopped;
    if (outcome.stopped) {
        error = stopped;
        if (abandoned_.empty())
            abandoned_ = stopped;
    }
    outcome.stored = error.empty();
    outcome.error = error;
    return outcome;
}

// Returns the folder as "ls -l" lines, complete or not at all: a listing that is too long or
// breaks off throws, so a caller never takes a part for the whole.
std::string SftpSession::list() {
    mustBeUsable();
    guard_.arm(bounds_.reply);
    sftp_dir dir = sftp_opendir(connection_->sftp, path("").c_str());
    guard_.disarm();
    if (!dir)
        fail("SFTP opendir");
    std::string listing;
    bool overflow = false;
    // Entries left out count against the cap too: a server sending "." for ever is stopped.
    std::size_t read = 0;
    for (;;) {
        guard_.arm(bounds_.reply);
        const Attributes entry(sftp_readdir(connection_->sftp, dir));
        guard_.disarm();
        // No entry can mean the end of the folder or an error; sftp_dir_eof tells them apart after
        // the loop.
        if (!entry)
            break;
        const std::string entryName = entry->name ? entry->name : "";
        // The extra 1 makes an entry with an empty name count too.
        read += entryName.size() + 1;
        if (read > bounds_.listingCap) {
            overflow = true;
            break;
        }
        if (entryName.empty() || entryName == "." || entryName == "..")
            continue;
        // The server's own line is used only if it ends in the entry's name. A link's line that
        // already ends in its target fails that test and is written anew, so the target is not
        // added twice below.
        std::string line = entry->longname && std::string_view(entry->longname).ends_with(entryName)
                               ? std::string(entry->longname)
                               : lsLine(entry.get());
        if (entry->type == SSH_FILEXFER_TYPE_SYMLINK) {
            guard_.arm(bounds_.reply);
            char* target = sftp_readlink(connection_->sftp, path(entryName).c_str());
            guard_.disarm();
            // A link whose target cannot be read stays in the listing without one.
            if (target) {
                line += std::string(" -> ") + target;
                ssh_string_free_char(target);
            }
        }
        // A line is usually much longer than its name, so the text is held to the cap separately.
        if (listing.size() + line.size() + 1 > bounds_.listingCap) {
            overflow = true;
            break;
        }
        listing += line + "\n";
    }
    // Asked before sftp_closedir frees the handle. The errors are thrown only after that call, so
    // the handle is released on every way out of the loop.
    const bool complete = overflow || sftp_dir_eof(dir);
    guard_.arm(bounds_.reply);
    sftp_closedir(dir);
    guard_.disarm();
    if (overflow)
        throw FtpError("SFTP readdir: listagem com mais de " + std::to_string(bounds_.listingCap) +
                       " bytes");
    if (!complete)
        fail("SFTP readdir");
    return listing;
}

// The channel and the connection closed with a word, within the quit bound, when still good.
void SftpSession::quit() {
    if (!connection_)
        return;
    // With a reason set, later calls throw it from mustBeUsable. One that is already there stays,
    // since it tells why the session really ended.
    if (abandoned_.empty())
        abandoned_ = "sessão encerrada";
    drop();
}

} // namespace vardelo::offsite
