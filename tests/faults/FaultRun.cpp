#include "tests/faults/FaultRun.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kSlotPorts[] = {35963, 35964};

} // namespace

void ForEachOnBothSlots(std::size_t count, const std::function<void(std::size_t, int)>& run)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> slots;
    for (const int port : kSlotPorts) {
        slots.emplace_back([&, port] {
            for (std::size_t i = next++; i < count; i = next++)
                run(i, port);
        });
    }
    for (std::thread& slot : slots)
        slot.join();
}
