// Strong random bytes: getrandom(2), with /dev/urandom when the call is
// missing. A process that cannot get random bytes stops rather than hand
// out predictable keys.
#include "platform/Random.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

bool FillFromUrandom(std::uint8_t* out, std::size_t count)
{
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = read(fd, out + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        // An end of file or an error ends the loop early, and done then falls short of count.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    close(fd);
    return done == count;
}

class CSystemRandom final : public CRandomSource {
public:
    void Fill(std::uint8_t* out, std::size_t count) override
    {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = getrandom(out + done, count - done, 0);
            if (got > 0) {
                // getrandom may deliver fewer bytes than asked for, so the loop continues with the
                // rest.
                done += static_cast<std::size_t>(got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // Only the part still open is filled here; bytes already delivered by getrandom stay.
            if (FillFromUrandom(out + done, count - done))
                return;
            std::fputs("no random source available\n", stderr);
            std::abort();
        }
    }
};

// Not owned: nothing here deletes the source, so whoever installs one must keep it alive while it
// is in use.
std::atomic<CRandomSource*> g_source{nullptr};

} // namespace

CRandomSource& SystemRandom()
{
    // Built on first use, which is thread-safe for a local static, so the order of static
    // initialisation does not matter.
    static CSystemRandom instance;
    return instance;
}

CRandomSource& CurrentRandom()
{
    CRandomSource* source = g_source.load();
    // A null pointer selects the system source, so SetRandomSource(nullptr) brings it back.
    return source ? *source : SystemRandom();
}

void SetRandomSource(CRandomSource* source)
{
    g_source.store(source);
}
