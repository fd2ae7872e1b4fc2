// A tick source the test drives: tick() runs one tick of the time-left estimate while it is started.
#pragma once

#include "TimeLeft.h"

namespace apptest {

class FakeTicks : public ql::TickSource {
public:
    void start(std::function<void()> tick) override {
        tick_ = std::move(tick);
        active_ = true;
        ++starts;
    }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }

    // One tick; false (and nothing runs) when the source is stopped.
    bool tick() {
        if (!active_ || !tick_) return false;
        tick_();
        return true;
    }

    int starts = 0;

private:
    std::function<void()> tick_;
    bool active_ = false;
};

} // namespace apptest
