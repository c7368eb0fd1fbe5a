// Linked into every program of a ThreadSanitizer tree only. ThreadSanitizer (clang 14) does not
// intercept pthread_mutex_clocklock, through which libstdc++'s timed mutexes wait for a
// steady-clock deadline: it would miss those locks, and report their unlocks and the data they
// guard. This stand-in takes the lock through pthread_mutex_timedlock, which it does intercept,
// at the same remaining time on the real-time clock.
#define _GNU_SOURCE
#include <pthread.h>
#include <time.h>

int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* at)
{
    if (clock == CLOCK_REALTIME)
        return pthread_mutex_timedlock(mutex, at);
    struct timespec now, real;
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    long long left = (long long)(at->tv_sec - now.tv_sec) * 1000000000LL + (at->tv_nsec - now.tv_nsec);
    if (left < 0)
        left = 0;
    left += real.tv_nsec;
    struct timespec deadline = {real.tv_sec + (time_t)(left / 1000000000LL), (long)(left % 1000000000LL)};
    return pthread_mutex_timedlock(mutex, &deadline);
}
