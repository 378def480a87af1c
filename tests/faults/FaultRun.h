// A table of cases spread over the vpcd slots of the test's pcscd, one
// virtual reader per case.
#pragma once

#include <cstddef>
#include <functional>

// Calls run(index, slotPort) for every index below count, on one thread per
// vpcd slot of the process's pcscd (two on the machine's, whose reader lock
// the caller holds; as many as its own pcscd has otherwise). slotPort is
// what CVirtualReader takes: 35963 + the slot.
void ForEachOnEverySlot(std::size_t count, const std::function<void(std::size_t index, int slotPort)>& run);
