#pragma once

#include "platform/clock.h"

#include <mutex>

namespace vardelo::testing {

// A clock that reads whatever the test last set.
class FixedClock final : public platform::Clock {
public:
    explicit FixedClock(platform::LocalTime t = {2024, 3, 5, 14, 7, 9, 2}) : time_(t) {}
    platform::LocalTime now() const override {
        std::lock_guard lock(mutex_);
        return time_;
    }
    void set(platform::LocalTime t) {
        std::lock_guard lock(mutex_);
        time_ = t;
    }

private:
    mutable std::mutex mutex_;
    platform::LocalTime time_;
};

} // namespace vardelo::testing
