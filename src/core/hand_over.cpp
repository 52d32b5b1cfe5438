#include "core/hand_over.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace vardelo::core {

// Shared by the waiting run and the queued task, so whichever outlives the other is safe.
struct HandOver::Pending {
    enum class State { Queued, Running, Done, Dropped };
    State state = State::Queued;
    std::function<void()> work;
    // The error's text, not the error itself: the run raises its own copy, so no exception
    // object is ever shared between the two threads.
    std::optional<std::string> error;
};

HandOver::HandOver(Post post) : post_(std::move(post)), mainThread_(std::this_thread::get_id()) {}

void HandOver::operator()(const std::function<void()>& work) {
    if (std::this_thread::get_id() == mainThread_) {
        if (!closed())
            work();
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->work = work;
    const std::shared_ptr<Shared> kept = shared_;
    Shared& shared = *kept;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.closed)
            return;
    }
    post_([shared = shared_, pending] {
        {
            std::lock_guard lock(shared->mutex);
            if (pending->state != Pending::State::Queued)
                return;
            pending->state = Pending::State::Running;
        }
        try {
            pending->work();
        } catch (const std::exception& e) {
            pending->error = e.what();
        } catch (...) {
            pending->error = "erro desconhecido";
        }
        std::lock_guard lock(shared->mutex);
        pending->state = Pending::State::Done;
        shared->changed.notify_all();
    });
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] {
        return pending->state == Pending::State::Done ||
               (shared.closed && pending->state == Pending::State::Queued);
    });
    if (pending->state == Pending::State::Queued) {
        pending->state = Pending::State::Dropped;
        return;
    }
    if (pending->error)
        throw std::runtime_error(*pending->error);
}

void HandOver::close() {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->changed.notify_all();
}

bool HandOver::closed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->closed;
}

} // namespace vardelo::core
