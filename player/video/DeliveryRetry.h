// What a source does after handing a sample on: playback and decoder sources ride out a
// second after a failed delivery (dropping what comes meanwhile) and give up at the ninth
// failure; the other sources stop at the first.
#pragma once
#include <cstdint>

class DeliveryRetry {
public:
    static constexpr uint32_t kWindowMs = 1000;
    static constexpr int kMaxFailures = 8;

    explicit DeliveryRetry(bool retryMode) : m_retry(retryMode) { }

    // False while a filled sample is to be dropped instead of delivered.
    bool ShouldDeliver(uint32_t nowMs) const;
    // The result of one delivery; false when the stream is to stop.
    bool OnResult(bool ok, uint32_t nowMs);
    int GetFailures() const { return m_failures; }

private:
    bool m_retry;
    bool m_waiting = false;
    uint32_t m_failedAt = 0;
    int m_failures = 0;
};
