// A table of cases spread over the two vpcd slots, one virtual reader per
// case.
#pragma once

#include <cstddef>
#include <functional>

// Calls run(index, readerPort) for every index below count, on two threads,
// one per vpcd slot (ports 35963 and 35964). The caller holds the reader lock.
void ForEachOnBothSlots(std::size_t count, const std::function<void(std::size_t index, int port)>& run);
