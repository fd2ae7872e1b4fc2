// The watchdog thread.
#include "Watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

// Watches calls from a second thread. Run arms the watch, makes the call on the caller's own
// thread and disarms it; Watch sleeps on changed_ until there is a call, then until its deadline,
// then through the grace period. The two threads share their state under lock_, and the destructor
// sets quit_ and joins.
Watchdog::Watchdog(std::chrono::seconds limit, std::chrono::seconds grace)
    : limit_(limit), grace_(grace), thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock, so the watcher cannot miss the change between testing its condition
        // and going to sleep.
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool Watchdog::Run(const std::string& what, const std::function<void()>& call, std::function<void()> stop) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++generation_;
        armed_ = true;
        overran_ = false;
        what_ = what;
        stop_ = std::move(stop);
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }
    changed_.notify_all();
    call();
    std::lock_guard<std::mutex> hold(lock_);
    armed_ = false;
    changed_.notify_all();
    return !overran_;
}

void Watchdog::Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return quit_ || armed_; });
        if (quit_) return;
        const uint64_t watched = generation_;
        // If a new Run arms the watch before this thread wakes, armed_ is true again; the changed
        // generation_ is what shows that the old call has ended.
        const auto sameCall = [&] { return quit_ || !armed_ || generation_ != watched; };
        // True means the call ended or the watchdog is quitting; false means the deadline passed
        // with the call still running.
        if (changed_.wait_until(hold, deadline_, sameCall)) continue;

        overran_ = true;
        std::fprintf(stderr, "watchdog: %s still running after %llds, asking it to stop\n", what_.c_str(),
                     static_cast<long long>(limit_.count()));
        if (stop_) {
            // The lock is released while stop runs, so Run can disarm meanwhile. The copy stays
            // valid even if a following Run replaces stop_.
            const std::function<void()> stop = stop_;
            hold.unlock();
            stop();
            hold.lock();
        }
        if (changed_.wait_for(hold, grace_, sameCall)) continue;
        std::fprintf(stderr, "watchdog: %s did not return; ending the process\n", what_.c_str());
        std::fflush(stderr);
        std::abort();
    }
}

::testing::AssertionResult EndsInTime(const std::string& what, const std::function<void()>& call,
                                      std::function<void()> stop, std::chrono::seconds limit) {
    Watchdog dog(limit, std::chrono::seconds(10));
    if (dog.Run(what, call, std::move(stop))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " ran past " << limit.count() << " s and was stopped";
}

} // namespace testsupport
