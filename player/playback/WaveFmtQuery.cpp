/*
 * Keeps one process-wide device query in an atomic pointer, without owning it, and puts format
 * questions to it unless the caller brings its own.
 */
#include "WaveFmtQuery.h"

#include <atomic>

namespace {
std::atomic<IWaveFmtQuery*> g_query {nullptr};
}

void SetWaveFmtQuery(IWaveFmtQuery* query)
{
    g_query = query;
}

IWaveFmtQuery* GetWaveFmtQuery()
{
    return g_query;
}

uint32_t WaveFmtQuery(IWaveFmtQuery* query, WaveDevId device, bool input, const WAVEFORMATEX& fmt)
{
    IWaveFmtQuery* q = query ? query : g_query.load();
    return q ? q->QueryFormat(device, input, fmt) : WAVE_QUERY_NODRIVER;
}
