// The one place where whole-second waits happen. Tests set QUENLO_SLEEP_LOG to a file: each wait is then
// appended there as "sleep N" instead of being slept.
#pragma once

namespace platform {

void SleepSeconds(unsigned seconds);

} // namespace platform
