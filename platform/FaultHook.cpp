// Fault injection for sector reads and device writes: one counter per variable.
#include "FaultHook.h"

#include "Environment.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

namespace {

// The count of one variable's events, restarted when its value changes or an event sees it unset.
class FaultCounter {
public:
    explicit FaultCounter(const char* variable) : variable_(variable) {}

    // One event of `length` bytes at byte `offset` of its medium (a length of 0 for events without one).
    int Next(uint64_t offset, uint64_t length) {
        const char* value = TestSeam(variable_);
        if (!value) {
            // An event without the variable ends the count: the same value set again counts from 1.
            if (armed_.exchange(false)) {
                std::lock_guard<std::mutex> hold(lock_);
                spec_.clear();
            }
            return 0;
        }
        armed_.store(true);
        std::lock_guard<std::mutex> hold(lock_);
        if (spec_ != value) {
            spec_ = value;
            events_ = 0;
        }
        ++events_;
        char* end = nullptr;
        const long code = std::strtol(value, &end, 10);
        if (!end || *end != '@' || code <= 0) return 0;
        if (end[1] == 'b') {
            char* tail = nullptr;
            const unsigned long long byte = std::strtoull(end + 2, &tail, 10);
            if (tail == end + 2 || *tail != '\0') return 0;
            const bool covered = byte >= offset && byte - offset < length;
            return covered ? static_cast<int>(code) : 0;
        }
        char* tail = nullptr;
        const unsigned long k = std::strtoul(end + 1, &tail, 10);
        const bool onwards = tail && *tail == '+';
        if (events_ == k || (onwards && events_ > k)) return static_cast<int>(code);
        return 0;
    }

private:
    const char* variable_;
    std::mutex lock_;  // protects spec_ and events_
    std::string spec_; // the variable's value the count belongs to
    unsigned long events_ = 0;
    std::atomic<bool> armed_{false}; // a value was seen since the variable was last unset
};

FaultCounter g_reads("QUENLO_FAULT_READ");
FaultCounter g_writes("QUENLO_FAULT_WRITE");

} // namespace

int InjectedReadFault(uint64_t offset, uint64_t length) {
    return g_reads.Next(offset, length);
}

int InjectedWriteFault() {
    return g_writes.Next(0, 0);
}

} // namespace platform
