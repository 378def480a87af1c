// One full passport read cycle (BAC, EF.COM, DG1, DG11, DG2, EF.SOD) through
// pcscd, vpcd and the virtual reader with its 424 kbit/s delay model. Prints
// the wall time of the read worker, the transport time the reader modelled
// (the same model applied to its exchange log), their ratio, and the CPU
// time this process spent. A peer in the same run reads the same files in
// plain, unprotected commands with a bare PC/SC loop, so the transport's
// own overhead on this machine (pcscd, vpcd, scheduling) shows beside ours,
// in wall time and in the CPU time it costs this process.
//
// The chip offers extended lengths; each read size given (default: 0, i.e.
// today's 223-byte chunks, and auto) is measured in the same run, its peer
// reading in chunks of the same size.
//
// Usage: read_cycle_bench [CYCLES [SIZE...]]   (default 10 0 auto; run from the build tree)
#include "mrtd/ReadSize.h"
#include "reader/MemoryView.h"
#include "session/ReadSession.h"
#include "sim/AirTime.h"
#include "tests/support/ReaderLock.h"

#include <PCSC/winscard.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRateKbps = 424;
constexpr const char* kReaderName = "Virtual PCD 00 00";

// The virtual reader's air-time model (sim/AirTime.h): every byte 10 bit
// periods, 4 bytes of framing per frame, 250 us turnaround per exchange, an
// APDU longer than a 256-byte frame chained with its acknowledgements.
long long ModelledNs(std::size_t commandBytes, std::size_t responseBytes)
{
    return AirTimeNs(commandBytes, responseBytes, kRateKbps);
}

// The chunk a read size gives against this chip (EF.ATR/INFO: responses up
// to 65536) through pcsc-lite, as the read's own policy works it out.
unsigned ChunkOf(const std::string& size)
{
    ReadSizeSetting setting;
    ParseReadSize(size, &setting);
    CReadSizePolicy policy;
    policy.Configure(setting);
    policy.BeginSession();
    policy.SetLimits(65536, 65536 + 2);
    return policy.Chunk();
}

