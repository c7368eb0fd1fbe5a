// A child process that takes a named mutex and holds it until it is killed, for tests of
// waiting on a lock another process holds.
#pragma once
#include "NamedMutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace hvktest {

// Returns once the child holds the mutex (a failed check is recorded when it could not).
inline pid_t SpawnMutexHolder(const std::string& name)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        hvk::platform::NamedMutex m(name);
        const char ok = m.Lock(1000) == 0 ? 'y' : 'n';
        (void)!write(fds[1], &ok, 1);
        for (;;)
            pause();
    }
    close(fds[1]);
    char c = 0;
    EXPECT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    EXPECT_EQ(c, 'y');
    return pid;
}

} // namespace hvktest
