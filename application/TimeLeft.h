// The time-left estimate of a scan: a tick each second on the GUI thread, counting only the seconds in
// which the position moved. One tick is a pure function; the tick source is injectable, so tests drive
// the ticks themselves.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace ql {

struct TimeLeftTick {
    bool counted = false; // the position moved: the tick counts and the field shows `text`
    QString text;         // "HH:MM:SS", hours in total (an estimate of 27 hours shows "27:03:05")
    bool stop = false;    // the end of the range is reached: the timer stops after this display
};

// One tick: position and end of the range, whether the position changed since the last tick, and the
// ticks counted so far (raised when this one counts). remaining = (end - position) x ticks / position,
// in 64-bit arithmetic.
TimeLeftTick timeLeftTick(uint64_t end, uint64_t position, bool changed, uint64_t& ticks);

// Seconds as "HH:MM:SS" with the total hours.
QString formatTimeLeft(uint64_t seconds);

// What calls the tick: a repeating 1-second timer on the GUI thread, or a test.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual void start(std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// The real source: a QTimer of 1 s.
std::unique_ptr<TickSource> makeSecondTimer();

} // namespace ql
