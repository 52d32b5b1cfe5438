#pragma once

#include "backup/deflate_input.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace vardelo::backup {

// A file that another process is still writing, read as it grows: a read waits for the bytes
// it asks for until the writer is declared finished (then the rest of the file is the end), never
// taking a short read for the end and never reading past what was written. The file need not
// exist yet. Waits wake at once on finish, abandon or stop, and look at the file again every
// pollInterval meanwhile (cheaper than a wake-up per write of a tool that writes 4 KiB at a time).
class GrowingFile : public DeflateInput {
public:
    // onRead gets the total of bytes read so far after every read of the file, on the reading
    // thread. Throws BackupError when no wake-up descriptor can be had.
    GrowingFile(const std::filesystem::path& file, std::stop_token stop,
                std::function<void(std::uint64_t)> onRead = {},
                std::chrono::milliseconds pollInterval = std::chrono::milliseconds(20));
    ~GrowingFile() override;
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    // Throws BackupError: a stop (kStopReason), abandon, or the file cannot be read.
    std::size_t read(std::uint8_t* out, std::size_t capacity) override;
    const std::string& name() const override { return name_; }

    // From any thread. finish: the writer has ended, what the file holds now is all of it (a
    // file that never appeared is empty). abandon: the writer failed, reads throw.
    void finish();
    void abandon();

    // Once read has returned the end: whether the file now at the path is the one read, as long
    // as was read, and was never found shorter. Only a hint: a file cut short and grown back
    // between two looks at it, or rewritten in place, is not noticed (only its bytes tell).
    bool readWhole() const;

private:
    enum class State { Writing, Finished, Abandoned };

    void openIfThere();
    void wait();
    void wake();

    std::string name_;
    std::stop_token stop_;
    std::function<void(std::uint64_t)> onRead_;
    std::chrono::milliseconds pollInterval_;
    std::optional<platform::UniqueFd> file_; // once the file is there
    platform::UniqueFd wake_;
    std::atomic<State> state_{State::Writing};
    std::uint64_t total_ = 0;
    bool shrank_ = false;
    std::optional<std::stop_callback<std::function<void()>>> stopWake_; // last: uses wake_
};

} // namespace vardelo::backup
