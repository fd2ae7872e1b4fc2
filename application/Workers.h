// Worker threads for the jobs that call the core (scans, save runs, the wipe). A worker may block in the
// core for a long time and cannot be interrupted there, so workers are detached and counted instead of
// joined: the process can end while one runs, without destroying a running thread.
#pragma once

#include <functional>

namespace ql {

class Workers {
public:
    // Runs job on a new detached thread.
    static void start(std::function<void()> job);
    // Workers that have not returned yet.
    static int alive();
};

} // namespace ql
