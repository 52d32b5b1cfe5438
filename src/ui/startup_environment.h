#pragma once

#include "platform/clock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vardelo::backup {
class TMyThread;
}

namespace vardelo::ui {

class UserPrompts;

// What the main window takes from the process at start. The program passes
// the real values; tests point them at a temporary folder and a fixed clock.
struct StartupEnvironment {
    std::filesystem::path exePath;          // full path of the running executable
    std::vector<std::string> arguments;     // the command line, [0] the program
    const platform::Clock* clock = nullptr; // the system clock when null
    UserPrompts* prompts = nullptr;         // defaultPrompts() when null
    std::filesystem::path keyFile;          // the per-user default when empty
    // The fixed pauses of a run; empty: really sleep.
    std::function<void(std::chrono::milliseconds)> wait;
    // Binds a run's host test, dump stage and upload; empty: the real ones.
    std::function<void(backup::TMyThread&)> bindStages;
    // Whether the desktop shows tray icons; empty: ask it. Without a tray the
    // window shows at start and minimises as any window does.
    std::optional<bool> systemTray;
};

// A start that failed in its guarded part; what() is "Erro: " + the cause.
class StartupFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vardelo::ui
