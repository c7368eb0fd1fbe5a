// The play-format cache: per device, direction and source format, the formats that play the
// source there (decoded PCM, device PCM, output PCM). Owned by the application for the life
// of the process; asked on the user-interface thread when playback starts, and reset when the
// codecs change. No lock: it is never reset while a play reads its formats.
#pragma once
#include "DevFmtTables.h"
#include "MessError.h"
#include "PlayFmtEntry.h"

#include <memory>
#include <vector>

class CWaveFmts {
public:
    // query: the device question (none: the installed one).
    explicit CWaveFmts(IWaveFmtQuery* query = nullptr);

    // The cached or new formats, valid until Reset or destruction; none for WAVE_DEV_NONE,
    // no source format, or on failure (error in err, or a local object).
    const DescPlayFmt* GetPlayFmt(WaveDevId device, int direction, const WAVEFORMATEX* src, CMessError* err);
    const DescPlayFmt* FindOrAdd(WaveDevId device, int direction, const WAVEFORMATEX* src, CMessError* err);
    void Reset();

    DevFmtTables& Tables() { return m_tables; }
    IWaveFmtQuery* Query() const { return m_query; }
    size_t MaxFmtSize() const { return m_maxFmtSize; }
    size_t Count() const { return m_entries.size(); }

private:
    CMessError m_err;
    IWaveFmtQuery* m_query;
    std::vector<std::unique_ptr<PlayFmtEntry>> m_entries;
    size_t m_maxFmtSize = 0;
    DevFmtTables m_tables;
};
