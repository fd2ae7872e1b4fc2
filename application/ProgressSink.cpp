// The progress sink.
#include "ProgressSink.h"

#include <climits>

namespace ql {

ProgressSink::ProgressSink(std::function<void()> postRefresh) : postRefresh_(std::move(postRefresh)) {}

void ProgressSink::setRange(uint64_t range) {
    range_.store(range);
    value_.store(0);
    changed();
}

void ProgressSink::setValue(uint64_t value) {
    value_.store(value);
    changed();
}

uint64_t ProgressSink::addValue(uint64_t steps) {
    const uint64_t now = value_.fetch_add(steps) + steps;
    changed();
    return now;
}

void ProgressSink::fill() {
    value_.store(range_.load());
    changed();
}

void ProgressSink::changed() {
    if (pending_.exchange(true)) return;
    const int now = queued_.fetch_add(1) + 1;
    int most = mostQueued_.load();
    while (now > most && !mostQueued_.compare_exchange_weak(most, now)) {
    }
    if (postRefresh_) postRefresh_();
}

ProgressSink::Bar ProgressSink::takeRefresh() {
    // The count first, then the mark: a change after the mark is cleared posts a refresh of its own, and
    // the one running now is no longer queued.
    if (pending_.load()) {
        queued_.fetch_sub(1);
        pending_.store(false);
    }
    return scaled(range_.load(), value_.load());
}

void ProgressSink::resetCounters() {
    mostQueued_.store(queued_.load());
}

ProgressSink::Bar ProgressSink::scaled(uint64_t range, uint64_t value) {
    if (value > range) value = range;
    if (range <= uint64_t(INT_MAX)) return {int(range), int(value)};
    const uint64_t divisor = range / uint64_t(INT_MAX) + 1;
    return {int(range / divisor), int(value / divisor)};
}

} // namespace ql
