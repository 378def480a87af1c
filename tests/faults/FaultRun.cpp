/*
 * Hands case indexes to one worker thread per vpcd slot through a shared atomic counter.
 */
#include "tests/faults/FaultRun.h"

#include "tests/support/TestService.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kFirstSlotPort = 35963;

} // namespace

void ForEachOnEverySlot(std::size_t count, const std::function<void(std::size_t, int)>& run)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> slots;
    for (int slot = 0; slot < TestServiceSlots(); ++slot) {
        slots.emplace_back([&, slot] {
            // Each index goes to exactly one thread, and a thread stops at its first draw at or
            // past count, so a count of zero runs nothing.
            for (std::size_t i = next++; i < count; i = next++)
                run(i, kFirstSlotPort + slot);
        });
    }
    for (std::thread& slot : slots)
        slot.join();
}
