// Test seams read from the environment. They are honoured only in processes that were not started with
// raised privileges (AT_SECURE), so a privileged relaunch never takes them from its caller.
#pragma once

namespace platform {

// The value of a seam variable, or nullptr when it is unset or the process runs with AT_SECURE.
const char* TestSeam(const char* name);

} // namespace platform
