// Fault injection for sector reads.
#include "FaultHook.h"

#include "Environment.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

namespace {
std::mutex g_faultLock; // protects g_spec and g_reads
std::string g_spec;     // the variable's value the counter belongs to
unsigned long g_reads = 0;
std::atomic<bool> g_armed{false}; // a value was seen since the variable was last unset
} // namespace

int InjectedReadFault(uint64_t offset, uint64_t length) {
    const char* value = TestSeam("QUENLO_FAULT_READ");
    if (!value) {
        // A read without the variable ends the count: the same value set again counts from 1.
        if (g_armed.exchange(false)) {
            std::lock_guard<std::mutex> hold(g_faultLock);
            g_spec.clear();
        }
        return 0;
    }
    g_armed.store(true);
    std::lock_guard<std::mutex> hold(g_faultLock);
    if (g_spec != value) {
        g_spec = value;
        g_reads = 0;
    }
    ++g_reads;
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
    if (g_reads == k || (onwards && g_reads > k)) return static_cast<int>(code);
    return 0;
}

} // namespace platform
