// The time-left estimate.
#include "TimeLeft.h"

#include <QTimer>

namespace ql {

namespace {

// Estimates the time left from how far a position has come, and supplies the repeating timer that
// can drive the estimate. timeLeftTick keeps no state: the tick count belongs to the caller, who
// passes it by reference and says whether the position moved. SecondTimer runs the stored callback
// at each timeout until it is stopped, and a further start replaces the callback.
class SecondTimer : public TickSource {
public:
    SecondTimer() {
        timer_.setInterval(1000);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (tick_) tick_();
        });
    }
    void start(std::function<void()> tick) override {
        tick_ = std::move(tick);
        timer_.start();
    }
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> tick_;
};

} // namespace

TimeLeftTick timeLeftTick(uint64_t end, uint64_t position, bool changed, uint64_t& ticks) {
    TimeLeftTick tick;
    // Leaves the count untouched, and also keeps a zero position away from the division below.
    if (position == 0 || !changed) return tick;
    ++ticks;
    const uint64_t left = end > position ? end - position : 0;
    // With end 1000, position 250 and the third counted tick this is 750 x 3 / 250 = 9, shown as
    // "00:00:09". The product is formed in 128 bits because left x ticks can exceed 64.
    const unsigned __int128 remaining = static_cast<unsigned __int128>(left) * ticks / position;
    tick.counted = true;
    tick.text = formatTimeLeft(remaining > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(remaining));
    tick.stop = left == 0;
    return tick;
}

QString formatTimeLeft(uint64_t seconds) {
    return QString::asprintf("%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                             static_cast<unsigned long long>(seconds / 60 % 60),
                             static_cast<unsigned long long>(seconds % 60));
}

std::unique_ptr<TickSource> makeSecondTimer() {
    return std::make_unique<SecondTimer>();
}

} // namespace ql
