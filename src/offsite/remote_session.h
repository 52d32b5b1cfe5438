#pragma once

#include "model/progress.h"
#include "offsite/ftp_reply.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace vardelo::offsite {

// How an archive travels to its server. Each transport is one case of RemoteSession: plain
// FTP, FTP with explicit TLS on login and data, SFTP.
enum class Transport { Ftp, Ftps, Sftp };

// TRANSPORTE as written ("ftp", "FTPS", blanks around allowed); empty is FTP. Throws FtpError
// naming the text for anything else.
Transport parseTransport(const std::string& text);
// 21, or 22 for SFTP.
int defaultPort(Transport transport);

// The server one session talks to, and the account it logs in with.
struct RemoteEndpoint {
    Transport transport = Transport::Ftp;
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    // FTPS: the certificate's SHA-256 fingerprint (AA:BB:…); when set it alone decides.
    // SFTP: the host key's ("SHA256:…"), required.
    std::string fingerprint{};
    std::string keyFile{}; // SFTP: a private key file to log in with (password: its passphrase)
    std::string caFile{};  // FTPS without a pin: a CA file in place of the system's store
};

// Every wait on the server has a bound, and everything read from it a cap.
struct SessionBounds {
    // Each single reply of the server, counted from the command (for the greeting: from the start
    // of the connection), however slowly its bytes arrive; also how long a data connection may go
    // without moving a byte.
    std::chrono::milliseconds reply{std::chrono::seconds(300)};
    // Active mode: the server's answer to PORT/EPRT, and its connection to us.
    std::chrono::milliseconds activeWait{std::chrono::seconds(10)};
    // The answer to QUIT, a courtesy; whole seconds, at least one.
    std::chrono::seconds quit{2};
    std::size_t replyCap = FtpReplyReader::defaultCap;
    std::size_t listingCap = 16 * 1024 * 1024;
};

struct StoreOutcome {
    bool stored = false;  // the server confirmed the whole transfer
    bool started = false; // the server accepted the STOR, so a file may exist under the name
    bool stopped = false; // the program asked to stop during the transfer
    std::uint64_t sent = 0;
    std::string error; // why not stored
};

enum class ListMode { Active, Passive };

class CurlTransfer;
class SftpSession;

// One session with a file server through libcurl: one control connection, reused by every
// operation, in the folder that enterFolder chose. Names are relative to that folder.
//
// A stop request ends whatever is under way within one block or one poll slice; a reply not
// given within its bound, a reply over its cap or a stop abandon the session: every later
// operation fails at once without a word to the server. Other failures (a refused command, a
// connection the server closed) leave it usable; libcurl logs in again if it must. Failures of
// the server throw FtpError with its answer when it gave one; refusals of single commands are
// returned instead.
class RemoteSession {
public:
    RemoteSession(RemoteEndpoint endpoint, SessionBounds bounds, std::stop_token stop);
    ~RemoteSession();
    RemoteSession(const RemoteSession&) = delete;
    RemoteSession& operator=(const RemoteSession&) = delete;

    // Connects and logs in.
    void open();
    // Makes `folder` (ending in "/"; absolute when it begins with "/", else relative to the login
    // folder) the folder of every later operation and enters it, one level at a time; with
    // createMissing, a level that does not exist is made first.
    void enterFolder(const std::string& folder, bool createMissing);
    // The server's current folder (PWD); empty when it names none.
    std::string currentFolder();
    // Nothing when the file is gone; else the server's answer.
    std::optional<std::string> remove(const std::string& name);
    // The file's size as the server reports it, or what it said instead (see SizeAnswer). Every
    // transport tells a file that is not there (Missing) from one whose size it gives (Known);
    // only a server that has no way to tell sizes answers NotSupported.
    SizeAnswer remoteSize(const std::string& name);
    // Renames within the folder; nothing when done, else which step the server refused and its
    // answer. The contract every transport keeps: when `to` exists, either it is replaced by
    // `from` in one step (the server's own rename over it) or the rename is refused and both
    // files stay as they were; never `to` removed and `from` not renamed. The upload relies on it
    // to keep the old copy until the new one has its name (it deletes the old one itself, just
    // before renaming again, only after such a refusal).
    std::optional<std::string> rename(const std::string& from, const std::string& to);
    // Sends a local file in binary, read in blocks of `blockSize` bytes, replacing `name`, and
    // reports the bytes the server has taken as Step::Send of the file's size. Never throws: the
    // outcome says what happened.
    StoreOutcome store(const std::filesystem::path& local, const std::string& name,
                       std::size_t blockSize = 256 * 1024,
                       model::ProgressSink& progress = model::noProgress());
    // The raw text of LIST for the folder. In active mode a refusal throws ActiveModeRefused and
    // silence past bounds.activeWait ActiveModeSilent (the session is then abandoned). SFTP has
    // one mode and lists in the `ls -l` form.
    std::string list(ListMode mode);
    // Ends the session: QUIT, awaited at most bounds.quit, when the connection is still good.
    void quit();

    bool usable() const;

private:
    std::unique_ptr<CurlTransfer> impl_; // FTP and FTPS
    std::unique_ptr<SftpSession> sftp_;  // SFTP
};

} // namespace vardelo::offsite
