/*
 * Tracks delivery failures and the pause after each one; the unsigned time difference stays right
 * when the millisecond counter wraps past zero.
 */
#include "DeliveryRetry.h"

bool DeliveryRetry::ShouldDeliver(uint32_t nowMs) const
{
    return !(m_retry && m_waiting && nowMs - m_failedAt < kWindowMs);
}

bool DeliveryRetry::OnResult(bool ok, uint32_t nowMs)
{
    if (ok) {
        if (m_retry)
            m_failures = 0;
        m_waiting = false;
        return true;
    }
    ++m_failures;
    if (!m_retry || m_failures > kMaxFailures)
        return false;
    m_waiting = true;
    m_failedAt = nowMs;
    return true;
}
