#include "sim/AirTime.h"

#include <cerrno>

int RateOfSpeedCode(unsigned code)
{
    code &= 0x0F;
    if (code >= 0x0F)
        return 848;
    if (code >= 0x0A)
        return 424;
    if (code >= 0x05)
        return 212;
    return 106;
}

long long AirTimeNs(std::size_t commandBytes, std::size_t responseBytes, int rateKbps)
{
    if (rateKbps <= 0)
        return 0;
    const long long bytes = static_cast<long long>(commandBytes + responseBytes) +
                            2 * kFrameOverheadBytes;
    // bits / (kbit/s) = ms; in ns: bits * 1e6 / kbps
    return bytes * kBitsPerByte * 1000000LL / rateKbps + kTurnaroundNs;
}

timespec Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

void SleepUntil(const timespec& start, long long ns)
{
    if (ns <= 0)
        return;
    timespec deadline = start;
    deadline.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(ns % 1000000000LL);
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
