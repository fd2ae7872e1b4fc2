// Fault injection for sector reads and device writes, for tests of bad sectors and of media that go away.
// QUENLO_FAULT_READ takes one of three forms:
// - "CODE@K": the K-th read of this bundle (counted from 1 since the value changed or a read saw the
//   variable unset) fails with CODE;
// - "CODE@K+": the K-th and every later read fail;
// - "CODE@bBYTE": every read that covers byte BYTE of its medium fails, however often it is tried, so a
//   test of one unreadable sector or cluster does not depend on how many reads come before it.
// QUENLO_FAULT_WRITE takes the first two forms for writes, with a count of its own.
#pragma once

#include <cstdint>

namespace platform {

// Counts one read of `length` bytes at byte `offset`; returns the error code to answer instead of reading,
// or 0.
int InjectedReadFault(uint64_t offset, uint64_t length);

// Counts one write to a device; returns the error code to answer instead of writing, or 0.
int InjectedWriteFault();

} // namespace platform
