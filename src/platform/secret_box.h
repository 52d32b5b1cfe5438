#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vardelo::platform {

class SecretError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Protects passwords at rest with a per-user key that lives in a file of its
// own, outside the program and outside the files that hold the passwords.
class SecretBox {
public:
    explicit SecretBox(std::filesystem::path keyFile);

    // $XDG_CONFIG_HOME/vardelo-backup/key, else $HOME/.config/vardelo-backup/key;
    // empty when neither holds an absolute path: a box without a key file
    // protects and opens nothing, and its errors say which variable to set.
    static std::filesystem::path defaultKeyFile();

    // The protected form of a password: marker, then base64 of nonce and box.
    // Creates the key file on first use. Throws SecretError.
    std::string protect(std::string_view plain) const;

    struct Opened {
        std::string plain;
        std::string error; // empty when the value could be used
        bool ok() const { return error.empty(); }
    };
    // A value without the marker is the plain password itself. A protected
    // value that cannot be opened gives an empty password and the reason.
    Opened open(std::string_view stored) const;

    static bool isProtected(std::string_view stored);

    const std::filesystem::path& keyFile() const { return keyFile_; }

private:
    std::string readKey(bool createWhenMissing) const;

    std::filesystem::path keyFile_;
};

} // namespace vardelo::platform
