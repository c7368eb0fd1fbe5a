// The position table of the open recording: points in playing order pairing a time with the
// byte position of the audio data, the audio length and the step between points.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CHvkTabl;
class CMessError;

class CWorkTabl {
public:
    using Lock = std::recursive_mutex;
    struct DescPosBlk {
        uint32_t nTimeMs = 0;
        uint64_t nPos = 0;
        bool operator==(const DescPosBlk&) const = default;
    };

    explicit CWorkTabl(CMessError* err = nullptr);
    CWorkTabl(const CWorkTabl&) = delete;
    CWorkTabl& operator=(const CWorkTabl&) = delete;

    void SetLock(Lock* lock);
    void AddPos(double sec, uint64_t pos);
    void SetLength(uint64_t len);
    void SetStep(uint8_t step);
    // Empties the table, then takes over the source (its points up to the limit when given).
    // The source's locks are not taken: it is a table only the caller uses.
    void CopyFrom(const CWorkTabl* src, const uint64_t* limit);
    void LoadTabl(const CHvkTabl& rec);
    void SaveTabl(CHvkTabl* rec);

    // Floor look-ups: the last point at or before the asked value; 0 and 0 when none.
    void FindByPos(uint64_t* pos, double* sec) const;
    void FindBySec(double* sec, uint64_t* pos) const;
    uint64_t GetLastPos() const;
    double GetLastSec() const;
    std::string GetInfoText() const;

    uint64_t GetLength() const;
    uint8_t GetStep() const;
    size_t GetCount() const;
    std::vector<DescPosBlk> GetPoints() const;

private:
    static uint32_t ToMs(double sec) { return uint32_t(uint64_t(int64_t(sec * 1000.0))); }

    CMessError* m_pErr;
    uint64_t m_nLength = 0;
    uint8_t m_nPosStep = 0;
    std::vector<DescPosBlk> m_entries;
    mutable std::mutex m_csOwn;
    Lock m_csSecond;
    std::atomic<Lock*> m_pBound;
};
