// The channel list of the open recording (recorded channels, then part-time ones), its texts,
// the stereo placement, playback's levels and the play delay estimate.
#include "MainOpt.h"
#include "STLHelper.h"
#include "WorkFile.h"
#include "WorkStrings.h"
#include "WorkWnd.h"

#include <algorithm>
#include <bit>

namespace {

// Assembles the little-endian 32-bit value at offset 8 of the wave format, the average bytes per
// second. A block under 16 bytes yields 0, so sizes derived from it become 0 too.
uint32_t AvgBytes(const std::vector<uint8_t>& wf)
{
    // The top byte is widened to unsigned before the shift; as an int, a value of 0x80 or more
    // would land in the sign bit.
    return wf.size() < 16 ? 0 : wf[8] | wf[9] << 8 | wf[10] << 16 | uint32_t(wf[11]) << 24;
}

} // namespace

CMainOpt& CWorkFile::Opts() const
{
    if (pOpts)
        return *pOpts;
    // Never loaded: every getter answers the option's default.
    static CMainOpt defaults;
    return defaults;
}

// Fills out with the recorded channels in ascending bit order, then the described ones, and
// returns the entry count. A channel present in both masks appears twice, so a position in the
// list is not a channel number; use nIndex for that.
int CWorkFile::GetChnlList(std::vector<DescChnlBlk>& out) const
{
    out.clear();
    const auto descs = ptc.GetChnlDescs();
    uint32_t described = 0;
    for (const auto& d : descs)
        described |= uint32_t(d.nMask);
    const bool named = nVerMajor * 100 + nVerMinor >= 400;
    // The clamp matters because a negative count cast to size_t would ask for an enormous
    // reservation.
    out.reserve(size_t(std::popcount(described)) + size_t(std::max(nChnlCnt, 0)));
    for (int j = 0; j < 32; ++j) {
        if (!(nChnlMask >> j & 1))
            continue;
        DescChnlBlk b;
        // Names are stored as name/description pairs by position among the recorded channels, not
        // by channel number. With mask 0b101, channel index 2 is the second entry and takes
        // chnlNames[2] and chnlNames[3].
        const size_t i = out.size();
        if (named && 2 * i + 1 < chnlNames.size())
            b.strName = chnlNames[2 * i], b.strDesc = chnlNames[2 * i + 1];
        b.nIndex = j, b.nBit = int(1u << j);
        out.push_back(std::move(b));
    }
    // Each described channel bit takes the first item that feeds it, whatever order the
    // items arrived in and even when two items name the same channel.
    for (int j = 0; j < 32; ++j) {
        if (!(described >> j & 1))
            continue;
        // The search always succeeds, since described was built from the masks of this same list;
        // that is why d is dereferenced unchecked.
        const auto d = std::find_if(
            descs.begin(), descs.end(), [&](const PtcChnlDesc& x) { return uint32_t(x.nMask) >> j & 1; });
        DescChnlBlk b;
        if (named)
            b.strName = d->strChnlName, b.strDesc = d->strDesc;
        b.strText = d->strLabel;
        b.nStream = d->nVideoStrm;
        b.nIndex = j, b.nBit = int(1u << j);
        out.push_back(std::move(b));
    }
    return int(out.size());
}

// Takes a zero-based index and falls back to the one-based number when there is no name, so index
// 2 ends in "# 3".
std::string CWorkFile::GetChnlLabel(int index) const
{
    std::vector<DescChnlBlk> list;
    GetChnlList(list);
    std::string name;
    for (const auto& b : list)
        if (b.nIndex == index) {
            // Stops at the first match even if its name is empty, so a recorded entry hides a
            // part-time one with the same index.
            name = b.strName;
            break;
        }
    if (name.empty())
        name = FormatStr("%d", index + 1);
    return std::string(WorkStr(IDS_WF_CHANNEL)) + "# " + name;
}

std::string CWorkFile::GetChnlText(bool detailed) const
{
    std::vector<DescChnlBlk> list;
    GetChnlList(list);
    // Turns the single bit back into a one-based number: bit value 4 has two trailing zeros and
    // gives 3. The unsigned cast keeps channel 32 working, whose bit is negative as an int.
    auto number = [](const DescChnlBlk& b) { return b.nBit ? std::countr_zero(uint32_t(b.nBit)) + 1 : 0; };
    std::string s;
    for (const auto& b : list) {
        if (!s.empty())
            s += ", ";
        s += FormatStr("%d", number(b));
        if (!b.strName.empty())
            s += ":" + b.strName;
    }
    if (detailed)
        for (const auto& b : list)
            if (!b.strDesc.empty())
                s += FormatStr("\r\nChannel %d: %s (%s)", number(b), b.strName.c_str(), b.strDesc.c_str());
    return s;
}

