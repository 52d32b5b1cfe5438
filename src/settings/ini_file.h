#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vardelo::settings {

// A value as readInteger takes it: an optionally signed decimal integer in int range, nothing
// before or after it.
std::optional<int> parseDecimal(std::string_view text);

// An INI settings file held as its lines, so that whatever the program does
// not know (other sections and keys, comments, blank lines) is written back
// as it was. Section and key names are matched without regard to ASCII case.
//
// Constructing reads the file; a missing file reads as empty and is not
// created, and anything but a regular file of at most 1 MiB (a FIFO, a
// device, a folder) is refused without waiting on it. Every write rewrites the whole file at once
// (see replaceFile), in the file's own line-end style (LF for a new file). Read and write failures
// throw SettingsError.
class IniFile {
public:
    explicit IniFile(std::filesystem::path file);

    const std::filesystem::path& path() const { return path_; }

    // One text per key or section line whose name is written with blanks
    // around it ("GBAK = /opt/fb", "[ FTP ]"), naming the file, the line and
    // the name (never the value, which may be a password). Such a line is
    // still read; the blanks after "=" stay part of the value.
    std::vector<std::string> layoutWarnings() const;

    // A missing key (or section) gives def; a key with nothing after "=" gives
    // the empty text. A value enclosed in a pair of the same quote character
    // comes back without the pair.
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& def) const;
    // True when the value starts with "1", false for any other non-empty value.
    bool readBool(std::string_view section, std::string_view key, bool def) const;
    // A value that is not a decimal integer in int range gives def.
    int readInteger(std::string_view section, std::string_view key, int def) const;

    // Replaces the key's value, or appends the key at the end of its section,
    // or appends the section at the end of the file; then rewrites the file.
    // A value or name that would break the line structure throws
    // SettingsError and changes nothing.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void writeInteger(std::string_view section, std::string_view key, int value);

    // The same change in memory only, so that several keys reach the file in one save: the
    // file then holds all of them or, when the save fails, none.
    void set(std::string_view section, std::string_view key, std::string_view value);
    // Rewrites the whole file at once.
    void save() const;

private:
    std::optional<std::string> find(std::string_view section, std::string_view key) const;

    std::filesystem::path path_;
    std::vector<std::string> lines_;
    std::string lineEnd_ = "\n";
    bool byteOrderMark_ = false;
    bool endsWithLineEnd_ = true;
};

} // namespace vardelo::settings
