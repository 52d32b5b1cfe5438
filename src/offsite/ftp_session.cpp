/*
 * Runs an FTP client session over Poco sockets: connecting, logging in, uploading a file, listing
 * a folder and quitting. connect() must come first; after it command() sends a line and reads one
 * reply, and command("") only reads the next one. store() and list() open a second connection for
 * the data and then read the closing reply, so that the next command does not get it as its own
 * answer. The sockets live in Sockets, whose mutex lets a stop request shut them down from another
 * thread while a call is waiting on them.
 */
#include "offsite/ftp_session.h"

#include "offsite/ftp_error.h"

#include <Poco/Exception.h>
#include <Poco/Net/DialogSocket.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <vector>

namespace vardelo::offsite {

namespace {

using Clock = std::chrono::steady_clock;
// Longest single wait in the polling loops, so a stop or a passed deadline is noticed within about
// this time.
constexpr auto pollSlice = std::chrono::milliseconds(100);
// After a stop at most three replies are awaited (the broken transfer, DELE, QUIT), so quitting
// never waits more than about three seconds on a server that went silent.
constexpr auto cleanupTimeout = std::chrono::seconds(1);

// Poco counts a Timespan in microseconds: 100 ms becomes 100000.
Poco::Timespan timespanOf(std::chrono::milliseconds ms) {
    return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms.count()) * 1000);
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The reply's first line, code included.
std::string replyText(const FtpReply& reply) {
    return firstLine(reply.text);
}

// Rethrows the exception being handled, so it may be called only inside a catch block. FtpError
// passes unchanged, keeping its message; the timeout is caught before Poco::Exception because it
// derives from it.
[[noreturn]] void rethrowAsFtpError(const std::string& what) {
    try {
        throw;
    } catch (const FtpError&) {
        throw;
    } catch (const Poco::TimeoutException&) {
        throw FtpError(what + ": o servidor não respondeu a tempo");
    } catch (const Poco::Exception& e) {
        throw FtpError(what + ": " + e.displayText());
    } catch (const std::exception& e) {
        throw FtpError(what + ": " + e.what());
    }
}

// "(h1,h2,h3,h4,p1,p2)" of a 227 reply: the port only; the address is the control
// connection's peer, as a server behind NAT often announces an address nobody can reach.
int passivePort(const std::string& text) {
    const auto open = text.find('(');
    if (open == std::string::npos)
        throw FtpError("resposta PASV ilegível: " + firstLine(text));
    int n[6];
    if (std::sscanf(text.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4],
                    &n[5]) != 6)
        throw FtpError("resposta PASV ilegível: " + firstLine(text));
    // The port comes as two bytes, high one first: (10,0,0,5,195,80) gives 195 * 256 + 80 = 50000.
    return n[4] * 256 + n[5];
}

// "(|||port|)" of a 229 reply
int extendedPassivePort(const std::string& text) {
    // The three bars enclose the empty protocol and address fields, so (|||50000|) gives 50000 and
    // the caller supplies the host.
    const auto open = text.find("(|||");
    int port = 0;
    if (open == std::string::npos || std::sscanf(text.c_str() + open, "(|||%d|)", &port) != 1)
        throw FtpError("resposta EPSV ilegível: " + firstLine(text));
    return port;
}

} // namespace

struct FtpSession::Sockets {
    std::mutex mutex;
    bool stopped = false;
    bool transferring = false;
    // controlSocket and control are two handles to the same connection. abort() uses the first
    // under the mutex, while the session's own calls use the second without locking.
    std::optional<Poco::Net::StreamSocket> controlSocket;
    std::optional<Poco::Net::DialogSocket> control;
    std::optional<Poco::Net::StreamSocket> data;
    std::optional<Poco::Net::ServerSocket> listener;
    // Last, so it is gone (and any running call finished) before the sockets above.
    std::stop_callback<std::function<void()>> onStop;

    // If the stop was requested already, the callback runs right here in the constructor, which
    // also needs the members above to exist.
    explicit Sockets(std::stop_token stop)
        : onStop(std::move(stop), std::function<void()>([this] { abort(); })) {}

