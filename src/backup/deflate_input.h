#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vardelo::backup {

// Where a deflate stream's bytes come from: a finished file, or one still being written.
class DeflateInput {
public:
    virtual ~DeflateInput() = default;

    // Copies the next bytes into out: capacity of them, fewer only at the input's end (0: ended).
    // Throws BackupError.
    virtual std::size_t read(std::uint8_t* out, std::size_t capacity) = 0;

    // The file's name, for error messages.
    virtual const std::string& name() const = 0;
};

// A file read from its start to its end as it is now.
class FileInput : public DeflateInput {
public:
    explicit FileInput(const std::filesystem::path& file); // throws BackupError
    ~FileInput() override;
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    std::size_t read(std::uint8_t* out, std::size_t capacity) override;
    const std::string& name() const override { return name_; }

private:
    std::string name_;
    int fd_ = -1;
};

} // namespace vardelo::backup
