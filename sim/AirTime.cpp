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
    // An APDU longer than one frame's information field goes as chained
    // I-blocks, each but the last acknowledged by an R(ACK) of the other
    // side: a frame of framing bytes alone and one more turnaround.
    const auto frames = [](std::size_t bytes) {
        return bytes == 0 ? 1LL : static_cast<long long>((bytes + kFrameInfBytes - 1) / kFrameInfBytes);
    };
    const long long iBlocks = frames(commandBytes) + frames(responseBytes);
    const long long acks = iBlocks - 2;
    const long long bytes = static_cast<long long>(commandBytes + responseBytes) +
                            (iBlocks + acks) * kFrameOverheadBytes;
    // bits / (kbit/s) = ms; in ns: bits * 1e6 / kbps
    return bytes * kBitsPerByte * 1000000LL / rateKbps + (1 + acks) * kTurnaroundNs;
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