    void abort() {
        std::lock_guard lock(mutex);
        stopped = true;
        auto shut = [](Poco::Net::StreamSocket& socket) {
            try {
                socket.shutdown();
            } catch (...) {
                // Not connected yet: the stop flag ends the wait instead.
            }
        };
        if (data)
            shut(*data);
        // During an upload the control connection is spared; at other times it is shut too, which
        // wakes a call waiting for a reply.
        if (!transferring && controlSocket)
            shut(*controlSocket);
    }

    bool isStopped() {
        std::lock_guard lock(mutex);
        return stopped;
    }

    // A new socket of the address's family, known to abort() before it connects.
    Poco::Net::StreamSocket open(std::optional<Poco::Net::StreamSocket>& slot,
                                 const Poco::Net::SocketAddress& address) {
        // The check and the filling of the slot share one lock: a stop either comes first and
        // throws here, or comes later and finds the socket to shut down. The returned copy refers
        // to the same socket as the slot.
        std::lock_guard lock(mutex);
        if (stopped)
            throw FtpError("interrompido: o programa está sendo encerrado");
        slot.emplace(address.family());
        return *slot;
    }

    // An empty slot is fine, so cleanup paths can call this without knowing how far the work got.
    // It takes the mutex itself, so the caller must not hold it.
    void close(std::optional<Poco::Net::StreamSocket>& slot) {
        std::lock_guard lock(mutex);
        if (slot) {
            try {
                slot->close();
            } catch (...) {
            }
            slot.reset();
        }
    }
};

FtpSession::FtpSession(std::chrono::milliseconds replyTimeout, std::stop_token stop)
    : replyTimeout_(replyTimeout), sockets_(std::make_unique<Sockets>(std::move(stop))) {}

// Defined here, where Sockets is a complete type. Destroying the session closes the sockets
// without sending QUIT.
FtpSession::~FtpSession() = default;

bool FtpSession::stopRequested() const {
    return sockets_->isStopped();
}

// Tells whether a control connection is held, not whether the server still answers on it.
bool FtpSession::connected() const {
    return sockets_->control.has_value();
}

namespace {

// Connects without blocking for longer than a slice at a time, so a stop ends the wait even
// before the socket has a peer to shut down.
void connectWithin(Poco::Net::StreamSocket socket, const Poco::Net::SocketAddress& address,
                   std::chrono::milliseconds timeout, const std::function<bool()>& stopped) {
    // Returns at once; the socket turns writable when the connection is made, and a failed attempt
    // also ends the poll.
    socket.connectNB(address);
    const auto deadline = Clock::now() + timeout;
    while (!socket.poll(timespanOf(pollSlice),
                        Poco::Net::Socket::SELECT_WRITE | Poco::Net::Socket::SELECT_ERROR)) {
        if (stopped())
            throw FtpError("interrompido: o programa está sendo encerrado");
        if (Clock::now() >= deadline)
            throw FtpError("tempo esgotado");
    }
    // A finished poll does not mean success: the outcome of the attempt is in the socket's pending
    // error, such as a refused connection.
    if (const int error = socket.impl()->socketError(); error != 0)
        throw FtpError(std::strerror(error));
    // Later sends and receives rely on blocking calls bounded by the socket's timeouts.
    socket.setBlocking(true);
}

} // namespace

void FtpSession::connect(const std::string& host, int port) {
    auto& s = *sockets_;
    try {
        const Poco::Net::SocketAddress address(host, static_cast<Poco::UInt16>(port));
        Poco::Net::StreamSocket socket = s.open(s.controlSocket, address);
        connectWithin(socket, address, replyTimeout_, [&] { return s.isStopped(); });
        socket.setReceiveTimeout(timespanOf(replyTimeout_));
        socket.setSendTimeout(timespanOf(replyTimeout_));
        // Filled only once the connection stands and has its timeouts, so connected() stays false
        // until then.
        s.control.emplace(socket);
    } catch (...) {
        s.control.reset();
        s.close(s.controlSocket);
        const std::string where = "Falha ao conectar em " + host + ":" + std::to_string(port);
        try {
            rethrowAsFtpError(where);
        } catch (const FtpError& e) {
            // An FtpError from connectWithin() or open() arrives without the host, while a Poco
            // error has just been given it. The test adds the prefix once: "tempo esgotado"
            // becomes "Falha ao conectar em host:21: tempo esgotado".
            const std::string message = e.what();
            throw FtpError(message.rfind(where, 0) == 0 ? message : where + ": " + message);
        }
    }
    FtpReply greeting;
    try {
        // A 1xx greeting such as 120 only says the service will be ready later, so reading goes on
        // until the real one.
        do {
            greeting = command("");
        } while (greeting.preliminary());
    } catch (...) {
        s.control.reset();
        s.close(s.controlSocket);
        throw;
    }
    // A refused session keeps no sockets, so connected() is false after any failure of connect().
    if (!greeting.positive()) {
        s.control.reset();
        s.close(s.controlSocket);
        throw FtpError("O servidor recusou a conexão: " + replyText(greeting));
    }
}

