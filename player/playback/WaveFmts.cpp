/*
 * Looks up play formats in a list of entries and adds an entry when none matches. GetPlayFmt
 * refuses unusable arguments, and FindOrAdd does the search and the creation. Errors gather in
 * m_err, which the entries also write to.
 */
#include "WaveFmts.h"

#include "WFmtCodec.h"

CWaveFmts::CWaveFmts(IWaveFmtQuery* query) : m_query(query), m_tables(query) { }

const DescPlayFmt* CWaveFmts::GetPlayFmt(WaveDevId device, int direction, const WAVEFORMATEX* src, CMessError* err)
{
    if (device == WAVE_DEV_NONE || !src)
        return nullptr;
    return FindOrAdd(device, direction, src, err);
}

const DescPlayFmt* CWaveFmts::FindOrAdd(WaveDevId device, int direction, const WAVEFORMATEX* src, CMessError* err)
{
    // Hands the gathered error to the caller and clears m_err, so that it does not show up in a
    // later call.
    const auto fail = [&]() -> const DescPlayFmt* {
        CMessError local;
        (err ? *err : local).SetFrom(m_err);
        m_err.Clear();
        return nullptr;
    };
    // Zero means not asked yet; Reset brings that state back.
    if (m_maxFmtSize == 0) {
        m_maxFmtSize = WFmtMaxSize(&m_err);
        if (m_maxFmtSize == 0) {
            m_err.AddPoint("INNUCF25PU8JLLF");
            return fail();
        }
    }
    for (const auto& e : m_entries)
        if (e->Matches(device, direction, src))
            return &e->Desc();
    auto entry = std::make_unique<PlayFmtEntry>(m_err, *this);
    if (!entry->Init(device, direction, src)) {
        m_err.AddPoint("SCRKBY8DJBR3NHH");
        return fail();
    }
    // Entries are held by pointer, so formats handed out earlier stay in place when the list
    // grows.
    m_entries.push_back(std::move(entry));
    return &m_entries.back()->Desc();
}

void CWaveFmts::Reset()
{
    m_entries.clear();
    m_tables.Reset();
    m_maxFmtSize = 0;
}
