#pragma once

#include <stdexcept>

namespace vardelo::backup {

// A failure inside the dump stage; its message ends up in the run log after "Erro: ".
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why a long step (packing, checking) gave up: the program is quitting.
inline constexpr const char* kStopReason = "interrompido porque o programa está sendo encerrado";

// Adds the system's reason (errno) to a message.
[[noreturn]] void throwSystemError(const std::string& what, int error);

} // namespace vardelo::backup
