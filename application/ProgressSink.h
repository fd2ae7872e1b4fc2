// The progress bar's range and value as the core's messages move them: 64-bit atomics written on the
// thread that calls the callback, and one refresh of the bar on the GUI thread, posted only when none is
// pending, so a million step messages queue at most one event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace ql {

class ProgressSink {
public:
    // What a QProgressBar shows: range and value scaled into int, exact when the range fits.
    struct Bar {
        int maximum = 0;
        int value = 0;
        bool operator==(const Bar&) const = default;
    };

    // postRefresh is called (on the changing thread) when a refresh must be posted; the owner runs
    // takeRefresh() on the GUI thread in answer.
    explicit ProgressSink(std::function<void()> postRefresh);

    void setRange(uint64_t range); // value back to 0
    void setValue(uint64_t value);
    uint64_t addValue(uint64_t steps); // answers the new value
    void fill();                       // value = range

    uint64_t range() const { return range_.load(); }
    uint64_t value() const { return value_.load(); }

    // GUI thread: clears the pending mark and answers what the bar shows now.
    Bar takeRefresh();

    // Refreshes posted and not yet taken, and the most there ever were at once.
    int queued() const { return queued_.load(); }
    int mostQueued() const { return mostQueued_.load(); }
    void resetCounters();

    static Bar scaled(uint64_t range, uint64_t value);

private:
    void changed();

    std::function<void()> postRefresh_;
    std::atomic<uint64_t> range_{0};
    std::atomic<uint64_t> value_{0};
    std::atomic<bool> pending_{false};
    std::atomic<int> queued_{0};
    std::atomic<int> mostQueued_{0};
};

} // namespace ql
