#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>

namespace vardelo::ui {

class UserPrompts;

// What the main window takes besides its core. The program leaves every value empty; tests
// answer its questions and say whether there is a tray.
struct MainWindowOptions {
    UserPrompts* prompts = nullptr; // defaultPrompts() when null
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
