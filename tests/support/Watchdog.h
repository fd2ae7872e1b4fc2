// A failure guard for calls that must return: a thread that watches one call at a time and, when it runs
// past its limit, records the overrun and asks the call to stop; if it still has not returned after a
// grace period, the process is ended with a message naming the call (a hung call cannot be unwound).
// It measures nothing: the limit is generous and only tells a hang from a slow run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::chrono::seconds grace);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Runs `call` under watch; `stop` (may be empty) is called from the watchdog's thread on an overrun.
    // True when the call returned within the limit.
    bool Run(const std::string& what, const std::function<void()>& call, std::function<void()> stop = {});

private:
    void Watch();

    const std::chrono::seconds limit_, grace_;
    std::mutex lock_; // protects everything below
    std::condition_variable changed_;
    bool quit_ = false;
    uint64_t generation_ = 0; // counts the calls watched; 0 before the first
    bool armed_ = false;
    bool overran_ = false;
    std::string what_;
    std::function<void()> stop_;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_; // last: starts once everything above is ready
};

// Runs `call` under a watchdog of its own, for the tests of hostile volumes that could loop (directory
// cycles, chain loops): a call that runs past `limit` fails the result, is asked to stop with `stop`, and
// ends the process when it still does not return, instead of running into the test's timeout.
::testing::AssertionResult EndsInTime(const std::string& what, const std::function<void()>& call,
                                      std::function<void()> stop = {},
                                      std::chrono::seconds limit = std::chrono::seconds(60));

} // namespace testsupport
