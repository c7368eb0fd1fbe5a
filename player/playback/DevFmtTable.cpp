/*
 * Finds out which of 44 candidate PCM formats a wave device accepts and picks the one nearest to a
 * wanted format. Fill asks about the candidates and sorts those accepted; Choose relies on that
 * order, so formats set by hand must be sorted before it is called.
 */
#include "DevFmtTable.h"

#include "ErrTexts.h"
#include "MessError.h"

namespace {

std::string HexOf(uint32_t v)
{
    // Least significant byte first on any machine: 1 becomes the bytes 01 00 00 00.
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return BinToHexText(le, 4);
}

bool Before(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    if (a.nSamplesPerSec != b.nSamplesPerSec)
        return a.nSamplesPerSec < b.nSamplesPerSec;
    if (a.wBitsPerSample != b.wBitsPerSample)
        return a.wBitsPerSample < b.wBitsPerSample;
    return a.nChannels < b.nChannels;
}

} // namespace

std::vector<WAVEFORMATEX> DevFmtCandidates()
{
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
    std::vector<WAVEFORMATEX> out;
    for (int rate : kRates)
        for (int bits : {8, 16})
            for (int channels : {1, 2})
                out.push_back(WFmtPcm(channels, rate, bits));
    return out;
}

DevFmtTable::DevFmtTable(CMessError& err, IWaveFmtQuery* query, size_t maxFmtSize)
    : m_err(err), m_query(query), m_maxFmtSize(maxFmtSize)
{ }

bool DevFmtTable::Fill(WaveDevId device, int direction, uint32_t requiredRate)
{
    m_formats.clear();
    m_device = device;
    m_direction = direction;
    uint32_t failure = 0;
    for (const WAVEFORMATEX& f : DevFmtCandidates()) {
        if (m_formats.size() >= kMaxFormats || WFmtSize(&f) > m_maxFmtSize)
            break;
        if (requiredRate && f.nSamplesPerSec != requiredRate)
            continue;
        const uint32_t r = WaveFmtQuery(m_query, device, direction != 0, f);
        // A refused format is an expected answer. Of the other errors the first is kept, and it is
        // reported only if no format at all was accepted.
        if (r == WAVE_QUERY_OK)
            m_formats.push_back(f);
        else if (r != WAVE_QUERY_BADFORMAT && !failure)
            failure = r;
    }
    if (m_formats.empty()) {
        const uint32_t code = failure ? failure : WAVE_QUERY_BADFORMAT;
        m_err.SetError(
            "NDWXJYAA4P4KTDL", code, MmErrText(code), HexOf(device) + HexOf(static_cast<uint32_t>(direction)));
        return false;
    }
    Sort();
    return true;
}

void DevFmtTable::Sort()
{
    // Few formats: a plain exchange sort, repeated until nothing moves.
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Before is strict, so equal formats are not swapped and the loop ends even with
        // duplicates.
        for (size_t i = 1; i < m_formats.size(); ++i)
            if (Before(m_formats[i], m_formats[i - 1])) {
                std::swap(m_formats[i], m_formats[i - 1]);
                swapped = true;
            }
    }
}

void DevFmtTable::Choose(std::unique_ptr<WAVEFORMATEX>& fmt) const
{
    if (m_formats.empty() || !fmt)
        return;
    const WAVEFORMATEX& w = *fmt;
    // The lowest rate not below the wanted one, else the highest there is: with 44100 and 48000 in
    // the table, 32000 gives 44100 and 96000 gives 48000.
    uint32_t rate = m_formats.back().nSamplesPerSec;
    for (const auto& f : m_formats)
        if (f.nSamplesPerSec >= w.nSamplesPerSec) {
            rate = f.nSamplesPerSec;
            break;
        }
    const auto pick = [&](bool bits, bool channels) -> const WAVEFORMATEX* {
        for (const auto& f : m_formats)
            if (f.nSamplesPerSec == rate && (!bits || f.wBitsPerSample == w.wBitsPerSample)
                && (!channels || f.nChannels == w.nChannels))
                return &f;
        return nullptr;
    };
    // The sample width outranks the channel count: for 16 bit mono, 16 bit stereo is taken before
    // 8 bit mono. The last attempt always succeeds, because the rate came from the table.
    const WAVEFORMATEX* best = pick(true, true);
    if (!best)
        best = pick(true, false);
    if (!best)
        best = pick(false, true);
    if (!best)
        best = pick(false, false);
    // This frees the format w refers to, so w must not be read afterwards.
    fmt = WFmtDup(best);
}
