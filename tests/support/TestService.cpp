/*
 * Keeps at most one private pcscd for the process; the slot queries answer from it while it runs
 * and otherwise from the machine's fixed values.
 */
#include "tests/support/TestService.h"

#include "tests/support/PrivatePcscd.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kMachinePort = 35963;   // the machine's vpcd slot 0; slot 1 one up

std::unique_ptr<CPrivatePcscd>& Service()
{
    static std::unique_ptr<CPrivatePcscd> service;
    return service;
}

} // namespace

bool StartPrivateTestService(int readers)
{
    // Held locally until Start succeeds, so a failed start leaves Service() as it was.
    auto service = std::make_unique<CPrivatePcscd>(readers);
    if (!service->Start()) {
        std::fprintf(stderr, "test service: no pcscd of this test's own; using the machine's, "
                             "under the reader lock\n");
        return false;
    }
    // The final 1 replaces any value inherited from the environment.
    setenv("PCSCLITE_CSOCK_NAME", service->SocketPath().c_str(), 1);
    Service() = std::move(service);
    return true;
}

void StopPrivateTestService()
{
    if (!Service())
        return;
    Service().reset();
    unsetenv("PCSCLITE_CSOCK_NAME");
}

bool PrivateTestService()
{
    return Service() != nullptr;
}

int TestServiceSlots()
{
    return Service() ? Service()->Slots() : 2;
}

int TestServiceSlotPort(int slot)
{
    // Ports are consecutive: on the machine's pcscd slot 1 is 35963 + 1 = 35964.
    return Service() ? Service()->Port() + slot : kMachinePort + slot;
}

std::string TestServiceSlotReaderName(int slot)
{
    return CPrivatePcscd::SlotReaderName(slot);
}
