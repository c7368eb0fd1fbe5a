/*
 * Turns termination signals into bytes on a non-blocking pipe: the handler writes the signal
 * number and Drain reads it later, outside signal context. Handler and ordinary code share the two
 * atomic descriptors, so Install stores them before it registers the handler.
 */
#include "EndSignal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace hvk::platform {

namespace {
std::atomic<int> g_readFd {-1};
std::atomic<int> g_writeFd {-1};

void OnSignal(int sig)
{
    const int saved = errno;
    const int fd = g_writeFd.load();
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (fd >= 0)
        (void)!::write(fd, &byte, 1); // a full pipe already holds a request
    // The interrupted code may be about to read errno, so a failed write must not change it.
    errno = saved;
}
} // namespace

bool EndSignal::Install()
{
    if (g_readFd.load() >= 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_readFd.store(fds[0]);
    g_writeFd.store(fds[1]);
    struct sigaction sa { };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &sa, nullptr);
    return true;
}

int EndSignal::Fd()
{
    return g_readFd.load();
}

int EndSignal::Drain()
{
    const int fd = g_readFd.load();
    int last = 0;
    unsigned char buf[16];
    for (;;) {
        const ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf) : -1;
        if (n <= 0)
            break;
        // Bytes keep their arrival order: with SIGHUP (1) then SIGTERM (15) pending, 15 is
        // returned.
        last = buf[n - 1];
    }
    return last;
}

} // namespace hvk::platform
