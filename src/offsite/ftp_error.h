#pragma once

#include <stdexcept>
#include <string>

namespace vardelo::offsite {

// A failure of an FTP step; the message is meant for the FTP log.
class FtpError : public std::runtime_error {
public:
    explicit FtpError(const std::string& message) : std::runtime_error(message) {}
};

// The server's key or certificate was not taken (no pin for an SFTP server, a pin that does not
// match, a certificate nobody vouches for); presented is its fingerprint as a pin takes it.
class PinRefused : public FtpError {
public:
    PinRefused(const std::string& message, std::string presented)
        : FtpError(message), presented(std::move(presented)) {}
    std::string presented;
};

// The server would not open an active-mode data connection; passive mode may still work.
class ActiveModeRefused : public FtpError {
public:
    using FtpError::FtpError;
};

// The server neither opened the active-mode data connection nor said why in time. A reply may
// still come late on that control connection, out of step with any later command, so the session
// is of no further use; passive mode on a new session may still work.
class ActiveModeSilent : public ActiveModeRefused {
public:
    using ActiveModeRefused::ActiveModeRefused;
};

} // namespace vardelo::offsite
