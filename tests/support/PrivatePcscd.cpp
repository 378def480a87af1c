#include "tests/support/PrivatePcscd.h"

#include "tests/support/ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(10);

bool PortFree(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// Blocks of kBlockPorts ports from kFirstBlockPort up, well clear of the
// machine's vpcd ports (35963, 35964).
constexpr int kFirstBlockPort = 37000;
constexpr int kBlockPorts = 16;
constexpr int kBlocks = 1500;
constexpr int kMaxReaders = kBlockPorts / 2;

// Reserves the first free block of ports: its lock file, taken without
// waiting and held through the returned descriptor, keeps every other test
// process off it; the bind test keeps off ports something else holds (a
// listener, a connection, one still in TIME_WAIT). So there are only as
// many lock files as test processes ever ran at once. The first port, or 0
// when no block is free.
int ReservePorts(int count, int* lockFd)
{
    for (int block = 0; block < kBlocks; ++block) {
        const int port = kFirstBlockPort + block * kBlockPorts;
        const std::string lockPath = "/tmp/kovalen-vpcd-ports-" + std::to_string(port) + ".lock";
        const int fd = open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        bool free = true;
        for (int p = port; free && p < port + count; ++p)
            free = PortFree(p);
        if (free) {
            *lockFd = fd;
            return port;
        }
        close(fd);
    }
    return 0;
}

// True once a client can connect to the socket.
bool Accepting(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

std::string CPrivatePcscd::SlotReaderName(int slot)
{
    const int reader = slot / 2;
    char name[48];
    if (reader == 0)
        std::snprintf(name, sizeof name, "Virtual PCD 00 %02d", slot % 2);
    else
        std::snprintf(name, sizeof name, "Virtual PCD %d 00 %02d", reader, slot % 2);
    return name;
}

CPrivatePcscd::CPrivatePcscd(int readers) : m_readers(readers < 1 ? 1 : readers > kMaxReaders ? kMaxReaders : readers)
{
    char dir[] = "/tmp/kovalen-pcscd-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return;
    m_dir = dir;
    std::filesystem::create_directory(m_dir + "/run");
    std::filesystem::create_directory(m_dir + "/reader.conf.d");
    chmod((m_dir + "/run").c_str(), 0755);
    m_socket = m_dir + "/run/pcscd.comm";
    m_port = ReservePorts(Slots(), &m_portLock);
    // One file, so pcscd adds the readers in this order and names the
    // first "Virtual PCD 00 00/01" as the machine's vpcd slots are named.
    // The driver keeps its slots' state in statics indexed by the slot
    // alone, so each further reader gets a copy of its own (pcscd loads a
    // driver once per path).
    std::ofstream conf(m_dir + "/reader.conf.d/vpcd");
    for (int reader = 0; reader < m_readers; ++reader) {
        std::string driver = kVpcdDriver;
        if (reader > 0) {
            driver = m_dir + "/libifdvpcd-" + std::to_string(reader) + ".so";
            std::error_code failed;
            std::filesystem::copy_file(kVpcdDriver, driver, failed);
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", m_port + 2 * reader);
        conf << "FRIENDLYNAME \"Virtual PCD";
        if (reader > 0)
            conf << ' ' << reader;
        conf << "\"\n"
             << "DEVICENAME   /dev/null:" << hex << "\n"
             << "LIBPATH      " << driver << "\n"
             << "CHANNELID    " << hex << "\n\n";
    }
}

CPrivatePcscd::~CPrivatePcscd()
{
    Stop();
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
    if (m_portLock >= 0)
        close(m_portLock);
}

bool CPrivatePcscd::Start()
{
    if (m_dir.empty() || m_port == 0) {
        std::fprintf(stderr, "CPrivatePcscd: no scratch folder or no free ports\n");
        return false;
    }
    // The service must not outlive a test that crashes. unshare execs the
    // shell, the shell execs pcscd: one process all along.
    ChildSetup setup;
    setup.deathSignal = SIGTERM;
    m_process = std::make_unique<CChild>(
        kUnshare,
        std::vector<std::string>{"--mount", "--propagation", "private", "sh", "-c",
                                 "mount --bind \"$0/run\" /run/pcscd && exec pcscd --foreground --config "
                                 "\"$0/reader.conf.d\"",
                                 m_dir},
        setup);
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!m_process->Running()) {
            std::fprintf(stderr, "CPrivatePcscd: pcscd in its own mount namespace ended at once "
                                 "(unshare -m needs root or CAP_SYS_ADMIN; /run/pcscd must exist)\n%s",
                         m_process->Errors().c_str());
            m_process.reset();
            return false;
        }
        if (Accepting(m_socket))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "CPrivatePcscd: no socket at %s in time\n", m_socket.c_str());
    Stop();
    return false;
}

void CPrivatePcscd::Stop()
{
    if (!m_process)
        return;
    m_process->Signal(SIGTERM);
    m_process->Finish(kStopTimeout);
    m_process.reset();
    // pcscd removes its socket on a clean exit; a killed one leaves it.
    std::filesystem::remove(m_socket);
}