// Splits the present channels into two disjoint masks. Absent channels are dropped, left wins when
// both options claim a channel, and an unclaimed one goes left for an even index, right for an odd
// one. With channels 0 to 3 present and both options set to 1, the result is left 0b0101 and right
// 0b1010.
void CWorkFile::GetStereoChnls(int* left, int* right) const
{
    CMainOpt& o = Opts();
    uint32_t l = uint32_t(o.GetOptInt("PlayStereLeft")), r = uint32_t(o.GetOptInt("PlayStereRight"));
    uint32_t present = nChnlMask;
    if (nVerMajor * 100 + nVerMinor >= 2000)
        present |= ptc.GetChnlMaskAll();
    for (int i = 0; i < 32; ++i) {
        const uint32_t c = 1u << i;
        if (!(present & c)) {
            l &= ~c, r &= ~c;
        } else if (l & c) {
            r &= ~c;
        } else if (!(r & c)) {
            (i & 1 ? r : l) |= c;
        }
    }
    if (left)
        *left = int(l);
    if (right)
        *right = int(r);
}

// Spreads the packed playLevels over channel indexes: with mask 0b101 the first value goes to
// levels[0] and the second to levels[2]. Other elements are left untouched, so the caller must
// initialise the array.
void CWorkFile::GetChnlLevels(int levels[32]) const
{
    if (!levels)
        return;
    uint32_t present = nChnlMask;
    if (nVerMajor * 100 + nVerMinor >= 2000)
        present |= ptc.GetChnlMaskAll();
    std::lock_guard lock(play->csLevels);
    if (playLevels.empty())
        return;
    size_t k = 0;
    for (int i = 0; i < 32 && k < playLevels.size(); ++i)
        if (present >> i & 1)
            levels[i] = playLevels[k++];
}

// A decoder's position is the number of decoded channels below it. For mask 0b1101 and channel 3,
// the masked value 0b101 has two bits, giving 2. The range test comes first because shifting by 32
// or more is undefined.
int CWorkFile::FindDecoder(int chnl) const
{
    if (chnl < 0 || chnl >= 32 || !(nDecChnlMask >> chnl & 1))
        return -1;
    return std::popcount(nDecChnlMask & ((1u << chnl) - 1));
}

uint32_t CWorkFile::GetOutBufSize() const
{
    // Three 30 ms blocks per decoder, each truncated to whole bytes before multiplying: 11025
    // bytes per second gives 330 per block and 990 per decoder.
    return uint32_t(std::max(nDecCnt, 0)) * uint32_t(AvgBytes(pWaveFmt) * 0.03) * 3;
}

// Sums the delay in seconds while building a matching term-by-term trace. Offline audio with no
// stages set gives 1.0 + 0.03 + 1.95 + 0.1 = 3.08.
double CWorkFile::GetPlayDelay(double* onlineExtra, std::string* trace, double* procDelay) const
{
    constexpr double kBlock = 0.03;
    std::string t = FormatStr("c%.2f", 1.0);
    double d = 1.0;
    // Each call also adds one block, even for a null stage, so the speech step costs 0.03 s when
    // no stage is set.
    auto stage = [&](const IWorkProcStage* s, const char* fmt) {
        const double x = s ? s->GetProcDelay() : 0.0;
        t += FormatStr(fmt, x);
        t += FormatStr(fmt, kBlock);
        d += x + kBlock;
    };
    const bool video = play->bVideoPlay;
    if (!video)
        stage(pSpeechStage, "+sh%.2f");
    for (int i = 1; i >= 0; --i)
        if (filterStages[size_t(i)])
            stage(filterStages[size_t(i)], "+t%.2f");
    if (speedStages[0])
        stage(speedStages[0], "+sp%.2f");
    // Captured here so that it covers the processing stages but not the output, video or online
    // parts added below.
    if (procDelay)
        *procDelay = d;
    t += FormatStr("+w%.2f", 65 * kBlock);
    t += FormatStr("+e%.2f", 0.1);
    d += 65 * kBlock + 0.1;
    if (video) {
        const int n = GetVideoCnt();
        t += FormatStr("+v%.2f", double(n));
        d += n;
    }
    double e = 0;
    if (bOnline && !video) {
        // The extra is the larger of the delay so far and the option in milliseconds, and is added
        // on top. With 3.08 s and an option of 5000, e is 5 and the total 8.08.
        e = std::max(d, Opts().GetOptInt("OnlineDelay") / 1000.0);
        t += FormatStr("+%.2f", e);
        d += e;
    }
    if (onlineExtra)
        *onlineExtra = e;
    if (trace)
        *trace = std::move(t);
    return d;
}

void CWorkFile::PlayAPauseOff()
{
    // The timer is stopped before the state it may work with is reset.
    if (pWnd)
        pWnd->KillTimer(1);
    dAPausePlayed = 0;
    bAPauseUse = Opts().GetOptBool("PlayAPauseUse");
}
