// Fault injection for sector reads, for tests of bad sectors and of media that go away. QUENLO_FAULT_READ
// takes one of three forms:
// - "CODE@K": the K-th read of this bundle (counted from 1 since the value changed or a read saw the
//   variable unset) fails with CODE;
// - "CODE@K+": the K-th and every later read fail;
// - "CODE@bBYTE": every read that covers byte BYTE of its medium fails, however often it is tried, so a
//   test of one unreadable sector or cluster does not depend on how many reads come before it.
#pragma once

#include <cstdint>

namespace platform {

// Counts one read of `length` bytes at byte `offset`; returns the error code to answer instead of reading,
// or 0.
int InjectedReadFault(uint64_t offset, uint64_t length);

} // namespace platform
