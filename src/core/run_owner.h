#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vardelo::core {

// Owns every run's thread from its start to its end, so a quit can stop the runs and wait for
// them instead of leaving them to act on a program that is going away.
class RunOwner {
public:
    RunOwner() = default;
    RunOwner(const RunOwner&) = delete;
    RunOwner& operator=(const RunOwner&) = delete;
    // Stops and waits for every run still going.
    ~RunOwner();

    // Runs the work on a thread of its own; the stop token is this owner's to set.
    void start(std::function<void(std::stop_token)> run);

    // Asks every run to stop and waits until all have ended.
    void stopAll();

    // Runs whose threads have not ended yet.
    std::size_t active();

private:
    struct Slot {
        std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
        std::jthread thread;
    };
    void joinFinished();

    std::mutex mutex_;
    std::list<Slot> slots_;
};

} // namespace vardelo::core
