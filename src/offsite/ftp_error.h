#pragma once

#include <stdexcept>
#include <string>

namespace vardelo::offsite {

// A failure of an FTP step; the message is meant for the FTP log.
class FtpError : public std::runtime_error {
public:
    explicit FtpError(const std::string& message) : std::runtime_error(message) {}
};

// The server would not open an active-mode data connection; passive mode may still work.
class ActiveModeRefused : public FtpError {
public:
    using FtpError::FtpError;
};

} // namespace vardelo::offsite
