// An open file descriptor owned by one scope: closed on every way out.
#pragma once

namespace platform {

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int openFd) : fd(openFd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
};

} // namespace platform
