#pragma once

#include <stdexcept>

namespace vardelo::settings {

// A settings file that cannot be read or written, or a value that cannot be
// stored in one. The message is meant for the user.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vardelo::settings
