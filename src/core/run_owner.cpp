/*
 * Each run gets a slot whose flag its thread raises last, and later calls to start or active join
 * and drop the flagged slots under the mutex.
 */
#include "core/run_owner.h"

namespace vardelo::core {

RunOwner::~RunOwner() {
    stopAll();
}

void RunOwner::start(std::function<void(std::stop_token)> run) {
    std::lock_guard lock(mutex_);
    joinFinished();
    Slot& slot = slots_.emplace_back();
    slot.thread =
        std::jthread([owned = std::move(run), finished = slot.finished](std::stop_token stop) {
            owned(stop);
            finished->store(true);
        });
}

void RunOwner::stopAll() {
    std::list<Slot> stopping;
    {
        std::lock_guard lock(mutex_);
        // Taking the list out lets the joins happen without the mutex, so a run that calls
        // active() while stopping cannot deadlock.
        stopping.swap(slots_);
    }
    // All are asked before any is joined, so they wind down together.
    for (Slot& slot : stopping)
        slot.thread.request_stop();
    for (Slot& slot : stopping)
        slot.thread.join();
}

std::size_t RunOwner::active() {
    std::lock_guard lock(mutex_);
    joinFinished();
    return slots_.size();
}

// A finished run's thread has only its return left, so joining it does not wait.
void RunOwner::joinFinished() {
    slots_.remove_if([](Slot& slot) {
        if (!slot.finished->load())
            return false;
        slot.thread.join();
        return true;
    });
}

} // namespace vardelo::core
