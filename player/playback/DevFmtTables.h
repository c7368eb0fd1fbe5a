// The format tables of the devices, built on first use per device and direction.
#pragma once
#include "DevFmtTable.h"
#include "MessError.h"

#include <memory>
#include <vector>

class DevFmtTables {
public:
    explicit DevFmtTables(IWaveFmtQuery* query = nullptr) : m_query(query) { }

    // The device's table, created and filled on first use; none on failure (the caller's
    // error object, or a local one, takes the error over).
    const DevFmtTable* Get(WaveDevId device, int direction, CMessError* err);
    void Reset();

    void SetRequiredRate(uint32_t rate) { m_requiredRate = rate; }
    uint32_t GetRequiredRate() const { return m_requiredRate; }
    size_t Count() const { return m_tables.size(); }

private:
    CMessError m_err;
    IWaveFmtQuery* m_query;
    std::vector<std::unique_ptr<DevFmtTable>> m_tables;
    size_t m_maxFmtSize = 0;
    uint32_t m_requiredRate = 0; // 0: any; the option "PlayNeedFreq"
};
