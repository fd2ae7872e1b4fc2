// Reads and writes at a byte position of an open device node or image file: the one place where the
// disk-access interface and every sector source meet the system. A read goes through the fault hook, maps
// a failure through the device-gone mapping, and zero-fills what lies behind the end of the medium; a write
// goes through the write-fault hook and is completed or fails.
#pragma once

#include <cstdint>

namespace platform {

// Reads `length` bytes at `offset` into `buffer`. 0, or the (mapped) error number; EINVAL when the range
// does not fit a file position.
int ReadAt(int fd, uint64_t offset, unsigned char* buffer, uint64_t length);

// Writes all `length` bytes at `offset`. 0, or the error number (EIO when a write stores nothing, the
// injected code for a faulted one).
int WriteAt(int fd, uint64_t offset, const unsigned char* buffer, uint64_t length);

// Waits until the data written through `fd` is on the medium (fdatasync). 0, or the error number: a failed
// sync is a failed write, the data may never reach the medium.
int SyncWrites(int fd);

// Byte position of `sector` at `bytesPerSector`; false when it does not fit a file position.
bool SectorOffset(uint64_t sector, uint64_t bytesPerSector, uint64_t& offset);

} // namespace platform
