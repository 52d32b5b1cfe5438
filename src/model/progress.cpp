/*
 * Keeps one stateless sink for the whole program, handed out by reference to callers without a
 * listener.
 */
#include "model/progress.h"

namespace vardelo::model {

namespace {
class NoProgress final : public ProgressSink {
public:
    void report(const Progress&) noexcept override {}
};
} // namespace

ProgressSink& noProgress() {
    static NoProgress sink;
    return sink;
}

} // namespace vardelo::model
