/*
 * Keeps one filled format table per device and direction. A failed fill is not kept, so the next
 * request asks the device again, and its error moves from the shared object to the caller's.
 */
#include "DevFmtTables.h"

#include "WFmtCodec.h"

namespace {

// The caller's error object, else a local one.
void HandOver(CMessError& own, CMessError* err)
{
    CMessError local;
    (err ? *err : local).SetFrom(own);
    own.Clear();
}

} // namespace

const DevFmtTable* DevFmtTables::Get(WaveDevId device, int direction, CMessError* err)
{
    if (m_maxFmtSize == 0) {
        m_maxFmtSize = WFmtMaxSize(&m_err);
        if (m_maxFmtSize == 0) {
            m_err.AddPoint("P8KA7UC4KCVBCRK");
            HandOver(m_err, err);
            return nullptr;
        }
    }
    // Only zero or nonzero counts, so directions 1 and 2 share a table.
    const bool input = direction != 0;
    for (const auto& t : m_tables)
        if (t->Device() == device && (t->Direction() != 0) == input)
            return t.get();
    auto table = std::make_unique<DevFmtTable>(m_err, m_query, m_maxFmtSize);
    if (!table->Fill(device, direction, m_requiredRate)) {
        m_err.AddPoint("XVM26DHDFTEUELM");
        HandOver(m_err, err);
        return nullptr;
    }
    // The tables are held by pointer, so those handed out stay valid as the vector grows, until
    // Reset.
    m_tables.push_back(std::move(table));
    return m_tables.back().get();
}

void DevFmtTables::Reset()
{
    m_tables.clear();
    m_maxFmtSize = 0;
}
