// The skip policy of the tests.
#include "Skips.h"

#include <cstdlib>
#include <cstring>

namespace testsupport {

// Supplies the parts from which the skip macros build their messages, and decides from the
// variable CI whether a missing tool or sample skips or fails the test.
const char* MachineLackReason(MachineLack lack) {
    switch (lack) {
    case MachineLack::kBlockDevice:
        return "no block device to try";
    case MachineLack::kSparse8GiBFile:
        return "no sparse 8 GiB file here";
    case MachineLack::kSparse2TiBFile:
        return "the file system refuses a 2 TiB sparse file";
    case MachineLack::kProcSelfIo:
        return "/proc/self/io is not readable";
    }
    return "unknown";
}

// The match is exact: CI=1 or CI=TRUE counts as outside CI.
bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

::testing::TestPartResult::Type MissingSkipResult() {
    return UnderCi() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

// Follows the same condition as MissingSkipResult, so the wording and the outcome agree.
const char* MissingSkipPrefix() {
    return UnderCi() ? "a CI run has every tool and sample, yet: " : "Skipped";
}

} // namespace testsupport
