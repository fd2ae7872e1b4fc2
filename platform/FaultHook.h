// Fault injection for sector reads and device writes. QUENLO_FAULT_READ="CODE@K" makes the K-th read of
// this bundle (counted from 1 since the value changed or a read saw the variable unset) fail with CODE;
// "CODE@K+" fails the K-th and every later read. QUENLO_FAULT_WRITE does the same for writes, with a count
// of its own. Used by tests for bad sectors and for media that go away.
#pragma once

namespace platform {

// Counts one sector read; returns the error code to answer instead of reading, or 0.
int InjectedReadFault();

// Counts one write to a device; returns the error code to answer instead of writing, or 0.
int InjectedWriteFault();

} // namespace platform
