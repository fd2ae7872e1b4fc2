// Detached, counted worker threads.
#include "Workers.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>

namespace ql {

namespace {
std::atomic<int> g_alive{0};
}

void Workers::start(std::function<void()> job) {
    // Counted before the thread exists, so alive() already includes a worker that has been created
    // but has not run yet.
    g_alive.fetch_add(1);
    try {
        std::thread([job = std::move(job)] {
            try {
                job();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Workers: a job ended with an exception: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "Workers: a job ended with an exception\n");
            }
            g_alive.fetch_sub(1);
        }).detach();
    } catch (...) {
        // No thread came into being, so nothing else would take back the count added above; the
        // caller still gets the exception.
        g_alive.fetch_sub(1);
        throw;
    }
}

int Workers::alive() {
    return g_alive.load();
}

} // namespace ql
