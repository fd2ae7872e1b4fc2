// Owned descriptors.
#include "Descriptor.h"

#include <unistd.h>

namespace platform {

Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

} // namespace platform
