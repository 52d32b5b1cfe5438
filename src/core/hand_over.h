#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vardelo::core {

// Runs a run's report on the main thread while the run waits for it, and re-raises there an
// error the report threw. Unlike a plain blocking call it can be closed: once the program
// quits, a report that has not begun is dropped and its run goes on at once, so a run never
// waits on a main thread that is itself waiting for the runs to end. A report already running
// is waited for, so nothing the run lent it goes away under it. An error the report throws
// reaches the run as a std::runtime_error with the same message.
class HandOver {
public:
    // Queues work on the main thread's event loop and returns at once.
    using Post = std::function<void(std::function<void()>)>;

    // Must be made on the main thread: calls from it run the work directly.
    explicit HandOver(Post post);
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    void operator()(const std::function<void()>& work);

    // From now on reports are dropped; wakes every run waiting for one that has not begun.
    void close();
    bool closed() const;

private:
    struct Pending;
    // Shared with queued tasks, which may run after this object is gone.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };

    Post post_;
    std::thread::id mainThread_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace vardelo::core