bool WaitForCard(SCARDCONTEXT context, bool present)
{
    SCARD_READERSTATE state{};
    state.szReader = kReaderName;
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    for (int i = 0; i < 100; ++i) {
        const LONG rc = SCardGetStatusChange(context, 100, &state, 1);
        if (rc == SCARD_S_SUCCESS || rc == SCARD_E_TIMEOUT) {
            if (((state.dwEventState & SCARD_STATE_PRESENT) != 0) == present)
                return true;
            state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return false;
}

pid_t StartReader(const fs::path& exe, const fs::path& data, const fs::path& log)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(exe.c_str(), exe.c_str(), "--card", "passport", "--data", data.c_str(), "--rate",
              std::to_string(kRateKbps).c_str(), "--extended-length", "--exchange-log", log.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Modelled time of the exchanges logged from byte offset `from` on.
long long ModelledSince(const fs::path& log, std::streamoff from, std::streamoff* end, std::size_t* exchanges)
{
    std::ifstream in(log);
    in.seekg(from);
    long long ns = 0;
    std::size_t command = 0;
    *exchanges = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("> ", 0) == 0) {
            command = (line.size() - 2) / 2;
        } else if (line.rfind("< ", 0) == 0) {
            ns += ModelledNs(command, (line.size() - 2) / 2);
            *exchanges += 1;
        }
    }
    in.clear();
    in.seekg(0, std::ios::end);
    *end = in.tellg();
    return ns;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The peer: the same files and chunks without secure messaging, straight
// SCardTransmit calls (a chunk above 223 bytes with an extended Le).
// Returns the wall time in ms.
double PlainReadMs(SCARDCONTEXT context, const fs::path& data, unsigned chunk)
{
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    if (SCardConnect(context, kReaderName, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, &card, &protocol) != SCARD_S_SUCCESS)
        return 0;
    // A power cycle ends the chip's secure messaging of the last read, so
    // the plain commands reach the files.
    SCardReconnect(card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1, SCARD_UNPOWER_CARD, &protocol);
    std::vector<unsigned char> response(65536 + 2);
    auto exchange = [&](std::vector<unsigned char> command) {
        DWORD length = static_cast<DWORD>(response.size());
        SCardTransmit(card, SCARD_PCI_T1, command.data(), command.size(), nullptr, response.data(), &length);
    };
    const auto t0 = std::chrono::steady_clock::now();
    exchange({0x00, 0x84, 0x00, 0x00, 0x08});   // in place of the two BAC commands
    exchange({0x00, 0x84, 0x00, 0x00, 0x08});
    for (unsigned fid : {0x011E, 0x0101, 0x010B, 0x0102, 0x010C, 0x010F, 0x011D}) {
        char name[8];
        std::snprintf(name, sizeof name, "%04X", fid);
        if (!fs::exists(data / name))
            continue;
        const auto size = static_cast<unsigned>(fs::file_size(data / name));
        exchange({0x00, 0xA4, 0x02, 0x0C, 0x02, static_cast<unsigned char>(fid >> 8), static_cast<unsigned char>(fid)});
        exchange({0x00, 0xB0, 0x00, 0x00, 0x04});
        for (unsigned at = 4; at < size; at += chunk) {
            const unsigned count = std::min(chunk, size - at);
            const auto p1 = static_cast<unsigned char>(at >> 8);
            const auto p2 = static_cast<unsigned char>(at);
            if (count <= READ_SIZE_SHORT)
                exchange({0x00, 0xB0, p1, p2, static_cast<unsigned char>(count)});
            else
                exchange({0x00, 0xB0, p1, p2, 0x00, static_cast<unsigned char>(count >> 8),
                          static_cast<unsigned char>(count)});
        }
    }
    const auto t1 = std::chrono::steady_clock::now();
    SCardDisconnect(card, SCARD_EJECT_CARD);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

struct Sample {
    double wallMs, modelledMs, cpuMs;
    std::size_t exchanges;
};

// The median cycle (by wall time) and the median of the cycles' own CPU
// times (not the CPU time of the cycle with the median wall time).
struct Summary {
    Sample median;
    double cpuMedianMs = 0;
    double cpuMeanMs = 0;
};

Summary Summarise(std::vector<Sample> samples)
{
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.wallMs < b.wallMs; });
    std::vector<double> cpu;
    double sum = 0;
    for (const Sample& s : samples) {
        cpu.push_back(s.cpuMs);
        sum += s.cpuMs;
    }
    std::sort(cpu.begin(), cpu.end());
    return {samples[samples.size() / 2], cpu[cpu.size() / 2], sum / static_cast<double>(samples.size())};
}

void Print(const std::string& size, unsigned chunk, std::uintmax_t dg2, int cycles, const Summary& ours,
           const Summary& peer)
{
    const Sample& median = ours.median;
    std::printf("read size %s (%u-byte chunks): read cycle at %d kbit/s, DG2 %ju bytes, %zu exchanges, %d cycles "
                "(median by wall time)\n",
                size.c_str(), chunk, kRateKbps, dg2, median.exchanges, cycles);
    std::printf("  wall time          %8.1f ms\n", median.wallMs);
    std::printf("  modelled transport %8.1f ms\n", median.modelledMs);
    std::printf("  ratio wall/model   %8.3f   (goal <= 1.05)\n", median.wallMs / median.modelledMs);
    std::printf("  our CPU per cycle  %8.2f ms (median of the cycles; mean %.2f; goal <= 10)\n", ours.cpuMedianMs,
                ours.cpuMeanMs);
    std::printf("peer: the same files read in plain commands by a bare PC/SC loop, %zu exchanges\n",
                peer.median.exchanges);
    std::printf("  wall time          %8.1f ms\n", peer.median.wallMs);
    std::printf("  modelled transport %8.1f ms\n", peer.median.modelledMs);
    std::printf("  ratio wall/model   %8.3f\n", peer.median.wallMs / peer.median.modelledMs);
    std::printf("  its CPU per cycle  %8.2f ms (median of the cycles: what the transport alone costs this process)\n",
                peer.cpuMedianMs);
    std::printf("ours/peer ratio of ratios %.3f (what the read adds beyond this machine's transport)\n",
                (median.wallMs / median.modelledMs) / (peer.median.wallMs / peer.median.modelledMs));
}

} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const fs::path exe = build / "sim" / "kovalen-vreader";
    const fs::path data = build / "sim" / "data" / "passport";
    std::string key;
    std::getline(std::ifstream(data / "MRZ.txt"), key);
    key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return c == '\r' || c == '\n'; }), key.end());
    if (!fs::exists(exe) || key.size() != 24) {
        std::fprintf(stderr, "read_cycle_bench: needs %s and the specimen in %s\n", exe.c_str(), data.c_str());
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("kovalen-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "Logs");
    fs::current_path(work);
    const fs::path log = work / "exchange.log";

    // The reader is shared machine-wide; hold the lock the tests hold.
    std::shared_ptr<CReaderLock> lock = CReaderLock::Acquire();
    if (!lock->Held())
        return 2;
    // Quiet: the bench measures the read, not a display.
    CMemoryView view(CMemoryView::Record::Quiet);
    KovalenShared& shared = view.Shared();
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &shared.m_hContext) != SCARD_S_SUCCESS) {
        std::fprintf(stderr, "read_cycle_bench: pcscd is not running\n");
        return 2;
    }
    shared.m_strReader = kReaderName;
    ReadRequest request;
    request.key = key;
    const pid_t reader = StartReader(exe, data, log);
    if (!WaitForCard(shared.m_hContext, true)) {
        std::fprintf(stderr, "read_cycle_bench: no card on %s\n", kReaderName);
        kill(reader, SIGTERM);
        return 2;
    }

    std::vector<std::string> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(argv[i]);
    if (sizes.empty())
        sizes = {"0", "auto"};
    std::vector<std::pair<Summary, Summary>> results;
    std::streamoff offset = 0;
    std::size_t exchanges = 0;
    ModelledSince(log, 0, &offset, &exchanges);
    for (const std::string& size : sizes) {
        const unsigned chunk = ChunkOf(size);
        request.readSize = size;
        std::vector<Sample> samples;
        std::vector<Sample> peers;
        for (int i = 0; i < cycles; ++i) {
            const double peerCpu0 = CpuSeconds();
            const double peerMs = PlainReadMs(shared.m_hContext, data, chunk);
            const double peerCpu1 = CpuSeconds();
            const long long peerModelled = ModelledSince(log, offset, &offset, &exchanges);
            peers.push_back({peerMs, peerModelled / 1e6, (peerCpu1 - peerCpu0) * 1e3, exchanges});

            shared.m_nRunMode = 1;
            const double cpu0 = CpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            ReadThreadProc(view, request);
            const auto t1 = std::chrono::steady_clock::now();
            const double cpu1 = CpuSeconds();
            const long long modelled = ModelledSince(log, offset, &offset, &exchanges);
            samples.push_back({std::chrono::duration<double, std::milli>(t1 - t0).count(), modelled / 1e6,
                               (cpu1 - cpu0) * 1e3, exchanges});
        }
        results.push_back({Summarise(samples), Summarise(peers)});
    }
    kill(reader, SIGTERM);
    waitpid(reader, nullptr, 0);
    WaitForCard(shared.m_hContext, false);
    SCardReleaseContext(shared.m_hContext);
    lock.reset();
    const std::uintmax_t dg2 = fs::file_size(data / "0102");
    fs::current_path(build);
    fs::remove_all(work);

    for (std::size_t i = 0; i < sizes.size(); ++i)
        Print(sizes[i], ChunkOf(sizes[i]), dg2, cycles, results[i].first, results[i].second);
    if (sizes.size() > 1) {
        const Sample& first = results.front().first.median;
        const Sample& last = results.back().first.median;
        std::printf("read size %s against %s: wall time %+.1f %% (goal <= -25 %%), our CPU %+.1f %% (goal <= 0)\n",
                    sizes.back().c_str(), sizes.front().c_str(), (last.wallMs / first.wallMs - 1) * 100,
                    (results.back().first.cpuMedianMs / results.front().first.cpuMedianMs - 1) * 100);
    }
    return 0;
}
