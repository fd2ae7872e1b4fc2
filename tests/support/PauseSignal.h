// The one bounded wait of the tests that pause a scan from its own callback: the scan's thread says it has
// paused, the test's thread waits for that (at most 60 s) before it works beside the scan.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

class PauseSignal {
public:
    void Paused() {
        std::lock_guard<std::mutex> hold(lock_);
        paused_ = true;
        changed_.notify_all();
    }
    bool WaitUntilPaused() {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return paused_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool paused_ = false;
};

} // namespace testsupport
