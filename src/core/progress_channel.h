#pragma once

#include "core/backup_run.h"
#include "core/hand_over.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vardelo::core {

// Carries the runs' progress reports to the main thread without ever making a run wait: a report
// replaces its run's stage's report not yet delivered (or adds the stage's first), so at most one
// entry per run and stage waits, and at most one delivery is queued on the main thread at a time.
// So a main thread that is busy (a modal window, a slow paint) costs the runs nothing and receives,
// once it is free, the latest report of every stage that began meanwhile, in order.
class ProgressChannel {
public:
    struct Entry {
        std::string id;   // the job's number
        std::string nome; // the job's description, or "Backup"
        RunProgress progress;
    };
    using Receiver = std::function<void(const Entry&)>;

    // post queues work on the main thread without waiting; receiver runs there.
    ProgressChannel(HandOver::Post post, Receiver receiver);
    ProgressChannel(const ProgressChannel&) = delete;
    ProgressChannel& operator=(const ProgressChannel&) = delete;

    // From any thread; never waits for the main thread.
    void send(Entry entry) noexcept;
    // From now on nothing more is delivered (the program is quitting).
    void close();

private:
    struct Shared {
        std::mutex mutex;
        std::deque<Entry> pending;
        bool queued = false;
        bool closed = false;
        Receiver receiver;
    };
    static void deliver(const std::shared_ptr<Shared>& shared);

    HandOver::Post post_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace vardelo::core
