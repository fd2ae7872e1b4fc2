// When a test may skip.
//
// A test that needs a tool tools/setup.sh installs, or a file of the shared samples folder, says so with
//     QUENLO_SKIP_FOR_MISSING() << "reason";
// outside CI it skips with that reason; under CI=true, where tools/setup.sh has run and the samples are in
// place, the same line fails the test, so a skip never hides a missing tool or sample.
//
// What no CI machine offers is the list MachineLack below, the one list of allowed skips. A test that needs
// one of these says so with
//     QUENLO_SKIP_FOR_MACHINE(MachineLack::kBlockDevice) << "detail";
// it skips with the listed reason, and the run passes, under CI=true too.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

enum class MachineLack {
    kBlockDevice,    // a block device node the test may open (mknod refused, none under /dev)
    kSparse8GiBFile, // a sparse file of 8 GiB in the temporary folder
    kSparse2TiBFile, // a sparse file of 2 TiB in the temporary folder
    kProcSelfIo,     // /proc/self/io, the process's read counters
};

// The reason a skip for `lack` names.
const char* MachineLackReason(MachineLack lack);

// True when the variable CI is "true".
bool UnderCi();

// How a skip for a missing tool or sample ends the test: a skip, or under CI=true a fatal failure.
::testing::TestPartResult::Type MissingSkipResult();
const char* MissingSkipPrefix();

} // namespace testsupport

#define QUENLO_SKIP_FOR_MISSING()                                                                            \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::testsupport::MissingSkipPrefix(),                         \
                             ::testsupport::MissingSkipResult())

#define QUENLO_SKIP_FOR_MACHINE(lack) GTEST_SKIP() << ::testsupport::MachineLackReason(lack) << ": "
