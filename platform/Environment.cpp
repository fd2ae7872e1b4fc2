// Test seams read from the environment.
#include "Environment.h"

#include <cstdlib>
#include <sys/auxv.h>

namespace platform {

const char* TestSeam(const char* name) {
    if (getauxval(AT_SECURE) != 0) return nullptr;
    const char* value = std::getenv(name);
    return (value && *value) ? value : nullptr;
}

} // namespace platform
