// The size in bytes of what an open descriptor reaches: a block device's (BLKGETSIZE64) or a regular
// file's; 0 for anything else or when it cannot be told.
#pragma once

#include <cstdint>

namespace platform {

uint64_t DeviceBytes(int fd);

} // namespace platform
