#include "tests/support/PrivatePcscd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// Two free neighbouring ports, for the two slots vpcd opens.
int FreePortPair()
{
    for (int port = 36100 + getpid() % 400 * 2; port < 60000; port += 2) {
        if (PortFree(port) && PortFree(port + 1))
            return port;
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

CPrivatePcscd::CPrivatePcscd()
{
    char dir[] = "/tmp/kovalen-pcscd-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return;
    m_dir = dir;
    std::filesystem::create_directory(m_dir + "/run");
    std::filesystem::create_directory(m_dir + "/reader.conf.d");
    chmod((m_dir + "/run").c_str(), 0755);
    m_socket = m_dir + "/run/pcscd.comm";
    m_port = FreePortPair();
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", m_port);
    std::ofstream(m_dir + "/reader.conf.d/vpcd") << "FRIENDLYNAME \"Virtual PCD\"\n"
                                                 << "DEVICENAME   /dev/null:" << hex << "\n"
                                                 << "LIBPATH      " << kVpcdDriver << "\n"
                                                 << "CHANNELID    " << hex << "\n";
}

CPrivatePcscd::~CPrivatePcscd()
{
    Stop();
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
}

bool CPrivatePcscd::Start()
{
    if (m_dir.empty() || m_port == 0) {
        std::fprintf(stderr, "CPrivatePcscd: no scratch folder or no free port pair\n");
        return false;
    }
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // The service must not outlive a test that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        const int log = open((m_dir + "/pcscd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        // unshare execs the shell, the shell execs pcscd: one process all along.
        execlp("unshare", "unshare", "--mount", "--propagation", "private", "sh", "-c",
               "mount --bind \"$0/run\" /run/pcscd && exec pcscd --foreground --config \"$0/reader.conf.d\"",
               m_dir.c_str(), static_cast<char*>(nullptr));
        std::perror("CPrivatePcscd: exec unshare");
        _exit(127);
    }
    if (m_pid < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
            std::fprintf(stderr, "CPrivatePcscd: pcscd in its own mount namespace ended at once "
                                 "(unshare -m needs root or CAP_SYS_ADMIN; /run/pcscd must exist)\n");
            m_pid = -1;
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
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
    // pcscd removes its socket on a clean exit; a killed one leaves it.
    std::filesystem::remove(m_socket);
}
