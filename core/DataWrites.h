// The core's writes of data into devices and files (the wipe, the secure delete, the test file): every byte
// written or an error, each write counted by the write-fault seam (QUENLO_FAULT_WRITE), and a sync whose
// failure counts as a failed write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace datawrite {

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int openFd) : fd(openFd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
};

// Writes `length` bytes at `offset`, completing short writes: 0, or the error number (EIO for a write
// that made no progress, the injected code for a faulted one).
int WriteAll(int fd, const uint8_t* data, size_t length, uint64_t offset);

// fdatasync: 0, or the error number.
int Sync(int fd);

} // namespace datawrite
