#include "core/progress_channel.h"

namespace vardelo::core {

ProgressChannel::ProgressChannel(HandOver::Post post, Receiver receiver) : post_(std::move(post)) {
    shared_->receiver = std::move(receiver);
}

void ProgressChannel::send(Entry entry) noexcept {
    try {
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->closed)
                return;
            // The latest report of a run's stage replaces the one not yet delivered, where it
            // stands: at most one entry per run and stage ever waits, however the stages of
            // one run interleave (a packer that follows the dump reports both at once).
            for (Entry& waiting : shared_->pending)
                if (waiting.id == entry.id && waiting.progress.step == entry.progress.step) {
                    waiting = std::move(entry);
                    return;
                }
            shared_->pending.push_back(std::move(entry));
            if (shared_->queued)
                return;
            shared_->queued = true;
        }
        post_([shared = shared_] { deliver(shared); });
    } catch (...) {
        // A report that cannot be carried is dropped: the next one says more anyway.
    }
}

void ProgressChannel::deliver(const std::shared_ptr<Shared>& shared) {
    std::deque<Entry> entries;
    {
        std::lock_guard lock(shared->mutex);
        shared->queued = false;
        if (shared->closed)
            return;
        entries.swap(shared->pending);
    }
    for (const Entry& entry : entries)
        shared->receiver(entry);
}

void ProgressChannel::close() {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->pending.clear();
}

} // namespace vardelo::core
