#pragma once

#include "platform/clock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vardelo::core {
class StageFactory;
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
    // The runs' stages; null: the real ones.
    core::StageFactory* stages = nullptr;
    // How long a failure's balloon stays before an ordinary one may replace it; empty: 10 s
    // with a tray, none on the offscreen platform (whose balloons are lines on standard error).
    std::optional<std::chrono::milliseconds> balloonHold;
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
