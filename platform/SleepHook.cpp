// Whole-second waits, recordable by tests.
#include "SleepHook.h"

#include "Environment.h"

#include <cstdio>
#include <unistd.h>

namespace platform {

void SleepSeconds(unsigned seconds) {
    if (const char* log = TestSeam("QUENLO_SLEEP_LOG")) {
        // The mode "e" opens the log close-on-exec; if the file cannot be opened, its line is lost
        // and the wait is skipped regardless.
        if (FILE* f = std::fopen(log, "ae")) {
            std::fprintf(f, "sleep %u\n", seconds);
            std::fclose(f);
        }
        return;
    }
    ::sleep(seconds);
}

} // namespace platform
