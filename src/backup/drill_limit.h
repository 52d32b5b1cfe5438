#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace vardelo::backup {

// A drill's stop: the program's (quitting) or the drill's own time running out, whichever comes
// first. The timer thread ends with the object.
class DrillLimit {
public:
    DrillLimit(std::stop_token outer, std::chrono::steady_clock::duration limit)
        : forward_(outer, [this] { source_.request_stop(); }),
          timer_([this, limit](std::stop_token done) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              if (!wake.wait_for(lock, done, limit, [] { return false; }) &&
                  !done.stop_requested()) {
                  expired_ = true;
                  source_.request_stop();
              }
          }) {}

    std::stop_token token() const { return source_.get_token(); }
    bool expired() const { return expired_; }

private:
    std::stop_source source_;
    std::atomic<bool> expired_{false};
    std::stop_callback<std::function<void()>> forward_;
    std::jthread timer_; // last: stopped and joined first
};

} // namespace vardelo::backup