void FtpSession::login(const std::string& user, const std::string& password) {
    FtpReply reply = command("USER " + user);
    // 331 asks for the password. A server that answers USER with 230 has logged the user in
    // already, and PASS is not sent.
    if (reply.code == 331)
        reply = command("PASS " + password);
    if (reply.code != 230 && reply.code != 202)
        throw FtpError("Login recusado pelo servidor: " + replyText(reply));
}

namespace {
// The command's name, for messages: never its argument, which may be a password.
std::string commandName(const std::string& line) {
    return line.empty() ? "Conexão" : line.substr(0, line.find(' '));
}
} // namespace

void FtpSession::send(const std::string& line) {
    auto& s = *sockets_;
    if (!s.control)
        throw FtpError("sem conexão com o servidor");
    // A line break inside a name or password would start another command.
    if (line.find_first_of("\r\n") != std::string::npos)
        throw FtpError("texto com quebra de linha não pode ser enviado ao servidor");
    try {
        // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE.
        const std::string wire = line + "\r\n";
        // sendBytes may take part of the line, so the loop goes on from what was sent.
        std::size_t done = 0;
        while (done < wire.size())
            done += static_cast<std::size_t>(s.control->sendBytes(
                wire.data() + done, static_cast<int>(wire.size() - done), MSG_NOSIGNAL));
    } catch (...) {
        rethrowAsFtpError(commandName(line));
    }
}

// Sends the line and waits for one reply, up to the socket's receive timeout. An empty line sends
// nothing and reads the next reply, which is how greetings and the closing replies of transfers
// are taken. The reply's code is not judged here; callers do that.
FtpReply FtpSession::command(const std::string& line) {
    auto& s = *sockets_;
    if (!line.empty())
        send(line);
    else if (!s.control)
        throw FtpError("sem conexão com o servidor");
    try {
        FtpReply reply;
        reply.code = s.control->receiveStatusMessage(reply.text);
        if (reply.code <= 0)
            throw FtpError("conexão encerrada pelo servidor");
        return reply;
    } catch (...) {
        rethrowAsFtpError(commandName(line));
    }
}

// An answer other than 257, or one without a quote, gives an empty string; a lost connection or a
// timeout throws.
std::string FtpSession::currentFolder() {
    const FtpReply reply = command("PWD");
    if (reply.code != 257)
        return {};
    const auto open = reply.text.find('"');
    if (open == std::string::npos)
        return {};
    std::string folder;
    for (std::size_t i = open + 1; i < reply.text.size(); ++i) {
        if (reply.text[i] == '"') {
            if (i + 1 < reply.text.size() && reply.text[i + 1] == '"') {
                folder += '"';
                ++i;
                continue;
            }
            break;
        }
        folder += reply.text[i];
    }
    return folder;
}

