#pragma once

#include "core/hand_over.h"

namespace vardelo::ui {

// Queues work on the application's event loop, the main thread's, for the core's runs to hand
// their reports over. Work still queued when the loop is gone never runs: the core closes its
// hand-over before that, so no run waits for it.
core::HandOver::Post mainThreadPost();

} // namespace vardelo::ui
