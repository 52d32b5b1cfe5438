#pragma once

#include "backup/packing_progress.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vardelo::testing {

// A packer's figures as they arrive on its thread, for a test to wait on.
class ProgressWatch {
public:
    backup::PackingProgressCallback callback() {
        return [this](const backup::PackingProgress& progress) {
            std::lock_guard lock(mutex_);
            last_ = progress;
            changed_.notify_all();
        };
    }
    // False when the packer has not read that much within a minute.
    bool waitForRead(std::uint64_t bytes) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1),
                                 [&] { return last_.bytesRead >= bytes; });
    }
    backup::PackingProgress last() {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    backup::PackingProgress last_;
};

} // namespace vardelo::testing