namespace {

// Sends the whole buffer; MSG_NOSIGNAL keeps a reset data connection from raising SIGPIPE.
void sendAll(Poco::Net::StreamSocket& socket, const char* data, std::size_t size) {
    while (size > 0) {
        // sendBytes takes its length as an int, so a block larger than 1 GiB goes out in several
        // calls.
        const int sent = socket.sendBytes(
            data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), MSG_NOSIGNAL);
        if (sent <= 0)
            throw FtpError("a conexão de dados foi encerrada");
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// While set, a stop shuts only the data connection down: the control connection is still
// needed to remove what the server kept of the file.
class TransferPhase {
public:
    TransferPhase(std::mutex& mutex, bool& flag) : mutex_(mutex), flag_(flag) { set(true); }
    ~TransferPhase() { set(false); }
    void end() { set(false); }

private:
    // Uses the mutex abort() holds, so a stop sees the flag either before or after the change and
    // picks the sockets to shut accordingly.
    void set(bool value) {
        std::lock_guard lock(mutex_);
        flag_ = value;
    }
    std::mutex& mutex_;
    bool& flag_;
};
} // namespace

// Uploads one file in passive mode and reports failures in the outcome instead of throwing them.
// started means the server accepted STOR and may hold part of the file; stored means it also
// confirmed the end.
StoreOutcome FtpSession::store(const std::filesystem::path& local, const std::string& remoteName,
                               std::size_t blockSize, model::ProgressSink& progress) {
    auto& s = *sockets_;
    StoreOutcome outcome;
    // Opened before any command, so a missing local file costs the server nothing and leaves the
    // session as it was.
    std::ifstream file(local, std::ios::binary);
    if (!file) {
        outcome.error = "arquivo local não encontrado: " + local.string();
        return outcome;
    }
    bool awaitingReply = false; // the transfer's final reply is still on its way
    try {
        // Binary type, so the server stores the bytes as sent, without converting line ends.
        if (const FtpReply type = command("TYPE I"); !type.positive())
            throw FtpError("TYPE I recusado: " + replyText(type));
        const Poco::Net::SocketAddress peer = s.control->peerAddress();
        // PASV can describe only IPv4 addresses, so an IPv6 control connection uses EPSV, with 229
        // as its success code.
        const bool v6 = peer.family() == Poco::Net::SocketAddress::IPv6;
        const FtpReply passive = command(v6 ? "EPSV" : "PASV");
        if (passive.code != (v6 ? 229 : 227))
            throw FtpError("modo passivo recusado: " + replyText(passive));
        const int port = v6 ? extendedPassivePort(passive.text) : passivePort(passive.text);
        const Poco::Net::SocketAddress dataAddress(peer.host(), static_cast<Poco::UInt16>(port));
        // On an exception its destructor clears the flag before the catch block below runs.
        TransferPhase transfer(s.mutex, s.transferring);
        Poco::Net::StreamSocket data = s.open(s.data, dataAddress);
        // The connection is made before STOR because the server is already listening after its
        // passive reply.
        connectWithin(data, dataAddress, replyTimeout_, [&] { return s.isStopped(); });
        data.setSendTimeout(timespanOf(replyTimeout_));

        const FtpReply start = command("STOR " + remoteName);
        if (!start.preliminary())
            throw FtpError("STOR recusado: " + replyText(start));
        outcome.started = true;
        awaitingReply = true;
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(local, unknown);
        // An unreadable size only makes the reported total 0; the upload goes on.
        const std::uint64_t total = unknown ? 0 : static_cast<std::uint64_t>(size);
        progress.report({model::Step::Send, 0, total});

        std::vector<char> block(blockSize);
        // The last short read sets the stream's end and fail flags but still delivers its bytes:
        // 2500 bytes with blocks of 1000 go out as 1000, 1000 and 500. When the size is an exact
        // multiple, one more read gets 0 and ends the loop.
        while (file) {
            file.read(block.data(), static_cast<std::streamsize>(block.size()));
            const auto got = static_cast<std::size_t>(file.gcount());
            if (got == 0)
                break;
            sendAll(data, block.data(), got);
            outcome.sent += got;
            progress.report({model::Step::Send, outcome.sent, total});
        }
        // Both the end of the file and a read error end the loop; only bad() tells the error
        // apart, and without it a truncated upload would go on to be confirmed.
        if (file.bad())
            throw FtpError("erro lendo o arquivo local " + local.string());
        // In stream mode the end of the data connection is the end of the file, so the server
        // confirms only after this.
        data.shutdownSend();
        s.close(s.data);
        // From here a stop may shut the control connection too, ending the wait for the final
        // reply.
        transfer.end();
        // The command below takes that reply itself; if it fails, the handler must not wait for it
        // a second time.
        awaitingReply = false;

        const FtpReply done = command("");
        if (done.code != 226 && done.code != 250)
            throw FtpError("o servidor não confirmou o envio: " + replyText(done));
        outcome.stored = true;
    } catch (...) {
        s.close(s.data);
        // A stop surfaces as some network error of the shut socket, so the flag decides which
        // message is reported.
        outcome.stopped = s.isStopped();
        try {
            rethrowAsFtpError("STOR");
        } catch (const FtpError& e) {
            outcome.error =
                outcome.stopped ? "interrompido: o programa está sendo encerrado" : e.what();
        }
        if (awaitingReply) {
            // Whatever the server answers to the broken transfer comes before any later reply.
            useCleanupTimeout();
            try {
                command("");
            } catch (const FtpError&) {
            }
        }
    }
    return outcome;
}

namespace {

// The server marks the end of a listing by closing the data connection, seen here as a receive of
// 0 bytes. Silence beyond the receive timeout throws instead.
std::string readAll(Poco::Net::StreamSocket& socket) {
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const int got = socket.receiveBytes(buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

} // namespace

// Returns the raw text of LIST for the server's current folder. The two modes differ only in who
// opens the data connection; activeWait matters in active mode alone. Unlike store(), it sets no
// transfer phase, so a stop shuts both connections.
std::string FtpSession::list(ListMode mode, std::chrono::milliseconds activeWait) {
    auto& s = *sockets_;
    if (!s.control)
        throw FtpError("sem conexão com o servidor");
    std::string text;
    try {
        const Poco::Net::SocketAddress peer = s.control->peerAddress();
        const bool v6 = peer.family() == Poco::Net::SocketAddress::IPv6;
        if (mode == ListMode::Passive) {
            const FtpReply passive = command(v6 ? "EPSV" : "PASV");
            if (passive.code != (v6 ? 229 : 227))
                throw FtpError("modo passivo recusado: " + replyText(passive));
            const int port = v6 ? extendedPassivePort(passive.text) : passivePort(passive.text);
            const Poco::Net::SocketAddress dataAddress(peer.host(),
                                                       static_cast<Poco::UInt16>(port));
            Poco::Net::StreamSocket data = s.open(s.data, dataAddress);
            connectWithin(data, dataAddress, replyTimeout_, [&] { return s.isStopped(); });
            data.setReceiveTimeout(timespanOf(replyTimeout_));
            const FtpReply start = command("LIST");
            if (!start.preliminary())
                throw FtpError("LIST recusado: " + replyText(start));
            text = readAll(data);
            s.close(s.data);
        } else {
            const Poco::Net::SocketAddress local = s.control->address();
            {
                std::lock_guard lock(s.mutex);
                if (s.stopped)
                    throw FtpError("interrompido: o programa está sendo encerrado");
                // Port 0 lets the system pick a free one. The host is the control connection's
                // local address, as that is the side the server already reaches.
                s.listener.emplace(Poco::Net::SocketAddress(local.host(), 0), 1);
            }
            const Poco::Net::SocketAddress own = s.listener->address();
            std::string portCommand;
            if (v6) {
                // EPRT names the protocol family first; 2 is IPv6.
                portCommand =
                    "EPRT |2|" + own.host().toString() + "|" + std::to_string(own.port()) + "|";
            } else {
                std::string host = own.host().toString();
                for (char& c : host)
                    if (c == '.')
                        c = ',';
                portCommand = "PORT " + host + "," + std::to_string(own.port() / 256) + "," +
                              std::to_string(own.port() % 256);
            }
            // Some servers answer PORT only once their connection to us is made, others after
            // LIST; both must happen within activeWait. A server that stays silent past it may
            // still answer later, so the session is given up rather than reused.
            const auto deadline = Clock::now() + activeWait;
            // Called after each empty poll; the one deadline covers both the answer to PORT and
            // the data connection.
            const auto waitSlice = [&] {
                if (s.isStopped())
                    throw FtpError("interrompido: o programa está sendo encerrado");
                if (Clock::now() >= deadline)
                    throw ActiveModeSilent("o servidor não abriu a conexão de dados em " +
                                           std::to_string(activeWait.count()) + " ms");
            };
            // send() and a poll instead of command(), which would block for the whole reply
            // timeout without looking at activeWait.
            send(portCommand);
            while (!s.control->poll(timespanOf(pollSlice), Poco::Net::Socket::SELECT_READ))
                waitSlice();
            if (const FtpReply reply = command(""); !reply.positive())
                throw ActiveModeRefused(replyText(reply));
            send("LIST");
            // The server either connects to us or explains on the control connection why not.
            bool replied = false;
            for (;;) {
                if (s.listener->poll(timespanOf(pollSlice), Poco::Net::Socket::SELECT_READ))
                    break;
                // A zero wait, as the listener's poll above already paces the loop.
                if (!replied &&
                    s.control->poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
                    const FtpReply start = command("");
                    // 425 means the server could not open the data connection and 421 that it is
                    // closing the session; both are reported as a refusal of active mode, unlike
                    // other errors of LIST.
                    if (start.code == 425 || start.code == 421)
                        throw ActiveModeRefused(replyText(start));
                    if (!start.preliminary())
                        throw FtpError("LIST recusado: " + replyText(start));
                    // The control connection is not read again in this loop, so the closing 226
                    // stays for the command after the transfer.
                    replied = true;
                }
                waitSlice();
            }
            {
                // Filled under the lock because abort() may look at data at the same moment. The
                // poll has reported a waiting connection, so the accept does not hold the mutex
                // for a long wait.
                std::lock_guard lock(s.mutex);
                s.data.emplace(s.listener->acceptConnection());
            }
            Poco::Net::StreamSocket data = *s.data;
            data.setReceiveTimeout(timespanOf(replyTimeout_));
            // The server connected before its preliminary reply was read, so that reply is taken
            // now; otherwise it would be mistaken for the closing one.
            if (!replied) {
                const FtpReply start = command("");
                if (!start.preliminary())
                    throw FtpError("LIST recusado: " + replyText(start));
            }
            text = readAll(data);
            // Must come before the lock below, since close() takes the same non-recursive mutex.
            s.close(s.data);
            std::lock_guard lock(s.mutex);
            s.listener.reset();
        }
        // The text counts only once the server confirms it, as a data connection that breaks off
        // early can look like a normal end.
        const FtpReply done = command("");
        if (done.code != 226 && done.code != 250)
            throw FtpError("LIST não concluído: " + replyText(done));
    } catch (const ActiveModeRefused&) {
        // Leaves with its type and text unchanged, so the caller can tell a refused active mode
        // from other failures.
        s.close(s.data);
        std::lock_guard lock(s.mutex);
        s.listener.reset();
        throw;
    } catch (...) {
        s.close(s.data);
        {
            // The listener goes on failure too, so no port stays open between listings.
            std::lock_guard lock(s.mutex);
            s.listener.reset();
        }
        rethrowAsFtpError("LIST");
    }
    return text;
}

// Shortens the waits for the replies still due. The limits stay on this control connection until
// connect() makes a new one with replyTimeout_; if they cannot be set, the old ones remain.
void FtpSession::useCleanupTimeout() {
    auto& s = *sockets_;
    if (!s.control)
        return;
    try {
        s.control->setReceiveTimeout(timespanOf(cleanupTimeout));
        s.control->setSendTimeout(timespanOf(cleanupTimeout));
    } catch (...) {
    }
}

// Ends the session without a word to the server, for when its replies can no longer be matched to
// commands. It may be called repeatedly, as empty slots are skipped.
void FtpSession::drop() {
    auto& s = *sockets_;
    s.close(s.data);
    {
        std::lock_guard lock(s.mutex);
        s.listener.reset();
    }
    s.control.reset();
    s.close(s.controlSocket);
}

// Says goodbye when there is a connection, waiting for the answer no longer than the current
// receive timeout, and releases the sockets in either case.
void FtpSession::quit() {
    auto& s = *sockets_;
    if (s.control) {
        try {
            command("QUIT");
        } catch (const FtpError&) {
            // The session ends here whatever the server says.
        }
    }
    drop();
}

} // namespace vardelo::offsite
